#pragma once
// The commands of vanta-pack, as functions the tool's main and the tests call alike. Each checks
// its whole input before it writes anything, and writes every output file atomically (a temporary
// file beside it, renamed into place), so a failed run leaves earlier outputs as they were.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/Asset.h"
#include "engine/bundle/AssetBundleWriter.h"

namespace vanta::pack {

struct PackResult {
    bool ok = false;
    std::string error;                          // what went wrong, for the user
    std::vector<std::filesystem::path> written;  // files written, in order

    explicit operator bool() const { return ok; }
    static PackResult Success(std::vector<std::filesystem::path> written = {}) { return {true, {}, std::move(written)}; }
    static PackResult Failure(std::string text) { return {false, std::move(text), {}}; }
};

// How a source file goes into a bundle, by its extension (ASCII case ignored):
//   .lua                 text,     named path + ".bytes"   (Comm/Main.lua -> Comm/Main.lua.bytes)
//   .bytes               bytes,    named path
//   .txt .json           text      .template.json  template   .scene.json  scene (named by file stem)
//   .xml                 atlas when its top element is "TextureAtlas", else text
//   .png .jpg .jpeg      texture   .wav .ogg  audio           .ttf .otf  font
//   .gltf .glb           mesh, converted to the engine's mesh file (app/pack/GltfImport.h): one
//                        mesh is named by the file's path, several by path + "/" + mesh name;
//                        the ".bin" buffers a .gltf reads go into its meshes, not the bundle
//   .material.json       material (engine/render/MaterialFile.h); the textures it names must be
//                        images of the same bundle
// Other names are named after their path without the extension. Files whose name starts with "."
// are skipped; any other extension is refused.
struct SourceAsset {
    std::string name;
    AssetKind kind = AssetKind::Bytes;
    std::filesystem::path file;
    std::string path;  // inside the archive
};
std::optional<SourceAsset> ClassifySourceFile(const std::filesystem::path& file, const std::string& relativePath,
                                              std::string& error);

// The bundle every file below `sourceDir` makes, checked whole and not yet written (meshes and
// clips converted, other files read when it is written); nothing, with `error` set, when a file
// cannot go into a bundle.
std::optional<AssetBundleWriter> PlanSourceBundle(const std::filesystem::path& sourceDir, const std::string& bundleName,
                                                  std::vector<std::string> dependencies, std::string& error);

// One bundle from every file below `sourceDir`; `bundleName` defaults to the output's file name.
PackResult PackBundle(const std::filesystem::path& sourceDir, const std::filesystem::path& outFile,
                      std::string bundleName = {}, std::vector<std::string> dependencies = {});

// Every bundle a content source declares in CONTENT_DIR/"bundles.json":
//   {"folder": "mainapp",
//    "bundles": [{"name": "commonbgm", "source": "commonbgm", "dependencies": ["comm"]}],
//    "lua": {"source": "lua", "folder": "lua"}}
// Bundle and dependency names get ".vanta3d" when they lack it; "source" (default: the name
// without extension) is a folder of CONTENT_DIR. Bundles go to OUT_DIR/folder/, followed by the
// folder's manifest bundle OUT_DIR/folder/<last folder segment> (no extension; an empty folder
// gives OUT_DIR/StreamingAssets). The files of CONTENT_DIR/raw are copied to OUT_DIR/<that segment>
// + "raw" and CONTENT_DIR/config.json to OUT_DIR; files left in the output folders by an earlier run
// that this run did not write are removed. A dependency the folder does not declare is allowed: it may be
// served from another folder ("comm.vanta3d" of the main package).
// The optional "lua" entry makes one bundle per folder of Lua scripts: scripts directly in the
// source folder go to OUT_DIR/<lua folder>/lua.vanta3d, those of "UI/Panel" to
// lua_ui_panel.vanta3d, each named after its file name + ".bytes" (Login.lua.bytes).
PackResult PackBundles(const std::filesystem::path& contentDir, const std::filesystem::path& outDir);

// "relative/path|md5" per file below `root`, forward slashes, sorted by path, each line ended by
// "\n"; with ListSizes::Written each line gets the file's size in bytes as a third field
// ("relative/path|md5|size"), which hosts that know only two fields ignore. `includes` (paths
// relative to root, files or folders) limit the list; none means all. The output file is left out
// when it lies below root.
enum class ListSizes { Omitted, Written };
PackResult WriteFileList(const std::filesystem::path& root, const std::filesystem::path& outFile,
                         const std::vector<std::string>& includes = {}, ListSizes sizes = ListSizes::Omitted);

// A zip of the files below `sourceDir`, named by their relative paths; `includes` as above.
PackResult ZipFolder(const std::filesystem::path& sourceDir, const std::filesystem::path& outFile,
                     const std::vector<std::string>& includes = {});

// The archive's description: "md5|size" (size in bytes, no line end).
PackResult DescribeArchive(const std::filesystem::path& archive, const std::filesystem::path& outFile);

// 32 lowercase hexadecimal digits; nothing when the file cannot be read.
std::optional<std::string> Md5OfFile(const std::filesystem::path& file);

// Writes `text` to `file` through a temporary file beside it; creates the folder when missing.
PackResult WriteTextAtomically(const std::filesystem::path& file, std::string_view text);

// Publishing a content package in the content server's layout. The version folder
// SERVER_DIR/file/kivra314/<platform>/<mode>/<version>/ is built beside its final place and renamed
// in whole, so a failed run leaves the published versions as they were.
struct SubAppSource {
    std::string name;              // the sub-app's package name, such as "level_1"
    std::filesystem::path folder;  // holds the folder `name` and optionally `name` + "raw"
};

struct PublishRequest {
    std::filesystem::path contentDir;  // built package: the folders app, app + "raw" and "lua"
    std::filesystem::path serverDir;
    std::string platform;  // "android" or "ios"
    std::string mode;      // "test" or "production"
    int version = 0;       // 1 or more
    std::string app = "mainapp";
    std::vector<SubAppSource> subApps;
    // An Ed25519 private key (PEM): every list and archive description gets its signature beside
    // it (name + ".sig"). Empty: nothing is signed.
    std::string signingKeyPem;
};

// The version folder a request writes to.
std::filesystem::path PublishedVersionFolder(const std::filesystem::path& serverDir, const std::string& platform,
                                             const std::string& mode, int version);

// Writes every file of the package and of each sub-app, the lists app + ".txt" and name + ".txt"
// (with each file's size, so that an updater can tell before it starts whether the files fit),
// the archives app + ".zip" (folder app), app + "lua.zip" (folder "lua"), app + "raw.zip" (folder
// app + "raw"), name + ".zip" and name + "raw.zip", each with its description. Archives of the same
// content have the same bytes whenever they are packed.
PackResult Publish(const PublishRequest& request);

// Writes a new Ed25519 key pair: the private key (PEM) to `privateKeyFile`, created readable by its
// owner only and never over an existing file, and the public key (base64, the deployment's
// "contentPublicKey") to `privateKeyFile` + ".pub".
PackResult WriteSigningKeyPair(const std::filesystem::path& privateKeyFile);
// Reads a private key file for publish --sign-key.
PackResult ReadSigningKey(const std::filesystem::path& file, std::string& pem);

// "NAME:DIR" as the command line gives a sub-app.
std::optional<SubAppSource> ParseSubAppOption(const std::string& text, std::string& error);

// The snapshot an app build carries in its streaming folder: app + ".txt" (every file of the
// package, written as publish writes it, so the packaged and published lists of the same content
// are the same bytes), "lua.zip" (folder "lua"), app + ".zip" (folder app) and app + "raw.zip" (folder
// app + "raw"; an archive without entries when the package has none) and the package's config.json
// when it has one. Reproducible as above.
// The "wrapVersion" of the built package's config.json: the content version the app build asks the
// server for, so the version publish writes by default.
std::optional<int> PackagedWrapVersion(const std::filesystem::path& contentDir, std::string& error);

PackResult WriteSnapshot(const std::filesystem::path& contentDir, const std::filesystem::path& outDir,
                         const std::string& app = "mainapp");

}  // namespace vanta::pack
