/*
 * Queues entries in memory and turns them into a zip archive through libzip. The Add methods only
 * record; WriteTo and WriteToMemory open an archive on disk or in a memory buffer, and both pass
 * it to ZipEntryAdder, which registers the entries in the order they were queued. Contents are
 * read at zip_close, so the writer and its source files must stay unchanged until then. An empty
 * queue bypasses libzip and yields a constant end record.
 */
#include "engine/io/ZipWriter.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

namespace vanta {

namespace fs = std::filesystem;

void ZipWriter::AddBytes(std::string name, std::vector<std::uint8_t> bytes, ZipMethod method) {
    entries_.push_back({Kind::Bytes, std::move(name), std::move(bytes), {}, method});
}

void ZipWriter::AddText(std::string name, std::string_view text, ZipMethod method) {
    AddBytes(std::move(name), std::vector<std::uint8_t>(text.begin(), text.end()), method);
}

// Just the path is kept, so edits made to the file before the write end up in the archive, and a
// missing file is reported only then.
void ZipWriter::AddFile(std::string name, fs::path source, ZipMethod method) {
    entries_.push_back({Kind::File, std::move(name), {}, std::move(source), method});
}

// The method has no effect here: ZipEntryAdder sets no compression on directories.
void ZipWriter::AddDirectory(std::string name) {
    entries_.push_back({Kind::Directory, std::move(name), {}, {}, ZipMethod::Store});
}

// The target travels as the entry's content and takes the same buffer route as Bytes; the mode set
// while writing is what makes it a link.
void ZipWriter::AddSymlink(std::string name, std::string target) {
    entries_.push_back({Kind::Symlink, std::move(name), std::vector<std::uint8_t>(target.begin(), target.end()), {},
                        ZipMethod::Store});
}

namespace {

// An archive without entries is only its end record; the library would rather write no file.
constexpr unsigned char kEmptyArchive[22] = {0x50, 0x4b, 0x05, 0x06};

ArchiveResult WriteEmptyArchive(const fs::path& path) {
    const auto& kEndRecord = kEmptyArchive;
    // Beside the final path, so the rename stays within one folder and replaces an archive already
    // there in a single step.
    const fs::path temporary = path.string() + ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(kEndRecord), sizeof(kEndRecord));
        if (!out) return ArchiveResult::Failure("Cannot write \"" + temporary.string() + "\"");
    }
    std::error_code code;
    fs::rename(temporary, path, code);
    if (code) {
        fs::remove(temporary, code);
        return ArchiveResult::Failure("Cannot write \"" + path.string() + "\"");
    }
    return ArchiveResult::Success();
}

}  // namespace

// A friend of ZipWriter, so it can walk the private entries while zip_t stays out of the header.
// The caller keeps ownership of the archive and must discard it when Add fails.
class ZipEntryAdder {
public:
    static ArchiveResult Add(const ZipWriter& writer, zip_t* archive);
};

ArchiveResult ZipEntryAdder::Add(const ZipWriter& writer, zip_t* archive) {
    using Kind = ZipWriter::Kind;
    // Reads the archive's last libzip error, so it has to run before the archive is discarded.
    auto fail = [&](std::string text) {
        text += std::string(": ") + zip_strerror(archive);
        return ArchiveResult::Failure(std::move(text));
    };
    for (const auto& entry : writer.entries_) {
        zip_int64_t index = -1;
        mode_t mode = S_IFREG | 0644;
        if (entry.kind == Kind::Directory) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
            mode = S_IFDIR | 0755;
        } else {
            zip_source_t* source = nullptr;
            if (entry.kind == Kind::File) {
                // Checked here because the contents are not read until zip_close. The failure is
                // built without fail(), as libzip has recorded no error at this point.
                if (!fs::is_regular_file(entry.source)) return ArchiveResult::Failure("Cannot read \"" + entry.source.string() + "\"");
                // Start 0 and length -1 take the whole file.
                source = zip_source_file(archive, entry.source.c_str(), 0, -1);
            } else {
                // The entry's bytes stay alive in the writer until the archive is closed.
                source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
            }
            if (!source) return fail("Cannot add \"" + entry.name + "\"");
            // With ZIP_FL_OVERWRITE a repeated name replaces the earlier entry: "a" holding "1"
            // and then "a" holding "2" leave one entry with "2", though entryCount() says 2.
            // zip_dir_add above has no such flag, so a repeated folder name fails.
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) {
                // The archive takes over the source only when the add succeeds; after a failure it
                // is still ours to free.
                zip_source_free(source);
                return fail("Cannot add \"" + entry.name + "\"");
            }
            if (entry.kind == Kind::Symlink) mode = S_IFLNK | 0777;
            const zip_int32_t method = entry.method == ZipMethod::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
            if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0) != 0)
                return fail("Cannot set the compression of \"" + entry.name + "\"");
        }
        if (index < 0) return fail("Cannot add \"" + entry.name + "\"");
        // One fixed time on every entry: the same content packs to the same bytes (and MD5), so a
        // repack never makes devices download unchanged archives again.
        constexpr time_t kFixedEntryTime = 1577880000;  // 2020-01-01 12:00 UTC
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), kFixedEntryTime, 0);
        // Unix modes sit in the upper 16 bits of the attributes: a regular file with 0644 is
        // 0x81A4, stored as 0x81A40000. Without this, a symlink entry would unpack as a plain file
        // holding the target's text.
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(mode) << 16);
    }
    return ArchiveResult::Success();
}

