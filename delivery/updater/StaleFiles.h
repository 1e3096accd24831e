#pragma once
// Files a package no longer has: named by the list installed before an update and not by the new
// one. They are deleted once the new list is in place, so that content removed on the server does
// not stay on the phone for ever. Only files such a list named are touched; paths outside the
// writable data folder and the host's own files are never deleted, whatever a list says.
#include <string>
#include <unordered_map>
#include <vector>

namespace delivery {

// The paths of `previous` (path -> MD5, as ReadInstalledList gives) that `currentLines` (the new
// list's lines) does not name, in no particular order.
std::vector<std::string> StaleFiles(const std::unordered_map<std::string, std::string>& previous,
                                    const std::vector<std::string>& currentLines);
// Deletes the stale files that are there; logs each and returns how many went.
std::size_t DeleteStaleFiles(const std::unordered_map<std::string, std::string>& previous,
                             const std::vector<std::string>& currentLines);

}  // namespace delivery
