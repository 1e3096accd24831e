/*
 * Unpacks zip archives into a folder and reads single entries into memory, through libzip.
 * UnzipToFolder builds a plan of checked names and sizes, compares it with the tree on disk, the
 * limits and the free space, then creates folders, inflates files in parallel into temporaries and
 * finally renames them in archive order. The plan is fixed before the workers start; they share it
 * read-only, with a pool of readers behind a mutex and a flag that stops the rest after a failure.
 * ZipArchive works apart from this: it keeps one handle open and applies the compression limit to
 * each entry it reads.
 */
#include "engine/io/Archive.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "engine/io/FreeSpace.h"
#include "engine/jobs/Jobs.h"

namespace vanta {

namespace fs = std::filesystem;

namespace {

// Bytes inflated per step, 65536. It also sets how often an unpack looks at its cancel flag, which
// is once per piece.
constexpr std::size_t kCopyBuffer = 1 << 16;

// zip_discard frees the archive without writing anything back, which suits handles opened
// read-only.
struct ZipCloser {
    void operator()(zip_t* archive) const {
        if (archive) zip_discard(archive);
    }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// An entry handle reads through its archive, so it has to go first. The functions here keep it as
// a local while the archive belongs to their caller or to Impl.
struct ZipFileCloser {
    void operator()(zip_file_t* file) const {
        if (file) zip_fclose(file);
    }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileCloser>;

// zip_open reports a bare code because there is no archive to ask on failure. The text belongs to
// the zip_error_t, so it is copied before zip_error_fini releases it.
std::string OpenErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// One entry that passed the checks. Workers look up `index` in their own handles, so the archive
// file must not change between planning and unpacking.
struct PlannedEntry {
    zip_uint64_t index = 0;
    std::string name;  // without a trailing "/" for folders
    bool isFolder = false;
    bool executable = false;
    // Zero for folders. For files it counts towards the limit and space checks and is later the
    // ceiling while inflating.
    std::uint64_t declaredSize = 0;
};

// Why `name` may not be unpacked, or empty when it may.
std::string CheckEntryName(const std::string& name) {
    if (name.empty()) return "has an empty name";
    if (name.find('\\') != std::string::npos) return "contains a backslash";
    if (name.find('\0') != std::string::npos) return "contains a NUL character";
    if (name.front() == '/') return "is an absolute path";
    // "C:x" is refused, while "1:x" passes. The cast is needed because isalpha is undefined for
    // negative char values.
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return "starts with a drive letter";
    // Whole segments are compared, so "a..b" passes. For "a/../b" the first segment spans 0 to 1
    // and the next 2 to 4, which is ".." and refused.
    std::size_t start = 0;
    while (start < name.size()) {
        // The last segment has no slash after it; min turns npos into the end of the name.
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (std::string_view(name).substr(start, end - start) == "..") return "contains a \"..\" segment";
        start = end + 1;
    }
    return {};
}

// "a/b/" becomes "a/b" and "./" becomes ".", which PlanEntries then skips.
std::string TrimTrailingSlashes(std::string name) {
    while (!name.empty() && name.back() == '/') name.pop_back();
    return name;
}

// Reads the archive's directory and checks every entry; nothing is written.
ArchiveResult PlanEntries(zip_t* archive, std::vector<PlannedEntry>& plan) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // Names seen as files and as folders, kept apart so that a clash shows up whatever the order
    // of the entries.
    std::set<std::string> files, folders;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* rawName = zip_get_name(archive, index, 0);
        if (!rawName) return ArchiveResult::Failure("Cannot read the name of entry " + std::to_string(i));
        const std::string name = rawName;
        if (std::string why = CheckEntryName(name); !why.empty())
            return ArchiveResult::Failure("Entry \"" + name + "\" " + why);

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, index, 0, &system, &attributes);
        // Unix archivers keep the file mode in the upper 16 bits. Attributes 0x81ED0000 give
        // 0x81ED, octal 100755: a regular file its owner may run. With another system or a zero
        // mode, only the trailing slash tells a folder from a file.
        const auto mode = static_cast<mode_t>(attributes >> 16);
        const bool unixMode = system == ZIP_OPSYS_UNIX && mode != 0;
        if (unixMode && S_ISLNK(mode)) return ArchiveResult::Failure("Entry \"" + name + "\" is a symbolic link");

        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) != 0)
            return ArchiveResult::Failure("Cannot read entry \"" + name + "\": " + zip_strerror(archive));
        // Fields of zip_stat_t mean something only when their bit in `valid` is set, so the bit is
        // tested before the value. No password is ever supplied here, so an encrypted entry fails
        // now and not halfway through.
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            return ArchiveResult::Failure("Entry \"" + name + "\" is encrypted");

