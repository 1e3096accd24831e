// The read side of the constants; SetConfig (which lives with the shell) is added to the same
// class by the shell's binder.
#include "runtime/lua/bindings/Wraps.h"
#include "script/LuaClass.h"
#include "config/AppConst.h"

namespace LuaFramework::wrap {

using namespace vanta::script;

// Constants are copied into the class once, as the state is built, while the static properties run
// their function on each read and so follow later changes. UpdateMode and DebugMode also have
// setters, so a script's assignment changes the C++ value for the whole program. New hands out a
// shared pointer, which lets Lua keep the object alive.
void wrap_AppConst(LuaState& state) {
    ClassBuilder<AppConst>(state, "LuaFramework.AppConst")
        .Static("New", []() { return std::make_shared<AppConst>(); })
        .Static("getAndroidLocalPro", []() { return AppConst::getAndroidLocalPro(); })
        .Static("getIosLocalPro", []() { return AppConst::getIosLocalPro(); })
        .Static("Is64bit", []() { return AppConst::Is64bit(); })
        .Constant("appKey", std::string(AppConst::appKey))
        .Constant("LuaTempDir", std::string(AppConst::LuaTempDir))
        .Constant("ExtName", std::string(AppConst::ExtName))
        .Constant("AssetDir", std::string(AppConst::AssetDir))
        .Constant("LuaBundleMode", AppConst::LuaBundleMode)
        .StaticProperty(
            "UpdateMode", []() { return AppConst::UpdateMode; }, [](bool value) { AppConst::UpdateMode = value; })
        .StaticProperty(
            "DebugMode", []() { return AppConst::DebugMode; }, [](bool value) { AppConst::DebugMode = value; })
        .StaticProperty("config",
                        []() {
                            // Each read builds a new object from the current config, so a script
                            // that changes a field of what it got does not change
                            // AppConst::config. Code that reads many fields does better to keep
                            // the result in a local.
                            const Config& c = AppConst::config;
                            // The keys are the names scripts see. A field added to Config stays
                            // invisible to Lua until it is listed here.
                            return nlohmann::json{{"wrapVersion", c.wrapVersion},
                                                  {"resVersion", c.resVersion},
                                                  {"prelaunch", c.prelaunch},
                                                  {"testLocalUrl", c.testLocalUrl},
                                                  {"iosLocalPro", c.iosLocalPro},
                                                  {"androidLocalPro", c.androidLocalPro},
                                                  {"exclude_files_from_ios", c.exclude_files_from_ios},
                                                  {"exclude_files_from_android", c.exclude_files_from_android},
                                                  {"exclude_files_from_huawei", c.exclude_files_from_huawei},
                                                  {"subappName", c.subappName}};
                        })
        .StaticProperty("wrapVersion", []() { return AppConst::wrapVersion(); })
        .StaticProperty("resVersion", []() { return AppConst::resVersion(); })
        .StaticProperty("isPrelaunch", []() { return AppConst::isPrelaunch(); });
}

}  // namespace LuaFramework::wrap
