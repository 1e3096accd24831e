/*
 * Publishes the content updater to Lua as the class AppUpdateAndDownloader, with its singleton,
 * operations, callbacks and settings. Most entries forward straight to the C++ member. Small
 * lambdas step in where the two sides differ: optional arguments, static functions called on an
 * instance, and time values. Reading allowMultiThreadDownload gives false whatever was written,
 * while a write still reaches the setter.
 */
#include <chrono>

#include "delivery/lua/DeliveryBindings.h"
#include "delivery/updater/AppUpdateAndDownloader.h"
#include "script/LuaClass.h"

namespace delivery {

using namespace vanta::script;

// Static entries and methods may share a name, so IsAppIsInstalled and DeleteApp are registered
// twice; the method forms ignore the instance and call the same static function.
void RegisterDeliveryBindings(LuaState& state) {
    ClassBuilder<AppUpdateAndDownloader>(state, "AppUpdateAndDownloader")
        .Base<vanta::Behaviour>()
        .StaticProperty("Instance", []() -> AppUpdateAndDownloader* { return &AppUpdateAndDownloader::Instance(); })
        .Static("IsInited", []() { return AppUpdateAndDownloader::IsInited(); })
        // Content calls these both on the class and on the instance.
        .Static("IsAppIsInstalled", &AppUpdateAndDownloader::IsAppIsInstalled)
        .Static("DeleteApp", &AppUpdateAndDownloader::DeleteApp)
        .Method("IsAppIsInstalled",
                [](AppUpdateAndDownloader&, const std::string& app) { return AppUpdateAndDownloader::IsAppIsInstalled(app); })
        .Method("DeleteApp", [](AppUpdateAndDownloader&, const std::string& app) { AppUpdateAndDownloader::DeleteApp(app); })
        .Method("InitGame", &AppUpdateAndDownloader::InitGame)
        .Method("InitSubApp", &AppUpdateAndDownloader::InitSubApp)
        .Method("UpdateGame",
                [](AppUpdateAndDownloader& self, const std::string& app, std::optional<int> version) {
                    // A version left out by the script arrives as 0.
                    self.UpdateGame(app, version.value_or(0));
                })
        .Method("DownloadSonApp",
                [](AppUpdateAndDownloader& self, const std::string& app, std::optional<int> version) {
                    // Same default as UpdateGame: no version means 0.
                    self.DownloadSonApp(app, version.value_or(0));
                })
        .Method("CancelDownload", &AppUpdateAndDownloader::CancelDownload)
        .Method("DownloadAFile", &AppUpdateAndDownloader::DownloadAFile)
        .Method("BGDDownloadSonApp", &AppUpdateAndDownloader::BGDDownloadSonApp)
        .Method("BGDCancelDownload", &AppUpdateAndDownloader::BGDCancelDownload)
        .Field("OnProgress", &AppUpdateAndDownloader::OnProgress)
        .Field("OnComplete", &AppUpdateAndDownloader::OnComplete)
        .Field("OnFail", &AppUpdateAndDownloader::OnFail)
        .Field("OnNoUpdate", &AppUpdateAndDownloader::OnNoUpdate)
        .Field("hasUpdate", &AppUpdateAndDownloader::hasUpdate)
        // Milliseconds since 1970, as the content's time strings count.
        .Property(
            "startTime",
            [](AppUpdateAndDownloader& self) {
                using namespace std::chrono;
                // A double holds present-day millisecond counts exactly, as they are far below
                // 2^53.
                return static_cast<double>(duration_cast<milliseconds>(self.startTime.time_since_epoch()).count());
            },
            [](AppUpdateAndDownloader& self, double milliseconds) {
                // The inverse of the getter. The cast to an integer drops fractions of a
                // millisecond, so 1500.9 becomes 1500.
                self.startTime = std::chrono::system_clock::time_point(
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::milliseconds(static_cast<long long>(milliseconds))));
            })
        .Property(
            "allowMultiThreadDownload", [](AppUpdateAndDownloader&) { return false; },
            [](AppUpdateAndDownloader& self, bool allow) { self.setAllowMultiThreadDownload(allow); });
}

}  // namespace delivery
