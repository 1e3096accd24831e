/*
 * Keeps a process-wide list of listeners, which join in their constructor and leave in their
 * destructor.
 */
#include "engine/render/RenderEvents.h"

#include <algorithm>

namespace vanta {
namespace {

std::vector<RenderEventListener*>& Registry() {
    // Created on first use, so a listener that is itself a static object can register whatever the
    // order of initialisation.
    static std::vector<RenderEventListener*> listeners;
    return listeners;
}

}  // namespace

RenderEventListener::RenderEventListener() { Registry().push_back(this); }

RenderEventListener::~RenderEventListener() {
    auto& listeners = Registry();
    if (auto it = std::find(listeners.rbegin(), listeners.rend(), this); it != listeners.rend()) {
        // base() of a reverse iterator points one past its element, so the step forward makes
        // erase hit the match itself.
        listeners.erase(std::next(it).base());
    }
}

const std::vector<RenderEventListener*>& RenderEventListener::all() { return Registry(); }

}  // namespace vanta
