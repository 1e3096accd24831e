/*
 * Gathers the files of a source folder into a sorted list without duplicates and turns such lists
 * into a text listing with MD5 sums or a zip. Both of those writers start with CollectFiles and
 * pass their own output as the path to skip, so an output kept inside the folder does not end up
 * in itself. Text results are written beside the target and renamed into place. Failures come back
 * as an empty optional or a failed PackResult carrying the reason.
 */
#include "app/pack/Files.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "app/pack/Pack.h"
#include "engine/io/Archive.h"
#include "engine/io/ZipWriter.h"

namespace vanta::pack {

namespace fs = std::filesystem;

// Judges the spelling alone and does not look at the disk, so "a/../b" is refused although it
// would end up inside. Whole parts are compared, so a name such as "..a" passes.
bool IsContainedRelativePath(const std::string& path) {
    if (path.empty()) return false;
    fs::path relative(path);
    // On Windows "C:x" and "/x" are not absolute, yet each leaves the base when joined to it; the
    // root name and root directory tests catch them.
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) return false;
    for (const auto& part : relative) {
        if (part == "..") return false;
    }
    // On POSIX a backslash is an ordinary character, so "a\..\b" is one part and gets past the
    // loop, while Windows would read it as a path that climbs.
    return path.find('\\') == std::string::npos;
}

namespace {

// The weak form also resolves paths whose last parts do not exist yet, as with an output still to
// be written.
fs::path Canonical(const fs::path& path) {
    std::error_code code;
    fs::path result = fs::weakly_canonical(path, code);
    return code ? path.lexically_normal() : result;
}

// Looks at every part, so ".git/config" counts because of its folder. "." and ".." are path steps
// rather than hidden names.
bool StartsWithDot(const fs::path& relative) {
    for (const auto& part : relative) {
        auto text = part.string();
        if (!text.empty() && text[0] == '.' && text != "." && text != "..") return true;
    }
    return false;
}

}  // namespace

std::optional<std::vector<SourceFile>> CollectFiles(const fs::path& root, const std::vector<std::string>& includes,
                                                    const fs::path& skip, bool skipDotFiles, std::string& error) {
    std::error_code code;
    if (!fs::is_directory(root, code)) {
        error = "\"" + root.string() + "\" is not a folder";
        return std::nullopt;
    }
    std::vector<fs::path> starts;
    if (includes.empty()) starts.push_back(root);
    for (const auto& include : includes) {
        if (!IsContainedRelativePath(include)) {
            error = "the include \"" + include + "\" is not a path inside \"" + root.string() + "\"";
            return std::nullopt;
        }
        fs::path start = root / include;
        if (!fs::exists(start, code)) {
            error = "\"" + start.string() + "\" does not exist";
            return std::nullopt;
        }
        starts.push_back(start);
    }

    // Resolved once before the walk. An empty path stays empty and means that nothing is skipped.
    const fs::path skipCanonical = skip.empty() ? fs::path{} : Canonical(skip);
    std::vector<SourceFile> files;
    // Overlapping includes such as "art" and "art/ui" reach the same file twice; the first find is
    // kept.
    std::set<std::string> seen;
    auto take = [&](const fs::path& file) {
        // Every start is root or lies under it, so this strips the root: "content/art/a.png" under
        // "content" becomes "art/a.png".
        fs::path relative = file.lexically_relative(root);
        if (skipDotFiles && StartsWithDot(relative)) return;
        // Both sides are canonical, so a different spelling of the skipped file still matches.
        if (!skipCanonical.empty() && Canonical(file) == skipCanonical) return;
        std::string name = relative.generic_string();
        if (seen.insert(name).second) files.push_back({std::move(name), file});
    };
    for (const auto& start : starts) {
        // An include may name a single file, which a directory iterator could not open.
        if (fs::is_regular_file(start, code)) {
            take(start);
            continue;
        }
        fs::recursive_directory_iterator it(start, code), end;
        if (code) {
            error = "cannot read the folder \"" + start.string() + "\": " + code.message();
            return std::nullopt;
        }
        // The increment that takes an error code is used because ++ would throw on an unreadable
        // folder.
        for (; it != end; it.increment(code)) {
            if (code) break;
            if (it->is_regular_file(code)) take(it->path());
        }
        // A failed increment moves the iterator to the end, so without this test a half-read
        // folder would pass for a complete one.
        if (code) {
            error = "cannot read the folder \"" + start.string() + "\": " + code.message();
            return std::nullopt;
        }
    }
    // Directory order differs between file systems; sorting makes the same tree give the same
    // list.
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.relativePath < b.relativePath; });
    return files;
}

