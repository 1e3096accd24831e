#pragma once
// The loading caption: a prefix followed by no dot, one, two and three dots, in a 2.5-second cycle.
// On a device whose language is Chinese the prefix is "加载中" with the content's Chinese font.
#include <string>

#include "engine/scene/Component.h"
#include "engine/tween/Tween.h"

class LoadingAni : public vanta::Behaviour {
public:
    std::string prefixStr = "Loading";
    void ShowText(const std::string& content);
    static bool IsChinese(const std::string& systemLanguage);

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void StartAnimation();
    std::string text_;
    vanta::SequencePtr sequence_;
};
