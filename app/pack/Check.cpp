/*
 * Checks a package folder and its built bundles, gathering what is wrong as lines of text instead
 * of stopping at the first fault. For a source folder, one run lists the files, reads
 * bundles.json, and then tests each file by its extension. The declaration has to be read first,
 * because it decides which folders count as asset folders for the file tests. Built output takes a
 * separate pass that needs no declaration: it opens each bundle and compiles the scripts inside
 * those below lua/. Lua is compiled but not run in both passes, so syntax errors show up while
 * run-time errors do not.
 */
#include "app/pack/Check.h"

#include <lua.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/pack/Files.h"
#include "engine/audio/AudioClip.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/io/Archive.h"
#include "engine/image/ImageCodec.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/text/Font.h"

namespace vanta::pack {

namespace fs = std::filesystem;
using nlohmann::json;

// Puts each problem on its own line with a closing newline. Warnings are left out, and a report
// without problems gives an empty string.
std::string CheckReport::Text() const {
    std::string text;
    for (const auto& problem : problems) text += problem + "\n";
    return text;
}

std::string LineColumnAt(const std::string& text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

// Returns an empty string on success and a finished message on failure, so callers test for a
// non-empty result. On failure the assignment does not happen and `value` stays as the caller
// passed it.
std::string ParseJsonReportingPlace(const std::string& text, const std::string& file, json& value) {
    try {
        value = json::parse(text);
        return {};
    } catch (const json::parse_error& error) {
        // The library's text repeats the place; keep only its reason.
        std::string why = error.what();
        // The first ": " ends the library's prefix with its error id and position. A message
        // without that separator is kept whole.
        if (auto colon = why.find(": "); colon != std::string::npos) why = why.substr(colon + 2);
        // The library counts bytes from 1 while LineColumnAt takes an offset from 0. The test for
        // 0 keeps the unsigned subtraction from wrapping to a huge offset.
        const std::size_t offset = error.byte > 0 ? error.byte - 1 : 0;
        return file + ":" + LineColumnAt(text, offset) + ": not valid JSON: " + why;
    }
}

namespace {

// Levenshtein distance kept in a single row: after round i, row[j] is the number of edits between
// the first i characters of `a` and the first j of `b`. "sorce" against "source" gives 1, for the
// one inserted letter.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // The value up and to the left is overwritten as the row is updated in place, so it is
        // carried along in this variable.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The cheapest of dropping a character of `a`, inserting one of `b`, or replacing one,
            // where the replacement is free if the two are equal.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Refuses keys outside `known`, naming the closest known key when it is a likely slip.
void CheckKeys(const json& object, std::initializer_list<const char*> known, const std::string& where,
               std::vector<std::string>& problems) {
    for (const auto& [key, value] : object.items()) {
        // The match is exact, including case, so "Source" is refused although "source" is known.
        if (std::find_if(known.begin(), known.end(), [&](const char* k) { return key == k; }) != known.end()) continue;
        std::string problem = where + ": unknown key \"" + key + "\"";
        const char* best = nullptr;
        // Starting at 3 with a strict comparison accepts distances 0 to 2 only, and on a tie the
        // earlier candidate stays. The key is lowered first, so "Source" has distance 0 and gets
        // "source" as its hint. "deps" is too far from "dependencies" to get one.
        std::size_t bestDistance = 3;
        for (const char* candidate : known) {
            const std::size_t distance = EditDistance(Lowered(key), candidate);
            if (distance < bestDistance) {
                best = candidate;
                bestDistance = distance;
            }
        }
        if (best) problem += " (did you mean " + std::string(best) + "?)";
        problems.push_back(problem);
    }
}

// Lets bundles.json write a bundle with or without the extension: "hud.vanta3d" and "hud" both
// become "hud". Names and dependencies both pass through here, so they can be compared.
std::string Plain(std::string name) {
    constexpr std::string_view kExtension = ".vanta3d";
    if (EndsWith(name, kExtension)) name.resize(name.size() - kExtension.size());
    return name;
}

struct DeclaredBundle {
    std::string name;  // without extension
    // Relative to the package root; the bundle's name is used when the entry gives no source.
    std::string source;
};

// The assets the launch shell loads by name from the main package: without them the launch
// waits for its time-out with nothing on screen.
struct ShellAsset {
    // Must be written in lower case, because it is compared with the lowered name of a declared
    // bundle.
    const char* bundle;
    const char* file;  // path inside the bundle's source without extension
    // Alternatives: one existing file with one of these endings is enough.
    std::initializer_list<const char*> extensions;
    const char* what;
};
const ShellAsset kShellAssets[] = {
    {"commonbgm", "French Guitar Jazz V2 Verse Loop", {".wav", ".ogg"}, "the launch music"},
    {"mainapp_launchpage_assets", "Launch", {".template.json"}, "the launch page template"},
    {"mainapp_loadingpage_assets", "LoadingCanvas", {".template.json"}, "the loading page template"},
    {"mainapp_chinesefont", "chineseFont", {".ttf", ".otf"}, "the loading page font"},
};

// Holds the state of a single run. Run moves the report out at the end, so each check needs a new
// object.
class Checker {
public:
    explicit Checker(fs::path root) : root_(std::move(root)) {}

    // Only a root that is not a folder, or a file listing that fails, ends the run early. A broken
    // bundles.json does not: the file checks still follow, so one run reports as much as it can.
    CheckReport Run() {
        std::error_code code;
        if (!fs::is_directory(root_, code)) {
            report_.problems.push_back("\"" + root_.string() + "\" is not a folder");
            return report_;
        }
        std::string error;
        auto files = CollectFiles(root_, {}, {}, true, error);
        if (!files) {
            report_.problems.push_back(error);
            return report_;
        }
        files_ = std::move(*files);
        // Must come before the loop, since IsAssetFile reads the bundles filled in here. In the
        // other order only files below raw/ would be decoded.
        CheckDeclaration();
        for (const auto& file : files_) CheckFile(file);
        return std::move(report_);
    }

private:
    // Returns void so that the void checks can report and leave in one statement, `return
    // Problem(...)`.
    void Problem(std::string text) { report_.problems.push_back(std::move(text)); }

    std::string Shown(const std::string& relativePath) const { return (root_ / relativePath).string(); }

    // Fills folder_, bundles_ and luaSource_. If the file cannot be read, parsed or is not an
    // object, they stay empty and the later file checks run without any declared bundle.
    void CheckDeclaration() {
        const std::string shown = Shown("bundles.json");
        auto text = ReadWhole(root_ / "bundles.json");
        if (!text) return Problem("cannot read \"" + shown + "\"");
        json declaration;
        if (auto error = ParseJsonReportingPlace(*text, shown, declaration); !error.empty()) return Problem(error);
        if (!declaration.is_object()) return Problem(shown + ": the top level must be an object {\"folder\": ..., \"bundles\": [...]}");
        CheckKeys(declaration, {"folder", "bundles", "lua"}, shown, report_.problems);
        if (declaration.contains("folder") && !declaration["folder"].is_string()) Problem(shown + ": \"folder\" must be a text");
        // The type is tested first because the library's value() throws when a present key has
        // another type. A missing key takes the text default, passes the test and gives an empty
        // folder.
        folder_ = declaration.value("folder", json("")).is_string() ? declaration.value("folder", std::string()) : "";
        while (!folder_.empty() && folder_.back() == '/') folder_.pop_back();

        // Collected here and compared only after the loop, so that a bundle may depend on one
        // declared further down.
        std::vector<std::pair<std::string, std::vector<std::string>>> dependencies;
        if (auto bundles = declaration.find("bundles"); bundles != declaration.end()) {
            if (!bundles->is_array()) {
                Problem(shown + ": \"bundles\" must be an array");
            } else {
                for (std::size_t i = 0; i < bundles->size(); ++i) {
                    const json& item = (*bundles)[i];
                    // Counted from 1 for the reader; the position identifies the entry until its
                    // name is known.
                    const std::string where = shown + ": bundle " + std::to_string(i + 1);
                    if (!item.is_object()) {
                        Problem(where + " must be an object");
                        continue;
                    }
                    CheckKeys(item, {"name", "source", "dependencies"}, where, report_.problems);
                    if (!item.contains("name") || !item["name"].is_string()) {
                        Problem(where + " needs a \"name\" text");
                        continue;
                    }
                    DeclaredBundle bundle{Plain(item["name"].get<std::string>()), {}};
                    const std::string named = shown + ": bundle \"" + bundle.name + "\"";
                    // A name with a slash is reported, but the entry is kept so that its source
                    // and dependencies are checked as well.
                    if (bundle.name.find('/') != std::string::npos) {
                        Problem(named + ": the name must be a plain file name (the folder \"" + folder_ +
                                "\" is added when packed)");
                    }
                    bundle.source = bundle.name;
                    if (item.contains("source")) {
                        if (item["source"].is_string()) bundle.source = item["source"].get<std::string>();
                        else Problem(named + ": \"source\" must be a text");
                    }
                    // Containment is tested first, so the disk is asked only about folders that
                    // pass it.
                    if (!IsContainedRelativePath(bundle.source)) {
                        Problem(named + ": the source \"" + bundle.source + "\" must be a folder inside the package");
                    } else if (std::error_code code; !fs::is_directory(root_ / bundle.source, code)) {
                        Problem(named + ": the source folder \"" + Shown(bundle.source) + "\" does not exist");
                    }
                    std::vector<std::string> deps;
                    if (item.contains("dependencies")) {
                        if (!item["dependencies"].is_array()) {
                            Problem(named + ": \"dependencies\" must be an array of bundle names");
                        } else {
                            for (const auto& dep : item["dependencies"]) {
                                if (dep.is_string()) deps.push_back(Plain(dep.get<std::string>()));
                                else Problem(named + ": a dependency is not a text");
                            }
                        }
                    }
                    // The name is copied here before the next line moves the bundle away; swapping
                    // the two would read a moved-from name.
                    dependencies.emplace_back(bundle.name, std::move(deps));
                    bundles_.push_back(std::move(bundle));
                }
            }
        }
        // Compared in lower case, so a dependency on "UI" is met by a bundle named "ui". The
        // messages keep the spelling from the file.
        std::set<std::string> declared;
        for (const auto& bundle : bundles_) declared.insert(Lowered(bundle.name));
        for (const auto& [name, deps] : dependencies) {
            for (const auto& dep : deps) {
                if (!declared.count(Lowered(dep))) {
                    Problem(shown + ": bundle \"" + name + "\" depends on \"" + dep + "\", which bundles.json does not declare");
                }
            }
        }

        if (auto lua = declaration.find("lua"); lua != declaration.end()) {
            if (!lua->is_object()) {
                Problem(shown + ": \"lua\" must be an object {\"source\": ..., \"folder\": ...}");
            } else {
                CheckKeys(*lua, {"source", "folder"}, shown + ": \"lua\"", report_.problems);
                if (!lua->contains("source") || !(*lua)["source"].is_string()) {
                    Problem(shown + ": \"lua\" needs a \"source\" folder");
                } else {
                    // Stored before the folder is tested, so that a wrong folder is reported for
                    // itself and does not also count as an empty declaration below.
                    luaSource_ = (*lua)["source"].get<std::string>();
                    if (std::error_code code; !IsContainedRelativePath(luaSource_) || !fs::is_directory(root_ / luaSource_, code)) {
                        Problem(shown + ": the Lua source folder \"" + Shown(luaSource_) + "\" does not exist");
                    } else if (!fs::is_regular_file(root_ / luaSource_ / "Comm" / "Main.lua", code)) {
                        Problem(Shown(luaSource_ + "/Comm/Main.lua") + ": missing; it defines Main(), which the host runs first");
                    }
                }
            }
        } else if (!bundles_.empty()) {
            // Only a warning, because a package of assets alone is accepted. With no bundles
            // either, the problem below is reported instead.
            report_.warnings.push_back(shown + ": no \"lua\" entry, so the package carries no Lua scripts");
        }
        if (bundles_.empty() && luaSource_.empty()) Problem(shown + ": declares no bundles");
        // Trailing slashes are already gone, so "mainapp/" in the declaration also leads here.
        if (folder_ == "mainapp") CheckShellAssets(shown);
    }

    // Bundle names match without regard to case, but file names are looked up on disk as the table
    // spells them. A missing bundle gives one problem, and its file is then not looked for.
    void CheckShellAssets(const std::string& shown) {
        for (const auto& asset : kShellAssets) {
            auto bundle = std::find_if(bundles_.begin(), bundles_.end(), [&](const DeclaredBundle& b) { return Lowered(b.name) == asset.bundle; });
            if (bundle == bundles_.end()) {
                Problem(shown + ": the bundle \"" + asset.bundle + "\" is missing; the launch loads " + asset.what + " from it");
                continue;
            }
            bool found = false;
            std::error_code code;
            for (const char* extension : asset.extensions) found = found || fs::is_regular_file(root_ / bundle->source / (std::string(asset.file) + extension), code);
            if (!found) {
                std::string names;
                // Lists the accepted names for the message, for example "chineseFont.ttf or
                // chineseFont.otf".
                for (const char* extension : asset.extensions) names += (names.empty() ? "" : " or ") + std::string(asset.file) + extension;
                Problem(Shown(bundle->source) + ": " + asset.what + " must be the file " + names + "; the launch loads it by that name");
            }
        }
    }

    // Whether a file is packed as an asset: below a bundle source or raw/.
    bool IsAssetFile(const std::string& relativePath) const {
        // rfind with position 0 is a starts-with test. The added slash keeps "rawdata/a.png" from
        // counting as below "raw".
        auto below = [&](const std::string& folder) { return relativePath.rfind(folder + "/", 0) == 0; };
        if (below("raw")) return true;
        return std::any_of(bundles_.begin(), bundles_.end(), [&](const DeclaredBundle& b) { return below(b.source); });
    }

    // Lua and JSON files are checked wherever they lie, but images, sounds and fonts only where
    // they would be packed. Other extensions pass without being opened.
    void CheckFile(const SourceFile& file) {
        const std::string lowered = Lowered(file.relativePath);
        const std::string shown = file.file.string();
        if (EndsWith(lowered, ".lua")) return CheckLua(file);
        if (EndsWith(lowered, ".json")) {
            // CheckDeclaration has already parsed the one at the root. A bundles.json in a
            // subfolder has a longer relative path and is still parsed here.
            if (file.relativePath == "bundles.json") return;
            auto text = ReadWhole(file.file);
            if (!text) return Problem("cannot read \"" + shown + "\"");
            json value;
            if (auto error = ParseJsonReportingPlace(*text, shown, value); !error.empty()) return Problem(error);
            // A template is one object at the top level, while a scene holds a list of them under
            // "objects", which may be empty.
            if (EndsWith(lowered, ".template.json")) CheckObjectTree(value, shown);
            if (EndsWith(lowered, ".scene.json")) {
                if (!value.is_object() || !value.contains("objects") || !value["objects"].is_array()) {
                    return Problem(shown + ": a scene needs an \"objects\" array");
                }
                for (const auto& object : value["objects"]) CheckObjectTree(object, shown);
            }
            return;
        }
        if (!IsAssetFile(file.relativePath)) return;
        const bool image = EndsWith(lowered, ".png") || EndsWith(lowered, ".jpg") || EndsWith(lowered, ".jpeg");
        const bool sound = EndsWith(lowered, ".wav") || EndsWith(lowered, ".ogg");
        const bool font = EndsWith(lowered, ".ttf") || EndsWith(lowered, ".otf");
        if (!image && !sound && !font) return;
        auto text = ReadWhole(file.file);
        if (!text) return Problem("cannot read \"" + shown + "\"");
        std::vector<std::uint8_t> bytes(text->begin(), text->end());
        if (image) {
            if (auto decoded = DecodeImage(bytes); !decoded) Problem(shown + ": not a readable image: " + decoded.error);
        } else if (sound) {
            if (auto decoded = AudioClip::FromMemory(file.relativePath, std::move(bytes), AudioLoadMode::DecodeWhole); !decoded) {
                Problem(shown + ": not a readable sound: " + decoded.error);
            }
        } else if (!Font::FromBytes(std::move(bytes), file.relativePath)) {
            Problem(shown + ": not a readable font");
        }
    }

    void CheckLua(const SourceFile& file) {
        auto text = ReadWhole(file.file);
        if (!text) return Problem("cannot read \"" + file.file.string() + "\"");
        // A fresh state per file, closed on every way out. If creation fails, the null pointer is
        // not passed to lua_close.
        std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
        if (!state) return Problem("cannot start Lua to compile \"" + file.file.string() + "\"");
        // The leading "@" tells Lua that the chunk name is a file name, so its messages start with
        // the path and line.
        const std::string chunk = "@" + file.file.string();
        if (luaL_loadbuffer(state.get(), text->data(), text->size(), chunk.c_str()) != 0) {
            // The text belongs to the Lua state, so it is copied into the report before the state
            // closes.
            const char* message = lua_tostring(state.get(), -1);
            Problem(message ? message : file.file.string() + ": does not compile");
        }
    }

    // Component types and settings of one object of a template or scene, and its children.
    void CheckObjectTree(const json& object, const std::string& shown) {
        // Calls itself for each child, so the recursion goes as deep as the objects are nested.
        if (!object.is_object()) return Problem(shown + ": an object must be a JSON object");
        const std::string name = object.value("name", json("")).is_string() ? object.value("name", std::string()) : "";
        const auto& registry = ComponentRegistry::Instance();
        // With no registered types every component would look unknown, so type and setting checks
        // are skipped and only the JSON structure is tested.
        const bool checkTypes = !registry.TypeNames().empty();
        if (auto components = object.find("components"); components != object.end()) {
            if (!components->is_array()) return Problem(shown + ": \"" + name + "\": \"components\" must be an array");
            for (const auto& entry : *components) {
                if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string()) {
                    Problem(shown + ": \"" + name + "\": every component needs a \"type\"");
                    continue;
                }
                const std::string type = entry["type"].get<std::string>();
                // "Transform" is accepted without a registry lookup, so its settings are not
                // compared either.
                if (!checkTypes || type == "Transform") continue;
                const auto* info = registry.Find(type);
                if (!info) {
                    Problem(shown + ": \"" + name + "\": unknown component type \"" + type + "\"");
                    continue;
                }
                auto fields = entry.find("fields");
                if (fields == entry.end()) continue;
                if (!fields->is_object()) {
                    Problem(shown + ": \"" + name + "\": the fields of " + type + " must be an object");
                    continue;
                }
                for (const auto& [field, value] : fields->items()) {
                    // Only the setting's name is looked up; its value is not examined.
                    if (!info->FindField(field)) {
                        Problem(shown + ": \"" + name + "\": " + type + " has no setting \"" + field + "\"");
                    }
                }
            }
        }
        // Problems in a child carry the child's own name, not the path of parents leading to it.
        if (auto children = object.find("children"); children != object.end() && children->is_array()) {
            for (const auto& child : *children) CheckObjectTree(child, shown);
        }
    }

    fs::path root_;
    CheckReport report_;
    std::vector<SourceFile> files_;
    std::string folder_;
    std::string luaSource_;
    // Also contains bundles that had a problem reported, so their files are still recognised as
    // assets.
    std::vector<DeclaredBundle> bundles_;
};

}  // namespace

CheckReport CheckPackage(const fs::path& contentDir) { return Checker(contentDir).Run(); }

CheckReport CheckBuiltPackage(const fs::path& builtDir) {
    CheckReport report;
    std::string error;
    auto files = CollectFiles(builtDir, {}, {}, true, error);
    if (!files) {
        report.problems.push_back(error);
        return report;
    }
    // One state serves all scripts of the pass, which is why each load below is followed by a pop.
    std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
    for (const auto& file : *files) {
        if (!EndsWith(Lowered(file.relativePath), kBundleExtension)) continue;
        const std::string shown = file.file.string();
        if (auto opened = AssetBundle::OpenFromFile(file.file); !opened) {
            report.problems.push_back(shown + ": not a bundle: " + opened.error);
            continue;
        }
        // Scripts are compiled only from bundles below lua/; for the others, opening is the whole
        // check. Without a Lua state this holds for all of them.
        if (file.relativePath.rfind("lua/", 0) != 0 || !state) continue;
        const auto archive = ZipArchive::OpenFile(file.file);
        for (const auto& entry : archive.entryNames()) {
            if (!EndsWith(Lowered(entry), ".lua")) continue;
            auto text = archive.ReadText(entry);
            // Joins the bundle's path and the entry name, so a compile error shows which script in
            // which bundle it comes from.
            const std::string chunk = "@" + shown + ":" + entry;
            if (!text) {
                report.problems.push_back(shown + ": cannot read " + entry);
            } else if (luaL_loadbuffer(state.get(), text->data(), text->size(), chunk.c_str()) != 0) {
                // The message is copied into the report before the pop, after which Lua may free
                // the string.
                const char* message = lua_tostring(state.get(), -1);
                report.problems.push_back(message ? message : shown + ": " + entry + " does not compile");
                lua_pop(state.get(), 1);
            } else {
                // A successful load leaves the compiled chunk on the stack. It is dropped without
                // being called, so the stack does not grow with the number of scripts.
                lua_pop(state.get(), 1);
            }
        }
    }
    return report;
}

}  // namespace vanta::pack
