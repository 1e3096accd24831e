#include "services/facades/MoreGameManagerScript.h"

#include "services/facades/NativeCall.h"
#include "services/native/QVXMoreGamesAdapter.h"

using native_call::Check;
using native_call::OnDevice;
using native_call::Value;

namespace {
QVXMoreGamesAdapter& Adapter() { return QVXMoreGamesAdapter::getInstance(); }
}  // namespace

void MoreGameManagerScript::setGameObjectNameForMGM(const std::string& gameObjectName) {
    if (OnDevice()) Check(Adapter().setGameObjectName(gameObjectName));
}

std::optional<std::vector<std::string>> MoreGameManagerScript::getIconsPath() {
    return OnDevice() ? Value(Adapter().getIconsPath()) : std::nullopt;
}

std::string MoreGameManagerScript::getButtonImagePath() {
    return OnDevice() ? Value(Adapter().getButtonImagePath()) : std::string();
}

std::string MoreGameManagerScript::getDefaultAppIconPath() {
    return OnDevice() ? Value(Adapter().getDefaultAppIconPath()) : std::string();
}

std::string MoreGameManagerScript::getFirstAppIconPath() {
    return OnDevice() ? Value(Adapter().getFirstAppIconPath()) : std::string();
}

std::string MoreGameManagerScript::getSmallButtonImagePath() {
    return OnDevice() ? Value(Adapter().getSmallButtonImagePath()) : std::string();
}

void MoreGameManagerScript::refresh() {
    if (OnDevice()) Check(Adapter().refresh());
}

void MoreGameManagerScript::show(std::int32_t animation) {
    if (OnDevice()) Check(Adapter().show(animation));
}

void MoreGameManagerScript::clickedMoreGameButton(std::int32_t index) {
    if (OnDevice()) Check(Adapter().clickedMoreGameButton(index));
}

void MoreGameManagerScript::moreGameIconChanged(std::int32_t index) {
    if (OnDevice()) Check(Adapter().moreGameIconChanged(index));
}