        PlannedEntry entry;
        entry.index = index;
        // Decided from the raw name, because trimming removes the slash that marks a folder.
        // back() is valid here as CheckEntryName has refused empty names.
        entry.isFolder = name.back() == '/' || (unixMode && S_ISDIR(mode));
        entry.name = TrimTrailingSlashes(name);
        entry.executable = unixMode && (mode & S_IXUSR);
        // Without a size there would be nothing to hold against the limits, the free space or the
        // inflated bytes.
        if (!entry.isFolder && !(stat.valid & ZIP_STAT_SIZE))
            return ArchiveResult::Failure("Entry \"" + name + "\" does not declare its size");
        entry.declaredSize = entry.isFolder ? 0 : stat.size;
        if (entry.name.empty() || entry.name == ".") continue;  // the target folder itself
        (entry.isFolder ? folders : files).insert(entry.name);
        // Parents count as folders even when the archive has no entry for them: "a/b/c.txt" adds
        // "a" and "a/b". A file entry named "a" then collides in the loop below.
        for (auto cut = entry.name.find('/'); cut != std::string::npos; cut = entry.name.find('/', cut + 1))
            folders.insert(entry.name.substr(0, cut));
        plan.push_back(std::move(entry));
    }
    for (const auto& file : files)
        if (folders.count(file)) return ArchiveResult::Failure("Entry \"" + file + "\" is both a file and a folder");
    return ArchiveResult::Success();
}

// Checks that every folder on the way is a real folder (or missing) and no file lands on a folder.
ArchiveResult CheckExistingTree(const fs::path& folder, const std::vector<PlannedEntry>& plan) {
    // Prefixes already looked at, so a folder shared by many entries is queried once. Skipping a
    // repeat is sound because PlanEntries has refused names used both as a file and as a folder,
    // so the answer would be the same.
    std::set<std::string> checked;
    for (const auto& entry : plan) {
        fs::path at = folder;
        const fs::path relative(entry.name);
        std::string prefix;
        std::size_t segments = std::distance(relative.begin(), relative.end());
        std::size_t position = 0;
        for (const auto& segment : relative) {
            ++position;
            at /= segment;
            prefix += (prefix.empty() ? "" : "/") + segment.string();
            const bool isLast = position == segments;
            if (!checked.insert(prefix).second) continue;
            std::error_code error;
            // symlink_status looks at the link itself; status would follow it and report whatever
            // it points to.
            const auto status = fs::symlink_status(at, error);
            if (error || status.type() == fs::file_type::not_found) continue;
            if (status.type() == fs::file_type::symlink)
                return ArchiveResult::Failure("\"" + at.string() + "\" is a symbolic link");
            // For a file "a/b.txt", "a" must be a folder and "b.txt" must not be one. An existing
            // file at the last segment is accepted, since the final rename replaces it.
            const bool wantFolder = !isLast || entry.isFolder;
            if (wantFolder && status.type() != fs::file_type::directory)
                return ArchiveResult::Failure("\"" + at.string() + "\" is in the way of a folder");
            if (!wantFolder && status.type() == fs::file_type::directory)
                return ArchiveResult::Failure("\"" + at.string() + "\" is a folder, the archive has a file there");
        }
    }
    return ArchiveResult::Success();
}

