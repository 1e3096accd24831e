/*
 * Forwards each more-games operation to the Java object that AndroidHelper supplies, then converts
 * the generic answer to the type the caller expects. The path is the same throughout: a public
 * method picks a name, arguments and a result kind, Call sends them, and a ResultAs helper narrows
 * the outcome. getIconsPath alone goes further and splits the answer into a list.
 */
#include "services/native/QVXMoreGamesAdapter.h"

#include "services/native/AndroidHelper.h"

using vanta::JavaError;
using vanta::JavaResultKind;

namespace {

// The Java object is asked for again on each call and not cached here. The result kind must agree
// with the ResultAs helper wrapped around the call: None with ResultAsStatus, String with
// ResultAsString.
vanta::JavaResult<vanta::JavaValue> Call(const std::string& method, const vanta::JavaArgs& args, JavaResultKind result) {
    return AndroidHelper::Call(AndroidHelper::getMoregamesManagerAndroidObject(), method, args, result);
}

}  // namespace

QVXMoreGamesAdapter& QVXMoreGamesAdapter::getInstance() {
    // Built on the first call; C++ guarantees that this happens once even when threads race.
    static QVXMoreGamesAdapter instance;
    return instance;
}

vanta::JavaStatus QVXMoreGamesAdapter::setGameObjectName(const std::string& name) {
    return vanta::ResultAsStatus(Call(_methodSetGameObjectName, {name}, JavaResultKind::None));
}

vanta::JavaResult<std::string> QVXMoreGamesAdapter::getButtonImagePath() {
    return vanta::ResultAsString(Call(_methodGetButtonImagePath, {}, JavaResultKind::String));
}

vanta::JavaResult<std::string> QVXMoreGamesAdapter::getDefaultAppIconPath() {
    return vanta::ResultAsString(Call(_methodGetDefaultAppIconPath, {}, JavaResultKind::String));
}

vanta::JavaResult<std::string> QVXMoreGamesAdapter::getFirstAppIconPath() {
    return vanta::ResultAsString(Call(_methodGetFirstAppIconPath, {}, JavaResultKind::String));
}

vanta::JavaResult<std::string> QVXMoreGamesAdapter::getSmallButtonImagePath() {
    return vanta::ResultAsString(Call(_methodGetSmallButtonImagePath, {}, JavaResultKind::String));
}

vanta::JavaStatus QVXMoreGamesAdapter::show(std::int32_t animation) {
    return vanta::ResultAsStatus(Call(_methodShow, {animation}, JavaResultKind::None));
}

vanta::JavaStatus QVXMoreGamesAdapter::refresh() {
    return vanta::ResultAsStatus(Call(_methodRefresh, {}, JavaResultKind::None));
}

vanta::JavaStatus QVXMoreGamesAdapter::clickedMoreGameButton(std::int32_t index) {
    return vanta::ResultAsStatus(Call(_methodClickedMoreGameButton, {index}, JavaResultKind::None));
}

vanta::JavaStatus QVXMoreGamesAdapter::moreGameIconChanged(std::int32_t index) {
    return vanta::ResultAsStatus(Call(_methodMoreGameIconChanged, {index}, JavaResultKind::None));
}

vanta::JavaResult<std::optional<std::vector<std::string>>> QVXMoreGamesAdapter::getIconsPath() {
    auto joined = vanta::ResultAsString(Call(_methodGetIconsPath, {}, JavaResultKind::String));
    // A failed call stays an error and is not reported as an empty list.
    if (!joined) return JavaError{joined.error()};
    const std::string& text = joined.value();
    if (text.empty()) return std::optional<std::vector<std::string>>{};
    std::vector<std::string> paths;
    std::size_t start = 0;
    // For "a,,b" the pieces are [0,1), [2,2) and [3,4): the middle one is empty and skipped,
    // giving "a" and "b". Start then becomes 5, past the size of 4, and the loop ends. A text of
    // "," gives a present but empty list, unlike an empty text.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (comma > start) paths.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return std::optional<std::vector<std::string>>{std::move(paths)};
}
