/*
 * Passes the more-games operations to the single QVXMoreGamesAdapter, and only where
 * HasNativeLayer is true. Calls that return nothing go through Check and calls with an answer
 * through Value, so a failed native call leaves as NativeCallError. The class keeps no state: the
 * receiver name goes straight to the adapter.
 */
#include "services/facades/MoreGameManagerScript.h"

#include "services/facades/NativeCall.h"
#include "services/native/QVXMoreGamesAdapter.h"

using native_call::Check;
using native_call::HasNativeLayer;
using native_call::Value;

namespace {
QVXMoreGamesAdapter& Adapter() { return QVXMoreGamesAdapter::getInstance(); }
}  // namespace

void MoreGameManagerScript::setGameObjectNameForMGM(const std::string& gameObjectName) {
    if (HasNativeLayer()) Check(Adapter().setGameObjectName(gameObjectName));
}

// None has two sources, a platform without a native layer and a native answer of none. A failed
// call throws instead, so none is not an error sign.
std::optional<std::vector<std::string>> MoreGameManagerScript::getIconsPath() {
    return HasNativeLayer() ? Value(Adapter().getIconsPath()) : std::nullopt;
}

std::string MoreGameManagerScript::getButtonImagePath() {
    return HasNativeLayer() ? Value(Adapter().getButtonImagePath()) : std::string();
}

std::string MoreGameManagerScript::getDefaultAppIconPath() {
    return HasNativeLayer() ? Value(Adapter().getDefaultAppIconPath()) : std::string();
}

std::string MoreGameManagerScript::getFirstAppIconPath() {
    return HasNativeLayer() ? Value(Adapter().getFirstAppIconPath()) : std::string();
}

std::string MoreGameManagerScript::getSmallButtonImagePath() {
    return HasNativeLayer() ? Value(Adapter().getSmallButtonImagePath()) : std::string();
}

void MoreGameManagerScript::refresh() {
    if (HasNativeLayer()) Check(Adapter().refresh());
}

void MoreGameManagerScript::show(std::int32_t animation) {
    if (HasNativeLayer()) Check(Adapter().show(animation));
}

void MoreGameManagerScript::clickedMoreGameButton(std::int32_t index) {
    if (HasNativeLayer()) Check(Adapter().clickedMoreGameButton(index));
}

// MoreGameButton calls this early in each turn of its icon rotation, with the zero-based position
// in the list from getIconsPath.
void MoreGameManagerScript::moreGameIconChanged(std::int32_t index) {
    if (HasNativeLayer()) Check(Adapter().moreGameIconChanged(index));
}
