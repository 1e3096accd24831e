/*
 * Builds the published version folder of a content package and the snapshot an app build carries,
 * and handles the Ed25519 keys that sign publications. Both builders first turn their source
 * folders into plans, then copy the planned files into a staging folder with one fixed time, and
 * make lists and archives from those copies instead of the sources. Publish stages beside the
 * final folder, signs the finished lists and descriptions, and renames the whole folder into
 * place. WriteSnapshot stages in the system's temporary folder and writes its results straight to
 * the output folder. A StagingFolder owns the temporary copy, so an early return removes it.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <set>

#include "app/pack/Check.h"
#include "app/pack/Files.h"
#include "app/pack/Pack.h"
#include "engine/crypto/Signature.h"
#include "engine/io/ZipWriter.h"

namespace vanta::pack {

namespace fs = std::filesystem;

namespace {

// Zip entries carry each file's modification time; staged copies all get this one, so the same
// content always packs to the same bytes (and the same MD5 in the descriptions and lists).
fs::file_time_type FixedFileTime() {
    using namespace std::chrono;
    // The time is in UTC and lies after 1980, the earliest year a zip entry's DOS time field can
    // hold.
    const sys_seconds noon = sys_days{year{2020} / January / 1} + hours{12};
    // File times count on file_clock, whose epoch may differ from the system clock's, so the value
    // is converted and not just cast.
    return fs::file_time_type(file_clock::from_sys(noon));
}

// Package names become folder and file names on the server and in the writable data folder, and
// the host lower-cases them when it removes a sub-app.
bool IsPackageName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        // Explicit ranges keep the test independent of the locale. They also shut out "/" and ".",
        // so a name is always one plain path segment: "level_1" passes, "Level.1" fails at its
        // "L".
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

// "lua/ui/a.bytes" gives "lua". Without a slash, find returns npos and substr gives the whole
// string, which is how PlanPackage recognises a file lying directly in the root.
std::string FirstSegment(const std::string& relativePath) {
    return relativePath.substr(0, relativePath.find('/'));
}

// A temporary folder removed with everything in it when the owner goes away.
class StagingFolder {
public:
    // Takes over a path without creating the folder; the caller does that.
    explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
    ~StagingFolder() {
        if (path_.empty()) return;
        // The error goes into a code because a destructor must not throw; a folder that cannot be
        // removed simply stays behind.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, perhaps while the first owner still uses
    // it. Declaring these also suppresses the implicit moves, so functions take the object by
    // reference.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // The reference follows the member: after Release it refers to an empty path, so anything
    // computed from it must be computed before.
    const fs::path& path() const { return path_; }
    // The folder now has another owner (it was renamed into place).
    void Release() { path_.clear(); }

private:
    // Empty means nothing is owned, and the destructor then does nothing.
    fs::path path_;
};

// The files of a package, checked before anything is written.
struct PlannedPackage {
    // Each relativePath starts with one of the allowed top folders; config.json is not among them.
    std::vector<SourceFile> files;
    std::vector<std::string> folders;  // top folders that hold files, in the order given
};

// Collects the files below `root` that belong to `allowedFolders`. A file elsewhere is skipped
// when `othersAllowed` is set and is an error otherwise. `requiredFolder` must hold at least one
// file, while the other allowed folders may be missing.
std::optional<PlannedPackage> PlanPackage(const fs::path& root, const std::vector<std::string>& allowedFolders,
                                          bool othersAllowed, const std::string& requiredFolder, std::string& error) {
    auto files = CollectFiles(root, {}, {}, true, error);
    if (!files) return std::nullopt;
    PlannedPackage plan;
    std::set<std::string> present;
    for (auto& file : *files) {
        const std::string top = FirstSegment(file.relativePath);
        // The build configuration beside the folders is read by snapshot and publish, not listed.
        if (file.relativePath == "config.json") continue;
        // When top equals the whole path, the file lies directly in the root. A plain file called
        // "lua" therefore does not pass for the folder "lua".
        const bool allowed = top != file.relativePath &&
                             std::find(allowedFolders.begin(), allowedFolders.end(), top) != allowedFolders.end();
        if (!allowed) {
            if (othersAllowed) continue;
            std::string names;
            // The first name opens with a quote and later ones with a comma before it, giving
            // "mainapp", "mainappraw", "lua" for the main package.
            for (const auto& folder : allowedFolders) names += (names.empty() ? "\"" : ", \"") + folder + "\"";
            error = "\"" + file.file.string() + "\" lies outside the package folders " + names;
            return std::nullopt;
        }
        // The list separates its fields with "|", so such a path would split into wrong fields
        // when read back.
        if (file.relativePath.find('|') != std::string::npos) {
            error = "the path \"" + file.relativePath + "\" holds a \"|\", which a file list cannot carry";
            return std::nullopt;
        }
        present.insert(top);
        plan.files.push_back(std::move(file));
    }
    if (!present.count(requiredFolder)) {
        error = "\"" + root.string() + "\" has no files in the folder \"" + requiredFolder + "\"";
        return std::nullopt;
    }
    // Walking allowedFolders, not the set, keeps the caller's order instead of the alphabetical
    // one and leaves out folders without files.
    for (const auto& folder : allowedFolders) {
        if (present.count(folder)) plan.folders.push_back(folder);
    }
    return plan;
}

// Copies the files to the same relative paths below `staging`. It stops at the first failure and
// leaves the copies made so far to the owner of the staging folder.
bool StageFiles(const std::vector<SourceFile>& files, const fs::path& staging, std::string& error) {
    const auto stamp = FixedFileTime();
    for (const auto& file : files) {
        const fs::path target = staging / file.relativePath;
        std::error_code code;
        // A folder that already exists is no error here, so files sharing a folder need no special
        // case.
        fs::create_directories(target.parent_path(), code);
        if (!code) fs::copy_file(file.file, target, fs::copy_options::overwrite_existing, code);
        // The time is set last because writing the copy would change it again. Each step runs only
        // if the one before succeeded, so `code` still holds the first failure for the message.
        if (!code) fs::last_write_time(target, stamp, code);
        if (code) {
            error = "cannot copy \"" + file.file.string() + "\" to \"" + target.string() + "\": " + code.message();
            return false;
        }
    }
    return true;
}

bool Contains(const std::vector<std::string>& folders, const std::string& folder) {
    return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

// An archive of one top folder of `root` and its description beside it.
PackResult WriteDescribedArchive(const fs::path& root, const std::string& folder, const fs::path& archive,
                                 std::vector<fs::path>& written) {
    // The folder filter matters because `root` also holds the other folders, lists and archives
    // staged so far.
    if (auto zipped = ZipFolder(root, archive, {folder}); !zipped) return zipped;
    fs::path description = archive;
    // Appending keeps the whole name: "mainapp.zip" becomes "mainapp.zip.txt". Replacing the
    // extension would give "mainapp.txt", the name of the package's file list.
    description += ".txt";
    if (auto described = DescribeArchive(archive, description); !described) return described;
    written.push_back(archive);
    written.push_back(description);
    return PackResult::Success();
}

// The lists and archive descriptions are the top-level ".txt" files of the version folder.
PackResult SignListsAndDescriptions(const fs::path& root, int version, const std::string& keyPem,
                                    std::vector<fs::path>& written) {
    // Gathered separately because appending to `written` inside the loop could reallocate it and
    // invalidate the iteration.
    std::vector<fs::path> signatures;
    for (const auto& file : written) {
        // The parent test skips text files that are package content, such as mainapp/notes.txt.
        // Both "mainapp.txt" and "mainapp.zip.txt" have the extension ".txt" and are signed.
        if (file.parent_path() != root || file.extension() != ".txt") continue;
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that could not be opened has its fail bit set, with neither good nor eof, and
        // ends the run here.
        if (!in.good() && !in.eof()) return PackResult::Failure("cannot read \"" + file.string() + "\"");
        std::string error;
        // The message is built from the file's name and the version as well as its bytes, so a
        // verifier needs all three to rebuild it.
        auto signature = crypto::SignEd25519(keyPem, crypto::PublishedFileMessage(file.filename().string(), version, bytes), &error);
        if (!signature) return PackResult::Failure("cannot sign: " + error);
        fs::path out = file;
        out += ".sig";
        std::ofstream sig(out, std::ios::binary | std::ios::trunc);
        sig << *signature << "\n";
        // Closing flushes the buffer, so a write error that only appears then is still caught by
        // the test below.
        sig.close();
        if (!sig) return PackResult::Failure("cannot write \"" + out.string() + "\"");
        signatures.push_back(out);
    }
    written.insert(written.end(), signatures.begin(), signatures.end());
    return PackResult::Success();
}

// Lists only `folders`, so archives and other packages already staged in the same root stay out of
// this package's list.
PackResult WriteList(const fs::path& root, const fs::path& list, const std::vector<std::string>& folders,
                     std::vector<fs::path>& written) {
    if (auto listed = WriteFileList(root, list, folders, ListSizes::Written); !listed) return listed;
    written.push_back(list);
    return PackResult::Success();
}

// Moves the finished staging folder to `target`, replacing an earlier publication of the version
// only once the new one is complete.
PackResult SwapIntoPlace(StagingFolder& staging, const fs::path& target) {
    std::error_code code;
    // For version 5 this is ".5.replaced" in the same parent folder, so moving the earlier version
    // aside is a plain rename within one directory.
    const fs::path replaced = target.parent_path() / ("." + target.filename().string() + ".replaced");
    // Clears what an interrupted run may have left, since a folder cannot be renamed onto one that
    // has files in it.
    fs::remove_all(replaced, code);
    const bool hadEarlier = fs::exists(target, code);
    if (hadEarlier) {
        fs::rename(target, replaced, code);
        if (code) return PackResult::Failure("cannot move the earlier \"" + target.string() + "\" aside: " + code.message());
    }
    fs::rename(staging.path(), target, code);
    if (code) {
        // A second code keeps the reason of the failed rename in `code` for the message while the
        // earlier version is moved back.
        std::error_code ignored;
        if (hadEarlier) fs::rename(replaced, target, ignored);
        return PackResult::Failure("cannot move the publication to \"" + target.string() + "\": " + code.message());
    }
    // This also empties the path that references from staging.path() see.
    staging.Release();
    // The new version is already in place, so a failure to delete the old copy is not reported;
    // the next publication of this version tries again.
    fs::remove_all(replaced, code);
    return PackResult::Success();
}

// Works on the path text alone, without touching the disk: ".5.publishing/mainapp.txt" becomes
// "5/mainapp.txt".
std::vector<fs::path> Relocated(const std::vector<fs::path>& files, const fs::path& from, const fs::path& to) {
    std::vector<fs::path> moved;
    for (const auto& file : files) moved.push_back(to / file.lexically_relative(from));
    return moved;
}

}  // namespace

// Version 5 for android in test mode gives serverDir/file/kivra314/android/test/5. The parts are
// joined unchecked; Publish validates them before it calls this.
fs::path PublishedVersionFolder(const fs::path& serverDir, const std::string& platform, const std::string& mode,
                                int version) {
    return serverDir / "file" / "kivra314" / platform / mode / std::to_string(version);
}

std::optional<SubAppSource> ParseSubAppOption(const std::string& text, std::string& error) {
    // Only the first colon separates, so the folder may contain more: "level_1:/data/a:b" gives
    // the name "level_1" and the folder "/data/a:b". Whether the name is a valid package name is
    // decided later, in Publish.
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        error = "a sub-app is given as NAME:FOLDER, not \"" + text + "\"";
        return std::nullopt;
    }
    return SubAppSource{text.substr(0, colon), fs::path(text.substr(colon + 1))};
}

// All plans, for the main package and each sub-app, are made before the first folder is created.
// Then the main package and the sub-apps are staged into one root, each followed by its own list
// and archives. Signing and the final rename come last.
PackResult Publish(const PublishRequest& request) {
    if (request.platform != "android" && request.platform != "ios") {
        return PackResult::Failure("the platform must be \"android\" or \"ios\", not \"" + request.platform + "\"");
    }
    if (request.mode != "test" && request.mode != "production") {
        return PackResult::Failure("the mode must be \"test\" or \"production\", not \"" + request.mode + "\"");
    }
    if (request.version < 1) return PackResult::Failure("the version must be 1 or more, not " + std::to_string(request.version));
    if (!IsPackageName(request.app)) {
        return PackResult::Failure("the app name \"" + request.app + "\" must be lower-case letters, digits, \"_\" or \"-\"");
    }

    const std::string& app = request.app;
    std::string error;
    auto mainPlan = PlanPackage(request.contentDir, {app, app + "raw", "lua"}, false, app, error);
    if (!mainPlan) return PackResult::Failure(error);
    // PlanPackage insists only on the app folder. Scripts are demanded here because a snapshot,
    // which uses the same plan, may do without them.
    if (!Contains(mainPlan->folders, "lua")) {
        return PackResult::Failure("\"" + request.contentDir.string() +
                                   "\" has no Lua scripts (the folder \"lua\"): the app would find no Main() to run");
    }

    // The top folders already taken in the shared root; each sub-app adds its own two.
    std::set<std::string> folders = {app, app + "raw", "lua"};
    std::vector<PlannedPackage> subPlans;
    for (const auto& subApp : request.subApps) {
        if (!IsPackageName(subApp.name)) {
            return PackResult::Failure("the sub-app name \"" + subApp.name + "\" must be lower-case letters, digits, \"_\" or \"-\"");
        }
        // The raw name is reserved even if the sub-app has no such folder. A sub-app "mainappraw"
        // clashes with the main package, and "level" clashes with "levelraw" in either order.
        if (!folders.insert(subApp.name).second || !folders.insert(subApp.name + "raw").second) {
            return PackResult::Failure("the sub-app \"" + subApp.name + "\" clashes with another package of the publication");
        }
        // Files outside the sub-app's two folders are skipped here, so several sub-apps can share
        // one source folder.
        auto plan = PlanPackage(subApp.folder, {subApp.name, subApp.name + "raw"}, true, subApp.name, error);
        if (!plan) return PackResult::Failure("sub-app \"" + subApp.name + "\": " + error);
        // Every failure returns, so subPlans[i] always belongs to request.subApps[i]; the staging
        // loop relies on that.
        subPlans.push_back(std::move(*plan));
    }

    const fs::path target = PublishedVersionFolder(request.serverDir, request.platform, request.mode, request.version);
    std::error_code code;
    fs::create_directories(target.parent_path(), code);
    if (code) return PackResult::Failure("cannot create \"" + target.parent_path().string() + "\": " + code.message());
    // A sibling of the target, such as ".5.publishing", so the final rename stays within one
    // directory and needs no copying.
    StagingFolder staging(target.parent_path() / ("." + target.filename().string() + ".publishing"));
    // Leftovers of an interrupted run inside the package folders would otherwise end up in the new
    // lists and archives.
    fs::remove_all(staging.path(), code);
    fs::create_directories(staging.path(), code);
    if (code) return PackResult::Failure("cannot create \"" + staging.path().string() + "\": " + code.message());

    // A reference into `staging`, valid as the root only until SwapIntoPlace releases the folder.
    const fs::path& root = staging.path();
    std::vector<fs::path> written;
    // Staging comes first because the list and the archives are made from the copies in `root`.
    if (!StageFiles(mainPlan->files, root, error)) return PackResult::Failure(error);
    for (const auto& file : mainPlan->files) written.push_back(root / file.relativePath);
    if (auto r = WriteList(root, root / (app + ".txt"), mainPlan->folders, written); !r) return r;
    if (auto r = WriteDescribedArchive(root, app, root / (app + ".zip"), written); !r) return r;
    if (Contains(mainPlan->folders, "lua")) {
        if (auto r = WriteDescribedArchive(root, "lua", root / (app + "lua.zip"), written); !r) return r;
    }
    if (Contains(mainPlan->folders, app + "raw")) {
        if (auto r = WriteDescribedArchive(root, app + "raw", root / (app + "raw.zip"), written); !r) return r;
    }

    for (std::size_t i = 0; i < subPlans.size(); ++i) {
        const std::string& name = request.subApps[i].name;
        const auto& plan = subPlans[i];
        if (!StageFiles(plan.files, root, error)) return PackResult::Failure(error);
        for (const auto& file : plan.files) written.push_back(root / file.relativePath);
        if (auto r = WriteList(root, root / (name + ".txt"), plan.folders, written); !r) return r;
        if (auto r = WriteDescribedArchive(root, name, root / (name + ".zip"), written); !r) return r;
        if (Contains(plan.folders, name + "raw")) {
            if (auto r = WriteDescribedArchive(root, name + "raw", root / (name + "raw.zip"), written); !r) return r;
        }
    }

    // Runs after the last list and description has been recorded, as it finds them through
    // `written`, and before the relocation, so the signatures are reported too.
    if (!request.signingKeyPem.empty()) {
        if (auto r = SignListsAndDescriptions(root, request.version, request.signingKeyPem, written); !r) return r;
    }
    // Must come before the swap, which empties the path `root` refers to.
    const std::vector<fs::path> published = Relocated(written, root, target);
    if (auto swapped = SwapIntoPlace(staging, target); !swapped) return swapped;
    return PackResult::Success(published);
}

// Plans the package as Publish does, with the same folders in the same order, which keeps the two
// lists alike. Results go to outDir one by one, so a failure partway leaves those already written.
PackResult WriteSnapshot(const fs::path& contentDir, const fs::path& outDir, const std::string& app) {
    if (!IsPackageName(app)) {
        return PackResult::Failure("the app name \"" + app + "\" must be lower-case letters, digits, \"_\" or \"-\"");
    }
    std::string error;
    auto plan = PlanPackage(contentDir, {app, app + "raw", "lua"}, false, app, error);
    if (!plan) return PackResult::Failure(error);

    // mkdtemp replaces the six X in place, so `pattern` holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "vanta-snapshot-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return PackResult::Failure("cannot create a temporary folder in \"" + fs::temp_directory_path().string() + "\"");
    // The braces are needed: with parentheses the line would declare a function taking a path.
    StagingFolder staging{fs::path(pattern)};
    if (!StageFiles(plan->files, staging.path(), error)) return PackResult::Failure(error);

    std::error_code code;
    fs::create_directories(outDir, code);
    if (code) return PackResult::Failure("cannot create \"" + outDir.string() + "\": " + code.message());
    std::vector<fs::path> written;
    // The list file goes to outDir, while the paths, hashes and sizes in it come from the staged
    // copies.
    if (auto r = WriteList(staging.path(), outDir / (app + ".txt"), plan->folders, written); !r) return r;
    // The host extracts each of the three when present; an archive without entries unpacks nothing.
    const std::pair<std::string, std::string> archives[] = {{"lua", "lua.zip"}, {app, app + ".zip"}, {app + "raw", app + "raw.zip"}};
    for (const auto& [folder, name] : archives) {
        const fs::path archive = outDir / name;
        // A folder absent from the plan gets an archive without entries, so all three names are
        // written on each successful run.
        if (Contains(plan->folders, folder)) {
            if (auto zipped = ZipFolder(staging.path(), archive, {folder}); !zipped) return zipped;
        } else if (auto empty = ZipWriter{}.WriteTo(archive); !empty) {
            return PackResult::Failure(empty.error);
        }
        written.push_back(archive);
    }
    // The app reads its wrapVersion (the content version it asks the server for) from here.
    if (fs::is_regular_file(contentDir / "config.json", code)) {
        // Copied from the source because PlanPackage leaves config.json out of the plan.
        // Overwriting lets a repeated run refresh it.
        fs::copy_file(contentDir / "config.json", outDir / "config.json", fs::copy_options::overwrite_existing, code);
        if (code) return PackResult::Failure("cannot write \"" + (outDir / "config.json").string() + "\": " + code.message());
        written.push_back(outDir / "config.json");
    }
    return PackResult::Success(std::move(written));
}

// Reads only config.json and does not check the range; Publish is what refuses a version below 1.
std::optional<int> PackagedWrapVersion(const fs::path& contentDir, std::string& error) {
    const fs::path file = contentDir / "config.json";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "\"" + file.string() + "\" is missing; it gives the version the app asks for (wrapVersion)";
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    nlohmann::json config;
    // An empty result means the text parsed; otherwise it is the message for the user.
    if (auto parseError = ParseJsonReportingPlace(text, file.string(), config); !parseError.empty()) {
        error = parseError;
        return std::nullopt;
    }
    // The order matters: the object test comes before the key lookup, and the lookup before the
    // type test. 7 is accepted, while 7.0 and "7" are not whole numbers here.
    if (!config.is_object() || !config.contains("wrapVersion") || !config["wrapVersion"].is_number_integer()) {
        error = file.string() + ": \"wrapVersion\" must be a whole number";
        return std::nullopt;
    }
    return config["wrapVersion"].get<int>();
}

PackResult WriteSigningKeyPair(const fs::path& privateKeyFile) {
    std::string error;
    auto pair = crypto::GenerateEd25519KeyPair(&error);
    if (!pair) return PackResult::Failure(error);
    // O_EXCL: an existing key is never overwritten; 0600: the key is its owner's alone.
    const int fd = ::open(privateKeyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return PackResult::Failure("cannot create \"" + privateKeyFile.string() + "\": " + std::strerror(errno));
    const auto written = ::write(fd, pair->privatePem.data(), pair->privatePem.size());
    // Closed before the results are judged, so the descriptor is released even when the write
    // failed.
    const bool closed = ::close(fd) == 0;
    // A failed write returns -1 and a partial one a smaller count, so one comparison catches both.
    if (written != static_cast<ssize_t>(pair->privatePem.size()) || !closed) {
        // A partial key file left behind would make O_EXCL refuse the next attempt.
        fs::remove(privateKeyFile);
        return PackResult::Failure("cannot write \"" + privateKeyFile.string() + "\"");
    }
    fs::path publicFile = privateKeyFile;
    // Appended to the full name, so "publish.pem" gets "publish.pem.pub" beside it.
    publicFile += ".pub";
    std::ofstream out(publicFile, std::ios::binary | std::ios::trunc);
    out << pair->publicBase64 << "\n";
    out.close();
    if (!out) return PackResult::Failure("cannot write \"" + publicFile.string() + "\"");
    return PackResult::Success({privateKeyFile, publicFile});
}

PackResult ReadSigningKey(const fs::path& file, std::string& pem) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return PackResult::Failure("cannot read the signing key \"" + file.string() + "\"");
    // `pem` is filled before the key is tested, so callers should use it only on success.
    pem.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    // Signs a throwaway text to prove that the key works, so a wrong file is reported here and not
    // after a whole publication has been staged.
    if (!crypto::SignEd25519(pem, "check", &error)) return PackResult::Failure(file.string() + ": " + error);
    return PackResult::Success();
}

}  // namespace vanta::pack