ArchiveResult ZipWriter::WriteTo(const fs::path& path) const {
    if (entries_.empty()) return WriteEmptyArchive(path);
    int code = 0;
    // The library writes a temporary file beside `path` and renames it over `path` on close, so
    // the archive appears whole or not at all.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) return ArchiveResult::Failure("Cannot create archive \"" + path.string() + "\"");
    // Nothing has been written to `path` yet, so discarding after a failed add leaves an archive
    // already there as it was.
    if (auto added = ZipEntryAdder::Add(*this, archive); !added) {
        zip_discard(archive);
        return added;
    }
    // A failed close leaves the archive open, hence the discard. The message is built first
    // because its text comes from the archive.
    if (zip_close(archive) != 0) {
        std::string text = "Cannot write archive \"" + path.string() + "\": " + zip_strerror(archive);
        zip_discard(archive);
        return ArchiveResult::Failure(std::move(text));
    }
    return ArchiveResult::Success();
}

ArchiveResult ZipWriter::WriteToMemory(std::vector<std::uint8_t>& out) const {
    // Each failure return below leaves `out` empty.
    out.clear();
    if (entries_.empty()) {
        out.assign(std::begin(kEmptyArchive), std::end(kEmptyArchive));
        return ArchiveResult::Success();
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) {
        zip_error_fini(&error);
        return ArchiveResult::Failure("Cannot create an archive in memory");
    }
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        // As with entry sources, the archive owns the buffer only once the open has succeeded.
        zip_source_free(buffer);
        zip_error_fini(&error);
        return ArchiveResult::Failure("Cannot create an archive in memory");
    }
    zip_error_fini(&error);
    zip_source_keep(buffer);  // the archive's close would free it; its bytes are read after
    // From here the buffer has two references. zip_discard or a successful zip_close releases the
    // archive's, and zip_source_free releases ours, so each path out needs both.
    if (auto added = ZipEntryAdder::Add(*this, archive); !added) {
        zip_discard(archive);
        zip_source_free(buffer);
        return added;
    }
    if (zip_close(archive) != 0) {
        std::string text = std::string("Cannot write an archive in memory: ") + zip_strerror(archive);
        zip_discard(archive);
        zip_source_free(buffer);
        return ArchiveResult::Failure(std::move(text));
    }
    bool read = zip_source_open(buffer) == 0;
    if (read && zip_source_seek(buffer, 0, SEEK_END) == 0) {
        // The position at the end is the archive's size. After sizing `out` the source is rewound,
        // and a read of fewer bytes counts as a failure.
        const zip_int64_t size = zip_source_tell(buffer);
        read = size >= 0 && zip_source_seek(buffer, 0, SEEK_SET) == 0;
        if (read) {
            out.resize(static_cast<std::size_t>(size));
            read = zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(size)) == size;
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    if (!read) {
        out.clear();
        return ArchiveResult::Failure("Cannot read back an archive written in memory");
    }
    return ArchiveResult::Success();
}

}  // namespace vanta
