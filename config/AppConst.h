#pragma once
// What the whole host knows about its build and run mode: fixed constants, the two run-mode
// switches and the build configuration read from the packaged "config.json".
#include <functional>
#include <string>
#include <vector>

namespace LuaFramework {

// The record "config.json" holds. Keys are the field names; missing keys keep the default, unknown
// keys are ignored.
struct Config {
    int wrapVersion = 0;
    int resVersion = 0;
    bool prelaunch = false;
    bool testLocalUrl = false;
    std::string iosLocalPro;
    std::string androidLocalPro;
    std::vector<std::string> exclude_files_from_ios;
    std::vector<std::string> exclude_files_from_android;
    std::vector<std::string> exclude_files_from_huawei;
    std::vector<std::string> subappName;

    // Throws std::runtime_error (with the parser's message) for text that is no JSON object of
    // this shape.
    static Config Parse(const std::string& text);
};

class AppConst {
public:
    static constexpr const char* appKey = "com.wyq.mainapp";
    static constexpr const char* LuaTempDir = "tempDir";
    static constexpr const char* ExtName = ".vanta3d";
    static constexpr const char* AssetDir = "StreamingAssets";
    static constexpr bool LuaByteMode = false;
    static constexpr bool LuaBundleMode = true;

    // True: the content server is consulted. The launch step turns it on.
    static inline bool UpdateMode = false;
    // Selects the test folders and server list; the launch step sets it from the native test mode.
    static inline bool DebugMode = true;
    static inline Config config;

    static int wrapVersion() { return config.wrapVersion; }
    static int resVersion() { return config.resVersion; }
    static bool isPrelaunch() { return config.prelaunch; }
    static const std::string& getAndroidLocalPro() { return config.androidLocalPro; }
    static const std::string& getIosLocalPro() { return config.iosLocalPro; }
    static bool Is64bit() { return sizeof(void*) == 8; }

    // Parses the text and makes it the configuration; a pre-launch build in native test mode gets
    // content version 0 (`isNativeTestMode` is asked only for a pre-launch build: the answer comes
    // from the native layer, above this one). A parse error reaches the caller and the old
    // configuration stays.
    static void SetConfig(const std::string& text, const std::function<bool()>& isNativeTestMode);

    // Back to the start values (tests, a restart of the host in one process).
    static void Reset();
};

}  // namespace LuaFramework
