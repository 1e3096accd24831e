// vanta-pack: builds bundles, folder manifests, file lists, archives and archive descriptions from
// content sources, in the layout the content server and the host read.
#include <CLI/CLI.hpp>

#include <iostream>

#include "app/host/ComponentRegistration.h"
#include "app/pack/Check.h"
#include "app/pack/Pack.h"

// Parses one subcommand, runs the matching pack function and reports its PackResult in one place
// at the end. Content checks come before the writing they guard, so a folder with problems ends
// the run with 1 before bundles or publish writes anything.
int main(int argc, char** argv) {
    namespace pack = vanta::pack;
    CLI::App app{"vanta-pack: builds content packages"};
    // Exactly one subcommand must be given. The shared variables and the if chain below rely on
    // this.
    app.require_subcommand(1);

    // Several subcommands bind the same variables. That works because one subcommand is parsed per
    // run, so source, for example, holds the folder of whichever was chosen.
    std::string source, out, name, root, archive;
    std::vector<std::string> dependencies, includes;

    auto* bundle = app.add_subcommand("bundle", "Build one bundle from the files of a folder");
    bundle->add_option("--source", source, "Folder of asset files")->required();
    bundle->add_option("--out", out, "Bundle file to write (.vanta3d)")->required();
    bundle->add_option("--name", name, "Bundle name (default: the output's file name)");
    bundle->add_option("--dependency", dependencies, "Name of a bundle this one depends on (repeatable)");

    auto* check = app.add_subcommand("check", "Check a content folder for every mistake packing or a phone would hit");
    // A name without dashes makes this a positional argument: the folder follows "check" directly.
    check->add_option("folder", source, "Content folder holding bundles.json")->required();

    auto* bundles = app.add_subcommand("bundles", "Build every bundle a content folder declares in bundles.json");
    bundles->add_option("--source", source, "Content folder holding bundles.json")->required();
    bundles->add_option("--out", out, "Output folder")->required();

    auto* filelist = app.add_subcommand("filelist", "Write the file list (path|md5) of a folder");
    filelist->add_option("--root", root, "Folder to list")->required();
    filelist->add_option("--out", out, "List file to write")->required();
    filelist->add_option("--include", includes, "Only this file or folder of the root (repeatable)");

    auto* zip = app.add_subcommand("zip", "Write a zip archive of a folder's files");
    zip->add_option("--source", source, "Folder to archive")->required();
    zip->add_option("--out", out, "Archive to write")->required();
    zip->add_option("--include", includes, "Only this file or folder of the source (repeatable)");

    auto* describe = app.add_subcommand("describe", "Write an archive's description (md5|size)");
    describe->add_option("--archive", archive, "Archive to describe")->required();
    describe->add_option("--out", out, "Description file to write")->required();

    // Publish options write straight into the request where the types fit. Platforms and sub-apps
    // are collected as text first and moved into the request after the parse, so both vectors must
    // live as long as the app object that refers to them.
    pack::PublishRequest request;
    std::vector<std::string> platforms, subAppOptions;
    auto* publish = app.add_subcommand("publish", "Write a built package and its sub-apps in the content server's layout");
    publish->add_option("--content", request.contentDir, "Built package (the folders mainapp, lua, mainappraw)")->required();
    publish->add_option("--out", request.serverDir, "Content server folder")->required();
    publish->add_option("--platform", platforms, "android or ios (repeatable)")->required();
    publish->add_option("--mode", request.mode, "test or production")->required();
    // Kept so the code below can tell an omitted version, which is then read from the package,
    // from one that was typed.
    auto* versionOption = publish->add_option("--version", request.version,
                                              "Content version (default: wrapVersion of CONTENT/config.json, the one the app asks for)");
    publish->add_option("--app", request.app, "Package name (default: mainapp)");
    publish->add_option("--subapp", subAppOptions, "NAME:FOLDER, FOLDER holding NAME/ and NAMEraw/ (repeatable)");
    std::filesystem::path signKey;
    publish->add_option("--sign-key", signKey, "Ed25519 private key (PEM) that signs every list and description");
    auto* keygen = app.add_subcommand("keygen", "Make an Ed25519 key pair for signing published content");
    keygen->add_option("--out", out, "Private key file to write (PEM, readable by its owner only)")->required();

    auto* snapshot = app.add_subcommand("snapshot", "Write the packaged snapshot of a built package (list and archives)");
    snapshot->add_option("--content", source, "Built package (the folders mainapp, lua, mainappraw)")->required();
    snapshot->add_option("--out", out, "Folder to write to (the app's streaming folder)")->required();
    snapshot->add_option("--app", name, "Package name (default: mainapp)");

    CLI11_PARSE(app, argc, argv);

    // Templates and scenes are checked against the component types the host carries.
    vanta::host::RegisterHostComponents();
    // A subcommand tests true when it was the one parsed. bundles runs the same check as check
    // does, so a folder that fails one fails the other; warnings are printed but do not stop
    // either.
    if (*check || *bundles) {
        const auto report = pack::CheckPackage(source);
        for (const auto& warning : report.warnings) std::cerr << "vanta-pack: warning: " << warning << "\n";
        for (const auto& problem : report.problems) std::cerr << "vanta-pack: " << problem << "\n";
        if (!report.ok()) {
            std::cerr << "vanta-pack: " << report.problems.size() << " problem(s) in \"" << source << "\"; nothing written\n";
            return 1;
        }
        // check ends here with its answer, while bundles goes on to the build below.
        if (*check) {
            std::cout << "ok " << source << "\n";
            return 0;
        }
    }

    pack::PackResult result;
    // An empty name is passed on to PackBundle as it is, whereas snapshot has its default,
    // mainapp, filled in here.
    if (*bundle) result = pack::PackBundle(source, out, name, dependencies);
    else if (*bundles) result = pack::PackBundles(source, out);
    else if (*filelist) result = pack::WriteFileList(root, out, includes);
    else if (*zip) result = pack::ZipFolder(source, out, includes);
    else if (*describe) result = pack::DescribeArchive(archive, out);
    else if (*snapshot) result = pack::WriteSnapshot(source, out, name.empty() ? "mainapp" : name);
    else if (*keygen) result = pack::WriteSigningKeyPair(out);
    else if (*publish) {
        // Publish takes a built package, not a source folder, so it has its own check, made before
        // the version, key or sub-apps are looked at.
        const auto report = pack::CheckBuiltPackage(request.contentDir);
        for (const auto& problem : report.problems) std::cerr << "vanta-pack: " << problem << "\n";
        if (!report.ok()) {
            std::cerr << "vanta-pack: " << report.problems.size() << " problem(s) in \"" << request.contentDir.string()
                      << "\"; nothing published\n";
            return 1;
        }
        // Starts as a success because the steps below change result just when they fail or read a
        // key, and the platform loop tests it before its first Publish.
        result = pack::PackResult::Success();
        // This message is used when no version was typed. With --version given, a package whose
        // wrapVersion cannot be read is still published, without the comparison.
        std::string versionError;
        const auto wrapVersion = pack::PackagedWrapVersion(request.contentDir, versionError);
        if (!*versionOption) {
            if (!wrapVersion) {
                std::cerr << "vanta-pack: " << versionError << "; give --version\n";
                return 1;
            }
            request.version = *wrapVersion;
        } else if (wrapVersion && *wrapVersion != request.version) {
            // A mismatch is a warning, not an error: with wrapVersion 5 and "--version 6", the
            // message is printed and 6 is published. Without --version, 5 would be taken.
            std::cerr << "vanta-pack: warning: the app asks for version " << *wrapVersion << " (wrapVersion of "
                      << (request.contentDir / "config.json").string() << "); devices will not fetch version "
                      << request.version << "\n";
        }
        // A failed read is kept in result rather than returned at once; the platform loop then
        // stops before publishing anything unsigned.
        if (!signKey.empty()) result = pack::ReadSigningKey(signKey, request.signingKeyPem);
        for (const auto& option : subAppOptions) {
            // The first option that does not parse ends the loop, and its error replaces whatever
            // result held. A good option leaves result alone, so an earlier key failure survives.
            std::string error;
            auto subApp = pack::ParseSubAppOption(option, error);
            if (!subApp) {
                result = pack::PackResult::Failure(error);
                break;
            }
            request.subApps.push_back(std::move(*subApp));
        }
        // Publish returns a fresh result for each platform, so the file lists are gathered here.
        // If android writes 3 files and ios 4, the final report names 7.
        std::vector<std::filesystem::path> written;
        for (const auto& platform : platforms) {
            // Tested at the top so that a key or sub-app failure prevents the first platform, and
            // a failed platform prevents the next. Files already written for earlier platforms are
            // not removed here.
            if (!result) break;
            request.platform = platform;
            result = pack::Publish(request);
            written.insert(written.end(), result.written.begin(), result.written.end());
        }
        // On failure the list is left alone, because the code below then prints the error and no
        // files.
        if (result) result.written = std::move(written);
    }

    // Shared ending for the subcommands that reach it: errors go to stderr with exit code 1,
    // written files to stdout.
    if (!result) {
        std::cerr << "vanta-pack: " << result.error << "\n";
        return 1;
    }
    for (const auto& file : result.written) std::cout << "wrote " << file.string() << "\n";
    return 0;
}
