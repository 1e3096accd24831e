#pragma once
// The per-frame looper: fires the Lua beats the content's base library defines.
//
// Each phase looks up a global beat afresh and fires it when present:
//   Update()       UpdateBeat       (deltaTime, unscaledDeltaTime)
//   LateUpdate()   LateUpdateBeat   ()
//   FixedUpdate()  FixedUpdateBeat  (fixedDeltaTime)
// A beat is either a function, called with those arguments, or a table (or host object) with a
// callable field `Invoke`, called method style: UpdateBeat:Invoke(deltaTime, unscaledDeltaTime).
// A missing beat is skipped. An error inside a beat is logged with its traceback; the frame goes on.
// After LateUpdate the looper releases the references dropped during the frame.
namespace vanta::script {

class LuaState;

enum class BeatPhase { Update, LateUpdate, FixedUpdate };

// Fires one beat; false when it was present and failed.
bool FireBeat(LuaState& state, BeatPhase phase);

class LuaLooper {
public:
    explicit LuaLooper(LuaState& state) : state_(state) {}
    void Update();
    void LateUpdate();
    void FixedUpdate();

private:
    LuaState& state_;
};

}  // namespace vanta::script