// Hashes in pieces of 65536 bytes, so a large file is not held in memory. The result is lowercase
// hex, 32 digits for MD5's 16 bytes.
std::optional<std::string> Md5OfFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return std::nullopt;
    std::vector<char> chunk(1 << 16);
    // The last read usually comes up short and sets the fail state, so its bytes are hashed before
    // the loop tests the stream again: 70000 bytes arrive as 65536 and then 4464.
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        auto got = in.gcount();
        if (got > 0 && EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(got)) != 1) return std::nullopt;
    }
    // Reaching the end sets eof and fail but not bad, so bad singles out a real read error.
    if (in.bad()) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0f];
    }
    return text;
}

// The temporary file sits in the target's own folder because a rename cannot cross file systems.
// Until the rename, an existing target keeps its old content.
PackResult WriteTextAtomically(const fs::path& file, std::string_view text) {
    std::error_code code;
    // A bare file name has no parent, and creating an empty path would be an error.
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), code);
    if (code) return PackResult::Failure("cannot create the folder of \"" + file.string() + "\": " + code.message());
    const fs::path temporary = file.string() + ".partial";
    {
        // The inner block closes the stream before the rename, since Windows does not normally let
        // an open file be renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Pushes the buffered bytes out now, so that a full disk shows in the check below and not
        // after the rename.
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temporary, code);
            return PackResult::Failure("cannot write \"" + file.string() + "\"");
        }
    }
    fs::rename(temporary, file, code);
    if (code) {
        // A separate code keeps the clean-up from overwriting the rename's error, which the
        // message still needs.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return PackResult::Failure("cannot write \"" + file.string() + "\": " + code.message());
    }
    return PackResult::Success({file});
}

// Writes one line per file, "path|md5" or "path|md5|size". Files whose names start with a dot are
// listed too, and an empty folder gives an empty list.
PackResult WriteFileList(const fs::path& root, const fs::path& outFile, const std::vector<std::string>& includes,
                         ListSizes sizes) {
    std::string error;
    auto files = CollectFiles(root, includes, outFile, false, error);
    if (!files) return PackResult::Failure(error);
    std::string text;
    for (const auto& source : *files) {
        auto md5 = Md5OfFile(source.file);
        if (!md5) return PackResult::Failure("cannot read \"" + source.file.string() + "\"");
        // The bar separates the fields, so "a|b.txt" would read as one field too many.
        if (source.relativePath.find('|') != std::string::npos) {
            return PackResult::Failure("the path \"" + source.relativePath + "\" holds a \"|\", which a file list cannot carry");
        }
        text += source.relativePath + "|" + *md5;
        if (sizes == ListSizes::Written) {
            std::error_code code;
            const auto size = fs::file_size(source.file, code);
            if (code) return PackResult::Failure("cannot read the size of \"" + source.file.string() + "\"");
            text += "|" + std::to_string(size);
        }
        text += "\n";
    }
    return WriteTextAtomically(outFile, text);
}

PackResult ZipFolder(const fs::path& sourceDir, const fs::path& outFile, const std::vector<std::string>& includes) {
    std::string error;
    auto files = CollectFiles(sourceDir, includes, outFile, false, error);
    if (!files) return PackResult::Failure(error);
    ZipWriter zip;
    for (const auto& source : *files) {
        // Opening the file first lets the failure name it, as nothing is taken back from AddFile.
        std::ifstream probe(source.file, std::ios::binary);
        if (!probe) return PackResult::Failure("cannot read \"" + source.file.string() + "\"");
        zip.AddFile(source.relativePath, source.file);
    }
    std::error_code code;
    if (outFile.has_parent_path()) fs::create_directories(outFile.parent_path(), code);
    if (auto written = zip.WriteTo(outFile); !written) return PackResult::Failure(written.error);
    return PackResult::Success({outFile});
}

// Writes a single "md5|size" without a line end, after checking that the archive opens as a zip.
PackResult DescribeArchive(const fs::path& archive, const fs::path& outFile) {
    std::error_code code;
    if (!fs::is_regular_file(archive, code)) return PackResult::Failure("\"" + archive.string() + "\" is not a file");
    if (auto opened = ZipArchive::OpenFile(archive); !opened.isOpen()) {
        return PackResult::Failure("\"" + archive.string() + "\" is not a zip archive: " + opened.error());
    }
    auto md5 = Md5OfFile(archive);
    auto size = fs::file_size(archive, code);
    if (!md5 || code) return PackResult::Failure("cannot read \"" + archive.string() + "\"");
    return WriteTextAtomically(outFile, *md5 + "|" + std::to_string(size));
}

// Bytes outside A to Z stay as they are, so UTF-8 names survive and the locale plays no part.
std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// The size test comes first because the unsigned subtraction would wrap for a suffix longer than
// the text. For "a.lua" and ".lua" the comparison starts at 5 - 4 = 1.
bool EndsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// An empty file gives an empty string, which callers must tell apart from no value.
std::optional<std::string> ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

}  // namespace vanta::pack
