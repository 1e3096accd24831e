#pragma once
// Stateless helpers that host code and Lua content share: conversions, random numbers, identifiers,
// the millisecond time string, MD5 digests, file and folder operations, platform folders and tests,
// logging and colour parsing. Everything is static and runs on the main thread.
//
// Failures that a Lua caller must see as a script error are thrown (the binding turns them into Lua
// errors): conversions throw std::invalid_argument / std::out_of_range, file operations throw
// std::filesystem::filesystem_error with the operating system's reason.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Color.h"
#include "engine/scene/SceneObject.h"

// --- Asset helpers (runtime/UtilAssets.cpp): types they name ------------------------------------
#include "engine/image/ImageTypes.h"
namespace vanta {
class Font;
class RenderTexture;
class Texture2D;
}  // namespace vanta
// --- end of asset helper types -------------------------------------------------------------------

namespace LuaFramework {

// MD5 over bytes handed in piece by piece (a download as it arrives): Hex() is what Util::md5 gives
// for all the pieces together.
class Md5Stream {
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(Md5Stream&&) noexcept;
    Md5Stream& operator=(Md5Stream&&) noexcept;

    void Update(const void* data, std::size_t size);
    // 32 lowercase hex digits of everything so far; more may follow.
    std::string Hex() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A value as scripts hand it to the conversions: nothing, an integer, a number or text.
using ScriptValue = std::variant<std::monostate, std::int64_t, double, std::string>;

class Util {
public:
    Util() = delete;

    // --- Conversions ------------------------------------------------------------------------
    // Nothing gives 0; numbers round to the nearest integer with halves to the even neighbour;
    // text must be an integer ("  -42 "). Text that is no integer, NaN and values outside the
    // target range throw.
    static std::int32_t Int(const ScriptValue& value);
    static std::int64_t Long(const ScriptValue& value);
    // The value as a 32-bit float rounded to 2 decimals (halves to even). Text is parsed as a
    // decimal number; finite values beyond the float range throw.
    static float Float(const ScriptValue& value);

    // --- Random numbers and identifiers -----------------------------------------------------
    // min <= r < max; min when max <= min.
    static int RandomInt(int min, int max);
    // min <= r <= max, both ends reachable.
    static float Random(float min, float max);
    // The text after the last "_", or the whole text when it has none.
    static std::string Uid(std::string_view uid);
    // A fresh random (version 4) identifier: 8-4-4-4-12 lowercase hex digits.
    static std::string GUID();

    // --- Time and digests -------------------------------------------------------------------
    // Milliseconds since 1970-01-01 00:00:00 UTC, as decimal digits only.
    static std::string GetTimeString();
    // The same text for a given moment (from 100 ns ticks, rounded to the nearest millisecond).
    // Moments before 1970 give "0" so the text never carries a sign.
    static std::string TimeStringAt(std::chrono::system_clock::time_point moment);

    // MD5 of the bytes of the text (UTF-8 as given): 32 lowercase hex digits.
    static std::string md5(std::string_view source);
    // MD5 of a file's bytes, read in chunks. A file that cannot be opened (missing, a folder, no
    // access) throws filesystem_error; a failure while reading or hashing is logged and gives "".
    static std::string md5file(const std::filesystem::path& file);

    static void SetConfig() {}
    static bool CheckEnvironment() { return true; }

    // --- Files and folders ------------------------------------------------------------------
    // These act on the path they are given, as their names say; failures throw.
    static bool HaveDirectory(const std::filesystem::path& dir);
    // Deletes a folder; without `recursive` only an empty one. Missing folders and paths that
    // are not folders throw.
    static void DeleteDirectory(const std::filesystem::path& dir, bool recursive);
    // Deletes a file; a missing file is already deleted. A folder path throws.
    static void DeleteFile(const std::filesystem::path& path);
    // The whole file as UTF-8 text. A UTF-8 byte-order mark is dropped; a UTF-16 or UTF-32 one
    // makes the rest decode from that form.
    static std::string GetFileText(const std::filesystem::path& path);
    // Creates the parent folder when missing and replaces the file with the bytes. The bytes go
    // to a temporary file beside it first, so a failed write never leaves a half-written file.
    static void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
    static void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

    // --- Platform folders and tests ---------------------------------------------------------
    // Mobile: the writable data folder + "/"; elsewhere the streaming folder + "/".
    static std::string DataPath();
    // A file URL to the data folder, by platform.
    static std::string GetRelativePath();
    // Where the app's own installed content is read from, by platform.
    static std::string AppContentPath();
    // 0 outside the editor; in the editor -1 when the project's streaming folder is missing,
    // empty or lacks "files.txt". The bindings are compiled in, so there is no folder of
    // generated bindings to check.
    static int CheckRuntimeFile();

    static bool IsMobile();
    static bool IsAndroid();
    static bool IsIOS();
    static bool IsEditor();