// Folders this unpack created, so a failed unpack can take them away again.
class CreatedFolders {
public:
    // Notes which levels are missing before create_directories makes them, since afterwards they
    // look like any other folder. If /x exists, creating /x/a/b collects /x/a/b and then /x/a.
    bool Create(const fs::path& path, std::string& error) {
        std::vector<fs::path> missing;
        for (fs::path at = path; !at.empty() && !fs::exists(at); at = at.parent_path()) {
            missing.push_back(at);
            // A root is its own parent, so without this the climb would never end.
            if (at == at.parent_path()) break;
        }
        std::error_code code;
        fs::create_directories(path, code);
        if (code) {
            error = "Cannot create folder \"" + path.string() + "\": " + code.message();
            return false;
        }
        // Appended in reverse so that parents come before children: /x/a, then /x/a/b. RemoveEmpty
        // depends on that order.
        created_.insert(created_.end(), missing.rbegin(), missing.rend());
        return true;
    }
    // Walks backwards so children go before their parents. A folder that has gained other content
    // stays, because remove refuses a folder that isn't empty.
    void RemoveEmpty() {
        for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
            std::error_code ignored;
            fs::remove(*it, ignored);  // only succeeds while empty
        }
    }

private:
    std::vector<fs::path> created_;
};

// An empty `temporary` means that no file was created for this entry, so there is nothing to
// rename or remove.
struct StagedFile {
    fs::path temporary;
    fs::path target;
};

// Declared sizes against the limits and the free space; nothing is written.
ArchiveResult CheckDeclaredSizes(const fs::path& archivePath, const fs::path& folder,
                                 const std::vector<PlannedEntry>& plan, const ArchiveLimits& limits) {
    std::uint64_t declared = 0;
    for (const auto& entry : plan) declared += entry.declaredSize;
    std::error_code error;
    const auto archiveSize = fs::file_size(archivePath, error);
    if (error) return ArchiveResult::Failure("Cannot read the size of \"" + archivePath.string() + "\"");
    // The whole archive is judged at once: the sum of declared sizes against the size of the
    // archive file, not entry by entry.
    if (!WithinCompressionLimits(declared, archiveSize, limits))
        return ArchiveResult::Failure("Archive \"" + archivePath.string() + "\" declares " + std::to_string(declared) +
                                      " bytes from " + std::to_string(archiveSize) + ": beyond the compression limit");
    const auto available = AvailableBytes(folder);
    // When the free space is unknown this check is passed over, and a full disk shows up as a
    // write error instead.
    if (available && declared > *available)
        return ArchiveResult::Failure("Archive \"" + archivePath.string() + "\" needs " + std::to_string(declared) +
                                      " bytes, " + std::to_string(*available) + " are free");
    return ArchiveResult::Success();
}

// A null `cancel` means the unpack can't be cancelled. Relaxed order is enough because the flag
// guards no other data.
bool Cancelled(const UnpackOptions& options) {
    return options.cancel && options.cancel->load(std::memory_order_relaxed);
}

