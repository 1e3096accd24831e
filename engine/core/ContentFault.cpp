/*
 * Logs each reported fault before calling the one process-wide handler, if set, so the error is
 * logged even when the handler ends the run.
 */
#include "engine/core/ContentFault.h"

#include "engine/core/Log.h"

namespace vanta {
namespace {
std::function<void(std::string_view)>& Handler() {
    static std::function<void(std::string_view)> handler;
    return handler;
}
}  // namespace

void ReportContentFault(std::string_view text) {
    Log::Error(text);
    if (Handler()) Handler()(text);
}

void SetContentFaultHandler(std::function<void(std::string_view)> handler) { Handler() = std::move(handler); }

}  // namespace vanta
