#pragma once
// What content delivery asks of the native services: region, the SDK's server list, toasts and
// analytics events. One place, so the pipeline's own code reads as the pipeline.
#include <string>
#include <utility>
#include <vector>

namespace delivery {

using AnalyticsMap = std::vector<std::pair<std::string, std::string>>;

bool IsInCN();
std::string MainAppUrls();
void MakeToast(const std::string& message);
// Analytics must never stop a transfer: a failing native call is logged, not raised.
void SendAnalyticsEvent(const std::string& eventName, const AnalyticsMap& parameters);

}  // namespace delivery