// Inflates one entry into a new file beside its target. On failure the temporary stays behind, and
// the caller removes it through `staged`.
ArchiveResult WriteEntryToTemporary(zip_t* archive, const PlannedEntry& entry, const fs::path& target,
                                    std::vector<std::uint8_t>& buffer, StagedFile& staged,
                                    const UnpackOptions& options) {
    // For /out/a.txt the pattern is /out/.a.txt.unzip-XXXXXX. Sharing the target's folder lets the
    // later rename replace it in one step, and the leading dot makes FileWatcher ignore the
    // temporary.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".unzip-XXXXXX")).string();
    // mkstemp overwrites the X characters in place, so `pattern` holds the real file name
    // afterwards.
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return ArchiveResult::Failure("Cannot create a file beside \"" + target.string() + "\": " + std::strerror(errno));
    // Recorded before any step that can fail, otherwise the caller couldn't find the file to
    // remove it.
    staged.temporary = pattern;
    staged.target = target;

    // Callers build the text before this runs, so errno is read before close can change it.
    auto fail = [&](std::string text) {
        close(fd);
        return ArchiveResult::Failure(std::move(text));
    };
    // mkstemp makes files that only the owner can read and write. fchmod sets the usual mode and
    // isn't narrowed by the umask.
    fchmod(fd, entry.executable ? 0755 : 0644);
    ZipFileHandle source(zip_fopen_index(archive, entry.index, 0));
    if (!source) return fail("Cannot open entry \"" + entry.name + "\": " + zip_strerror(archive));
    std::uint64_t total = 0;
    for (;;) {
        if (Cancelled(options)) return fail("Unpacking was cancelled");
        const zip_int64_t got = zip_fread(source.get(), buffer.data(), buffer.size());
        if (got < 0)
            return fail("Cannot read entry \"" + entry.name + "\": " + zip_file_strerror(source.get()));
        if (got == 0) break;
        total += static_cast<std::uint64_t>(got);
        // Checked before the piece is written. With 100000 declared, pieces of 65536 and 34464
        // bytes are accepted, and one byte more fails.
        if (total > entry.declaredSize)
            return fail("Entry \"" + entry.name + "\" inflates past its declared " +
                        std::to_string(entry.declaredSize) + " bytes");
        // write may take only part of the piece or be interrupted by a signal; the loop carries on
        // from the first unwritten byte.
        for (zip_int64_t written = 0; written < got;) {
            const ssize_t n = write(fd, buffer.data() + written, static_cast<std::size_t>(got - written));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return fail("Cannot write \"" + target.string() + "\": " + std::strerror(errno));
            written += n;
        }
    }
    // Some file systems report a failed write only on close, so it is checked before the file
    // counts as complete.
    if (close(fd) != 0) return ArchiveResult::Failure("Cannot write \"" + target.string() + "\": " + std::strerror(errno));
    return ArchiveResult::Success();
}

}  // namespace

// With the defaults, up to 16777216 bytes pass whatever the compressed size; beyond that a 1 MiB
// input may declare up to 200 MiB. The product is taken in double because an integer one could
// overflow. Both bounds are inclusive.
bool WithinCompressionLimits(std::uint64_t declared, std::uint64_t compressed, const ArchiveLimits& limits) {
    if (declared <= limits.ratioAllowance) return true;
    return static_cast<double>(declared) <= limits.maxCompressionRatio * static_cast<double>(compressed);
}