    // --- Logging ----------------------------------------------------------------------------
    static void Log(std::string_view str);
    // Logs the text wrapped in a rich-text colour tag.
    static void Log(std::string_view str, std::string_view col);
    static void LogWarning(std::string_view str);
    static void LogError(std::string_view str);

    // --- Colours ----------------------------------------------------------------------------
    // "#rrggbb" / "rrggbb" (either case, alpha digits ignored, alpha always 1); short forms
    // "#rgb" / "#rgba" widen each digit ("f" -> "ff"). Text that is no colour gives opaque white.
    static vanta::Color HexToColor(std::string_view hex);

    // --- Object tree --------------------------------------------------------------------------
    // The descendant at the slash-separated path of child names below the node, or nullptr.
    static vanta::SceneObject* Child(const vanta::SceneObject* node, std::string_view subnode);
    static vanta::SceneObject* Child(const vanta::Transform* node, std::string_view subnode);
    // The same search, started at the node's parent.
    static vanta::SceneObject* Peer(const vanta::SceneObject* node, std::string_view subnode);
    static vanta::SceneObject* Peer(const vanta::Transform* node, std::string_view subnode);
    // The component of kind T on the node found by path; nullptr when anything is missing.
    template <typename T>
    static T* Get(const vanta::SceneObject* node, std::string_view subnode) {
        auto* found = Child(node, subnode);
        return found ? found->GetComponent<T>() : nullptr;
    }
    template <typename T>
    static T* Get(const vanta::Component* node, std::string_view subnode) {
        return node ? Get<T>(&node->gameObject(), subnode) : nullptr;
    }
    // Removes every component of kind T from the object, then adds a fresh one.
    template <typename T>
    static T* Add(vanta::SceneObject* object) {
        if (!object) return nullptr;
        for (auto* old : object->GetComponents<T>()) vanta::DestroyImmediate(old);
        return &object->AddComponent<T>();
    }
    static void Enable(vanta::Behaviour* behaviour, bool enable);
    // Destroys every child, from the last to the first.
    static void ClearChild(vanta::Transform* transform);

    // Debug segments for the scene view, kept for `during` seconds (see engine/render/DebugLines.h).
    static void DrawRay(const glm::vec3& start, const glm::vec3& direction, const vanta::Color& colour, float during);
    static void DrawLine(const glm::vec3& start, const glm::vec3& end, const vanta::Color& colour, float during);

    // Animates a float from startValue to 1 - startValue over 0.5 s, handing each step to action.
    static void DOVlaue(float startValue, std::function<void(float)> action);

    // Removes every subscriber of the named event the object's type declares (see the component
    // registry's events); nothing when the object, the event or its subscribers are missing.
    static void ClearEvents(vanta::Component* object, const std::string& eventName);
    static void ClearAllEvents(vanta::Component* object);

    // --- Native forwarders (runtime/UtilNative.cpp) -----------------------------------------
    // Analytics event: with no table the two-text event (action eventName, empty label); with a
    // table its pairs, copied into one shared map that every call reuses.
    using EventTable = std::vector<std::pair<std::string, std::string>>;
    static void SendEventMap(const std::string& eventName, const std::optional<EventTable>& table = std::nullopt);
    // Android only: tells the current activity whether interstitials may show.
    static void SendCanShowInterstitialAd(bool b);
    // Android only: ask the player activity about / run the vibrator. A failed native call throws.
    static void HasVibrator();
    static void Vibrate(std::int64_t time);

    // --- Asset helpers (runtime/UtilAssets.cpp) ---------------------------------------------
    // The writable data folder's file, else the streaming folder's, decoded (PNG or JPEG) into a
    // new texture (ARGB32, no mipmaps, linear); readOnly drops the main-memory copy. Nothing when
    // neither file exists or the bytes are no image.
    static std::shared_ptr<vanta::Texture2D> LoadTexture2D(const std::string& relativePath, bool readOnly);
    // A full collection: engine assets nobody holds are unloaded, then the Lua heap is collected.
    static void ClearMemory();
    // Host side: the Lua host installs its full collection here while it is up (empty: none).
    static void SetLuaCollector(std::function<void()> collector);
    // The engine's built-in font ("Arial.ttf").
    static std::shared_ptr<vanta::Font> GetBuildInFont();
    // The rect's pixels of the render texture as a new texture; nothing for no render texture.
    // Leaves no render texture active. A rect that is no pixel area (not finite, under 1 or over
    // the largest image side) throws std::invalid_argument.
    static std::shared_ptr<vanta::Texture2D> RenderTextureToTexture2D(vanta::RenderTexture* rt, const vanta::Rect& rect);
    // PNG files written through WriteBytes; nothing for no texture, and nothing written when the
    // pixels cannot be encoded (a non-readable texture), so no empty file replaces a good one.
    static void SaveRenderTexture(const std::filesystem::path& filePath, vanta::RenderTexture* rt);
    static void SaveTexture2D(const std::filesystem::path& filePath, const vanta::Texture2D* texture);
    // --- end of asset helpers ---------------------------------------------------------------
};

}  // namespace LuaFramework
