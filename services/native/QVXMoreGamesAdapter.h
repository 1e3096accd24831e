/*
 * Declares the shared object through which C++ reaches the more-games service, pairing Java method
 * names with typed calls. Paths come back as strings inside a JavaResult, while actions return
 * just a JavaStatus.
 */
#pragma once
// Adapter of the native more-games service (com.common.android.moregame.MoreGames).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/JavaBridge.h"

class QVXMoreGamesAdapter {
public:
    static QVXMoreGamesAdapter& getInstance();

    // Java method names, in the service's table order.
    static inline const std::string _methodSetGameObjectName = "setGameObjName";
    static inline const std::string _methodGetButtonImagePath = "getButtonImagePath";
    static inline const std::string _methodGetDefaultAppIconPath = "getDefaultAppIconPath";
    static inline const std::string _methodGetFirstAppIconPath = "getFirstAppIconPath";
    static inline const std::string _methodGetSmallButtonImagePath = "getSmallButtonImagePath";
    static inline const std::string _methodShow = "show";
    // The Java name has to stay exactly as spelled, including "Vntaa", since it is the lookup key.
    static inline const std::string _methodGetIconsPath = "getIconsPathForVntaa3D";
    // Refreshing calls the Java method "init", so the service has no separate refresh name here.
    static inline const std::string _methodRefresh = "init";
    static inline const std::string _methodClickedMoreGameButton = "clickedMoreGameButton";
    static inline const std::string _methodMoreGameIconChanged = "moreGameIconChanged";

    vanta::JavaStatus setGameObjectName(const std::string& name);
    vanta::JavaResult<std::string> getButtonImagePath();
    vanta::JavaResult<std::string> getDefaultAppIconPath();
    vanta::JavaResult<std::string> getFirstAppIconPath();
    vanta::JavaResult<std::string> getSmallButtonImagePath();
    vanta::JavaStatus show(std::int32_t animation);
    vanta::JavaStatus refresh();
    vanta::JavaStatus clickedMoreGameButton(std::int32_t index);
    // The index goes to Java unchanged; no range check happens on the C++ side.
    vanta::JavaStatus moreGameIconChanged(std::int32_t index);
    // The non-empty pieces of the ","-separated answer, in order; none when the answer is empty.
    vanta::JavaResult<std::optional<std::vector<std::string>>> getIconsPath();

private:
    QVXMoreGamesAdapter() = default;
};
