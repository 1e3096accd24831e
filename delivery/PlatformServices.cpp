#include "delivery/PlatformServices.h"

#include "engine/core/Log.h"

// Until the facades land these answer as the desktop does.
namespace delivery {

bool IsInCN() { return false; }
std::string MainAppUrls() { return {}; }
void MakeToast(const std::string&) {}
void SendAnalyticsEvent(const std::string&, const AnalyticsMap&) {}

}  // namespace delivery
