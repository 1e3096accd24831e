#pragma once
// Mistakes of the content that a phone survives (the run goes on) but a developer wants to stop on:
// a script that does not exist or defines no Main(), a scene that is not there. Each is logged as
// an error line; a handler (vanta-host --strict) may end the run on it.
#include <functional>
#include <string_view>

namespace vanta {

void ReportContentFault(std::string_view text);

// One handler for the process; nullptr removes it.
void SetContentFaultHandler(std::function<void(std::string_view)> handler);

}  // namespace vanta
