#pragma once
// Builds zip archives: for the packing tool and for tests that need archives of a given shape.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/Archive.h"

namespace vanta {

enum class ZipMethod { Store, Deflate };

class ZipWriter {
public:
    // Entry names are written exactly as given; the writer does not judge them, so tests can build
    // the hostile archives that readers must refuse.
    void AddBytes(std::string name, std::vector<std::uint8_t> bytes, ZipMethod method = ZipMethod::Deflate);
    void AddText(std::string name, std::string_view text, ZipMethod method = ZipMethod::Deflate);
    // The file is read when the archive is written.
    void AddFile(std::string name, std::filesystem::path source, ZipMethod method = ZipMethod::Deflate);
    void AddDirectory(std::string name);
    // An entry marked as a symbolic link to `target`, as zip tools on Unix store one.
    void AddSymlink(std::string name, std::string target);

    std::size_t entryCount() const { return entries_.size(); }

    // Writes the archive to `path`; the file appears complete or not at all.
    ArchiveResult WriteTo(const std::filesystem::path& path) const;
    // The same archive, byte for byte, into `out` (emptied first).
    ArchiveResult WriteToMemory(std::vector<std::uint8_t>& out) const;

private:
    friend class ZipEntryAdder;  // ZipWriter.cpp: adds the entries to an open archive

    enum class Kind { Bytes, File, Directory, Symlink };
    struct Entry {
        Kind kind;
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::filesystem::path source;
        ZipMethod method = ZipMethod::Deflate;
    };
    std::vector<Entry> entries_;
};

}  // namespace vanta
