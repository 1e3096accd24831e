#pragma once
// The launch page: runs the update of the main content package against the content server within a
// time budget counted from the launch scene's creation, drives the loading bar, and at the end
// activates the Lua object, whatever happened (no network, failure, time-out).
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/tween/Tween.h"

namespace vanta {
class CanvasGroup;
class Slider;
class SceneObject;
}  // namespace vanta

class MainAppLaunchController : public vanta::Behaviour {
public:
    vanta::Ref<vanta::SceneObject> luaCom;
    vanta::Ref<vanta::CanvasGroup> loadingBarGroup;
    vanta::Ref<vanta::Slider> loadingslider;
    std::string _markTime;
    float _waitTimeOut = 25.0f;
    bool _updateTimeOut = false;
    bool _isOverUpdateStep = false;

    // Ends the launch step once: the Lua object comes up and "home_loading_finish" is sent.
    void LoadFinish(bool isTimeOut, const std::string& reason);
    void SetProgress(float value, float time);
    void SetMarkTimeString(const std::string& markTime) { _markTime = markTime; }

    static void Register();

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void RunLaunchStep();
    void OnNetwork();
    void ClearUpdaterCallbacks();
    long long SecondsSinceMark() const;

    vanta::TweenPtr barTween_;
};