ArchiveResult UnzipToFolder(const fs::path& archivePath, const fs::path& folder, const UnpackOptions& options) {
    int openError = 0;
    ZipHandle archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &openError));
    if (!archive) return ArchiveResult::Failure("Cannot open archive \"" + archivePath.string() + "\": " + OpenErrorText(openError));

    std::vector<PlannedEntry> plan;
    // PlanEntries has to come first: the next two checks join its names to `folder` and add up its
    // sizes, and they rely on both having been checked.
    if (auto planned = PlanEntries(archive.get(), plan); !planned) return planned;
    if (auto tree = CheckExistingTree(folder, plan); !tree) return tree;
    if (auto sizes = CheckDeclaredSizes(archivePath, folder, plan, options.limits); !sizes) return sizes;

    CreatedFolders createdFolders;
    std::vector<StagedFile> staged;
    // Temporaries go before folders, because a folder still holding one couldn't be removed. It
    // sees only what is in `staged`, so the slots must be moved there before it is called for a
    // failed file.
    auto abandon = [&](ArchiveResult failure) {
        for (const auto& file : staged) {
            std::error_code ignored;
            fs::remove(file.temporary, ignored);
        }
        createdFolders.RemoveEmpty();
        return failure;
    };

    // Folders first, on this thread, so the record of what was created stays in order.
    std::string error;
    if (!createdFolders.Create(folder, error)) return abandon(ArchiveResult::Failure(error));
    // Points into `plan`, which must not grow or move from here on.
    std::vector<const PlannedEntry*> files;
    for (const auto& entry : plan) {
        const fs::path target = folder / entry.name;
        if (!createdFolders.Create(entry.isFolder ? target : target.parent_path(), error))
            return abandon(ArchiveResult::Failure(error));
        if (!entry.isFolder) files.push_back(&entry);
    }

    // The files inflate on the engine's workers, each with its own handle on the archive (a libzip
    // handle serves one thread) and its own buffer; each entry fills its own slot.
    std::vector<StagedFile> slots(files.size());
    // Starts as Success so that entries skipped after a failure don't hide the one that holds the
    // real reason.
    std::vector<ArchiveResult> results(files.size(), ArchiveResult::Success());
    // Set by the first failure; calls that start later return at once, while those already running
    // finish their entry.
    std::atomic<bool> failed{false};
    struct Reader {
        ZipHandle archive;
        std::vector<std::uint8_t> buffer;
    };
    std::mutex readersLock;
    // Readers not in use. A call takes one or opens a new one, so there are never more than calls
    // running at the same time, and the archive isn't reopened for each file.
    std::vector<std::unique_ptr<Reader>> idle;
    auto unpackOne = [&](std::size_t i) {
        if (failed.load(std::memory_order_relaxed)) return;
        std::unique_ptr<Reader> reader;
        {
            // The lock covers only the list. Opening and inflating happen outside it, or the
            // workers would wait for each other.
            std::lock_guard lock(readersLock);
            if (!idle.empty()) {
                reader = std::move(idle.back());
                idle.pop_back();
            }
        }
        if (!reader) {
            reader = std::make_unique<Reader>();
            int code = 0;
            reader->archive.reset(zip_open(archivePath.c_str(), ZIP_RDONLY, &code));
            reader->buffer.resize(kCopyBuffer);
            if (!reader->archive) {
                results[i] = ArchiveResult::Failure("Cannot open archive \"" + archivePath.string() +
                                                    "\": " + OpenErrorText(code));
                // This reader has no archive, so it is dropped here and not put back for another
                // call to pick up.
                failed = true;
                return;
            }
        }
        const PlannedEntry& entry = *files[i];
        results[i] = WriteEntryToTemporary(reader->archive.get(), entry, folder / entry.name, reader->buffer,
                                           slots[i], options);
        if (!results[i]) failed = true;
        std::lock_guard lock(readersLock);
        idle.push_back(std::move(reader));
    };
    // Each call writes only slots[i] and results[i], so those need no lock. The code below reads
    // them without one and depends on every call having ended.
    const JobHandle pass = Jobs::ParallelFor(files.size(), 4, unpackOne);
    // Gathered before any result is looked at, so abandon also removes the partial file of a
    // failed entry. Slots keep archive order: if two entries share a name, the later one is
    // renamed last and wins.
    for (auto& slot : slots)
        if (!slot.temporary.empty()) staged.push_back(std::move(slot));
    if (pass.Failed()) return abandon(ArchiveResult::Failure("Unpacking failed: " + pass.Error()));
    // With several failures, the one earliest in the archive is returned.
    for (const auto& result : results)
        if (!result) return abandon(result);
    // Everything is on disk now; renaming puts each file in place whole.
    if (Cancelled(options)) return abandon(ArchiveResult::Failure("Unpacking was cancelled"));
    for (std::size_t i = 0; i < staged.size(); ++i) {
        std::error_code code;
        fs::rename(staged[i].temporary, staged[i].target, code);
        if (code) {
            // Starts at i because earlier temporaries have already become their targets. If the
            // third of five renames fails, two files are in place and three temporaries are
            // removed.
            for (std::size_t j = i; j < staged.size(); ++j) {
                std::error_code ignored;
                fs::remove(staged[j].temporary, ignored);
            }
            return ArchiveResult::Failure("Cannot replace \"" + staged[i].target.string() + "\": " + code.message());
        }
    }
    return ArchiveResult::Success();
}

// ---------------------------------------------------------------------------------------------

struct ZipArchive::Impl {
    // Declared before `archive` so that it is destroyed after it; an archive opened from memory
    // reads straight from this buffer.
    std::vector<std::uint8_t> bytes;
    ZipHandle archive;
    std::string error;
    std::vector<std::string> names;

