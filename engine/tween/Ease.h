#pragma once
// Ease curves by number. Scripts and scene data only ever see the number, so the numbering is part of
// the interface and never changes:
//
//    0 Unset (the manager's default ease)    16 InOutQuint
//    1 Linear                                17 InExpo
//    2 InSine                                18 OutExpo
//    3 OutSine                               19 InOutExpo
//    4 InOutSine                             20 InCirc
//    5 InQuad                                21 OutCirc
//    6 OutQuad                               22 InOutCirc
//    7 InOutQuad                             23 InElastic
//    8 InCubic                               24 OutElastic
//    9 OutCubic                              25 InOutElastic
//   10 InOutCubic                            26 InBack
//   11 InQuart                               27 OutBack
//   12 OutQuart                              28 InOutBack
//   13 InOutQuart                            29 InBounce
//   14 InQuint                               30 OutBounce
//   15 OutQuint                              31 InOutBounce
//
// Every curve maps 0 to 0 and 1 to 1; elastic and back curves overshoot in between. An unknown code
// eases linearly.
namespace vanta {

enum class Ease : int {
    Unset = 0,
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InElastic, OutElastic, InOutElastic,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
};

inline constexpr int kLastEaseCode = static_cast<int>(Ease::InOutBounce);

// The eased fraction for a linear fraction t in [0, 1]. Unset evaluates as OutQuad here; tweens
// resolve Unset to the manager's default before they get this far.
float EvaluateEase(int code, float t);
inline float EvaluateEase(Ease ease, float t) { return EvaluateEase(static_cast<int>(ease), t); }

}  // namespace vanta
