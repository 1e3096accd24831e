/*
 * Writes a whole file by filling a uniquely named temporary next to the target and renaming it
 * over the target, and reports failures as filesystem_error.
 */
#include "engine/io/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <system_error>

namespace vanta {
namespace fs = std::filesystem;
namespace {

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// errno values belong to the generic category, so callers can compare the code with std::errc.
[[noreturn]] void Fail(std::string_view what, const fs::path& path, int errorNumber) {
    throw fs::filesystem_error(std::string(what), path, std::error_code(errorNumber, std::generic_category()));
}

// Eight hex digits from the low 32 bits of the generator. It is per thread, so no lock is needed.
std::string UniqueSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%08llx", static_cast<unsigned long long>(generator() & 0xffffffffu));
    return text;
}

}  // namespace

void WriteFileAtomically(const fs::path& path, std::string_view bytes, std::string_view what) {
    if (path.empty() || !path.has_filename()) Fail(what, path, EINVAL);
    // A bare name such as "a.txt" has no parent to create.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());

    // Unique per call, so two writers of the same file never share a temporary.
    fs::path temporary = path;
    temporary += ".part-" + UniqueSuffix();
    {
        // Cleared so that a nonzero value below comes from these calls; EIO stands in when none
        // was set.
        errno = 0;
        std::unique_ptr<std::FILE, FileClose> out(std::fopen(temporary.c_str(), "wb"));
        if (!out) Fail(what, temporary, errno ? errno : EIO);
        bool written = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
        // Closed by hand to see its result, since buffered bytes may fail only now. release()
        // keeps the deleter from closing it again.
        int closeResult = std::fclose(out.release());
        if (!written || closeResult != 0) {
            int reason = errno ? errno : EIO;
            std::error_code ignored;
            fs::remove(temporary, ignored);
            Fail(what, path, reason);
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw fs::filesystem_error(std::string(what), path, ec);
    }
}

}  // namespace vanta