    void ReadNames() {
        const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
            // An unreadable name becomes an empty string, which keeps positions in `names` equal
            // to entry indexes.
            names.emplace_back(name ? name : "");
        }
    }
};

// A default archive has an Impl but no handle, so isOpen is false and the error text is empty.
ZipArchive::ZipArchive() : impl_(std::make_unique<Impl>()) {}
// Defaulted here and not in the header because unique_ptr needs the complete Impl to delete it.
ZipArchive::~ZipArchive() = default;
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;

// Failure is not thrown: the result comes back closed, with the reason in error().
ZipArchive ZipArchive::OpenFile(const fs::path& path) {
    ZipArchive result;
    int code = 0;
    result.impl_->archive.reset(zip_open(path.c_str(), ZIP_RDONLY, &code));
    if (!result.impl_->archive) {
        result.impl_->error = "Cannot open archive \"" + path.string() + "\": " + OpenErrorText(code);
        return result;
    }
    result.impl_->ReadNames();
    return result;
}

ZipArchive ZipArchive::OpenFromMemory(std::vector<std::uint8_t> bytes) {
    ZipArchive result;
    auto& impl = *result.impl_;
    // Moved into Impl before its address is taken. Moving the ZipArchive later passes on the Impl
    // pointer only, so the buffer stays where libzip expects it.
    impl.bytes = std::move(bytes);
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, as the vector owns it.
    zip_source_t* source = zip_source_buffer_create(impl.bytes.data(), impl.bytes.size(), 0, &error);
    if (source) {
        impl.archive.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
        // A successful open hands the source to the archive; after a failed one it is still ours
        // to free.
        if (!impl.archive) zip_source_free(source);
    }
    if (!impl.archive) {
        impl.error = std::string("Cannot open archive from memory: ") + zip_error_strerror(&error);
        zip_error_fini(&error);
        return result;
    }
    zip_error_fini(&error);
    impl.ReadNames();
    return result;
}

// impl_ is null once the archive has been moved from, hence the test here and in the accessors
// below.
bool ZipArchive::isOpen() const { return impl_ && impl_->archive != nullptr; }

const std::string& ZipArchive::error() const {
    // Static because a reference is returned and there is no Impl left to hold the text.
    static const std::string movedFrom = "The archive was moved away";
    return impl_ ? impl_->error : movedFrom;
}

const std::vector<std::string>& ZipArchive::entryNames() const {
    static const std::vector<std::string> none;
    return impl_ ? impl_->names : none;
}

// Exact comparison over the list: "a" does not find a folder stored as "a/".
bool ZipArchive::Contains(std::string_view name) const {
    const auto& names = entryNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::optional<std::vector<std::uint8_t>> ZipArchive::Read(std::string_view name) const {
    if (!isOpen()) return std::nullopt;
    // A string_view need not end in NUL, which c_str() guarantees.
    const std::string key(name);
    const zip_int64_t index = zip_name_locate(impl_->archive.get(), key.c_str(), 0);
    if (index < 0) return std::nullopt;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(impl_->archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) return std::nullopt;
    if (!(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE)) return std::nullopt;
    // Uses the default limits on this entry alone, its size against its own compressed size.
    if (!WithinCompressionLimits(stat.size, stat.comp_size)) return std::nullopt;
    ZipFileHandle file(zip_fopen_index(impl_->archive.get(), static_cast<zip_uint64_t>(index), 0));
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    // The stated size only sizes the first allocation; a lying header cannot make it huge.
    bytes.reserve(std::min<zip_uint64_t>(stat.size, 64u << 20));
    std::vector<std::uint8_t> buffer(kCopyBuffer);
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        // Tested before inserting, so the result never grows past the stated size.
        if (bytes.size() + static_cast<std::size_t>(got) > stat.size) return std::nullopt;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    // An entry without content gives an empty vector, which differs from the nullopt of a failure.
    return bytes;
}

// The bytes are copied unchanged, with no conversion of encoding or line ends.
std::optional<std::string> ZipArchive::ReadText(std::string_view name) const {
    auto bytes = Read(name);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace vanta
