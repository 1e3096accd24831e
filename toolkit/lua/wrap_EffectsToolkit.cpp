/*
 * Exposes rectangle and shuffle helpers, transform setters, AnimationController, WaterBall and
 * TextMeshEffect to Lua. The MathUtil functions work on the raw Lua stack: they check and read
 * their tables, call C++, push the results and return how many there are. Rectangles are also
 * written back into the caller's own tables, which stands in for C++ reference arguments. The
 * transform setters take typed arguments, and those that need an interface box get it through
 * BoxOf. A wrong table or a missing box is reported by throwing ScriptError.
 */
#include <string>
#include <vector>

#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RectTransform.h"
#include "script/LuaClass.h"
#include "script/LuaStack.h"
#include "toolkit/lua/wrap_EffectsToolkit.h"
#include "toolkit/anim/AnimationController.h"
#include "toolkit/text/TextMeshEffect.h"
#include "toolkit/util/D3FoodUtilsTransformExtension.h"
#include "toolkit/util/MathUtil.h"
#include "toolkit/water/WaterBall.h"

namespace toolkit {

namespace {

using vanta::script::ClassBuilder;
using vanta::script::ScriptError;
using D3GM_Utils::D3FoodUtilsTransformExtension;
using D3GM_Utils::MathUtil;

// Rectangles cross into Lua as tables {x, y, width, height}.
vanta::Rect RectAt(lua_State* L, int index) {
    if (!lua_istable(L, index)) throw ScriptError("D3GM_Utils.MathUtil: argument " + std::to_string(index) + " must be a rect {x, y, width, height}");
    vanta::Rect r;
    // The two arrays run in parallel: the field called names[i] is stored through parts[i], so
    // their orders must match.
    float* parts[] = {&r.x, &r.y, &r.width, &r.height};
    const char* names[] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        lua_getfield(L, index, names[i]);
        // lua_isnumber also accepts a string that converts to a number, so a width of "3" is read
        // as 3. An absent field arrives as nil and is refused.
        if (!lua_isnumber(L, -1)) {
            // Popped before the throw, so the stack is left at the height it had on entry.
            lua_pop(L, 1);
            throw ScriptError(std::string("D3GM_Utils.MathUtil: a rect needs a number '") + names[i] + "'");
        }
        *parts[i] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    return r;
}

// Writes the normalised rect back into the caller's table (the ref argument).
void StoreRect(lua_State* L, int index, const vanta::Rect& r) {
    // The index must be absolute, as 1 and 2 are here. The value is pushed before lua_setfield
    // resolves the index, so -1 would name the number instead of the table. lua_setfield pops the
    // value, which keeps the stack level.
    lua_pushnumber(L, r.x);
    lua_setfield(L, index, "x");
    lua_pushnumber(L, r.y);
    lua_setfield(L, index, "y");
    lua_pushnumber(L, r.width);
    lua_setfield(L, index, "width");
    lua_pushnumber(L, r.height);
    lua_setfield(L, index, "height");
}

// Finds the RectTransform on the transform's own object and throws when there is none, so callers
// can use the reference without a null test.
vanta::RectTransform& BoxOf(vanta::Transform& t) {
    auto* box = t.gameObject().GetComponent<vanta::RectTransform>();
    if (!box) throw ScriptError("D3GM_Utils.D3FoodUtilsTransformExtension: \"" + t.gameObject().name() + "\" has no interface box");
    return *box;
}

}  // namespace

void wrap::wrap_EffectsToolkit(vanta::script::LuaState& state) {
    struct MathUtilTag {};
    ClassBuilder<MathUtilTag>(state, "D3GM_Utils.MathUtil")
        .Static("Intersect", [](lua_State* L) {
            // Both rects are read before either is written back, so a bad second argument throws
            // while the first table is still unchanged.
            vanta::Rect a = RectAt(L, 1), b = RectAt(L, 2);
            const bool hit = MathUtil::Intersect(a, b);
            StoreRect(L, 1, a);
            StoreRect(L, 2, b);
            // Lua receives three results in this order: the hit flag, the first table, the second
            // table. The tables are the caller's own, not copies.
            lua_pushboolean(L, hit);
            lua_pushvalue(L, 1);
            lua_pushvalue(L, 2);
            return 3;
        })
        .Static("FlipNegative", [](lua_State* L) {
            vanta::Rect r = RectAt(L, 1);
            MathUtil::FlipNegative(r);
            StoreRect(L, 1, r);
            lua_pushvalue(L, 1);
            return 1;
        })
        .Static("RandomSort", [](lua_State* L) {
            if (!lua_istable(L, 1)) throw ScriptError("D3GM_Utils.MathUtil.RandomSort: an array is expected");
            // lua_objlen ignores metamethods, and its result is not dependable for an array with
            // nil holes, so the list should be dense.
            const int n = static_cast<int>(lua_objlen(L, 1));
            std::vector<int> order(static_cast<std::size_t>(n));
            // Positions are shuffled instead of values, so the elements may be of any Lua type.
            // For three elements the order starts as 1, 2, 3; if it comes back as 3, 1, 2, the new
            // table holds the old third, first and second elements. The input table is not
            // changed.
            for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i + 1;
            order = MathUtil::RandomSort(order);
            lua_createtable(L, n, 0);
            for (int i = 0; i < n; ++i) {
                lua_rawgeti(L, 1, order[static_cast<std::size_t>(i)]);
                // The fetched element is on top, which puts the new table at -2. lua_rawseti pops
                // the element, so after the loop the table is on top, ready to be returned.
                lua_rawseti(L, -2, i + 1);
            }
            return 1;
        });

    struct TransformExtensionTag {};
    using X = D3FoodUtilsTransformExtension;
    // The anchored position, width and height setters go through BoxOf and so throw on an object
    // without a RectTransform. The position and scale setters need only the Transform.
    ClassBuilder<TransformExtensionTag>(state, "D3GM_Utils.D3FoodUtilsTransformExtension")
        .Static("SetPosX", [](vanta::Transform& t, float v) { X::SetPosX(t, v); })
        .Static("SetPosY", [](vanta::Transform& t, float v) { X::SetPosY(t, v); })
        .Static("SetPosZ", [](vanta::Transform& t, float v) { X::SetPosZ(t, v); })
        .Static("SetLocalPosX", [](vanta::Transform& t, float v) { X::SetLocalPosX(t, v); })
        .Static("SetLocalPosY", [](vanta::Transform& t, float v) { X::SetLocalPosY(t, v); })
        .Static("SetLocalPosZ", [](vanta::Transform& t, float v) { X::SetLocalPosZ(t, v); })
        .Static("SetLocalScaleX", [](vanta::Transform& t, float v) { X::SetLocalScaleX(t, v); })
        .Static("SetLocalScaleY", [](vanta::Transform& t, float v) { X::SetLocalScaleY(t, v); })
        .Static("SetLocalScaleZ", [](vanta::Transform& t, float v) { X::SetLocalScaleZ(t, v); })
        .Static("SetAnchoredPosX", [](vanta::Transform& t, float v) { X::SetAnchoredPosX(BoxOf(t), v); })
        .Static("SetAnchoredPosY", [](vanta::Transform& t, float v) { X::SetAnchoredPosY(BoxOf(t), v); })
        .Static("SetWidth", [](vanta::Transform& t, float v) { X::SetWidth(BoxOf(t), v); })
        .Static("SetHeight", [](vanta::Transform& t, float v) { X::SetHeight(BoxOf(t), v); });

    ClassBuilder<AnimationController>(state, "AnimationController")
        .Base<vanta::Behaviour>()
        .Method("CompleteTool", &AnimationController::CompleteTool)
        .Method("SetNormalizeTime", &AnimationController::SetNormalizeTime)
        .Method("GetTime", &AnimationController::GetTime)
        .Field("AnimationStateName", &AnimationController::AnimationStateName)
        .Field("playOnEnable", &AnimationController::playOnEnable)
        .Field("completeDiable", &AnimationController::completeDiable)
        .Event("onDisable", &AnimationController::onDisable);

    // Not a script surface the water components need; the demo content throws its ball with it.
    ClassBuilder<WaterBall>(state, "WaterBall")
        .Base<vanta::Behaviour>()
        .Method("Throw", [](WaterBall& self, glm::vec3 target) { self.Throw(target); })
        .Property("progress", &WaterBall::progress);

    // Script names such as CaculateCharacterAdvance and Ouline keep the spelling of the C++
    // members, and scripts must use exactly that spelling.
    ClassBuilder<TextMeshEffect>(state, "TextMeshEffect")
        .Base<vanta::Behaviour>()
        .Method("CaculateCharacterAdvance", &TextMeshEffect::CaculateCharacterAdvance)
        .Field("Magnitude", &TextMeshEffect::Magnitude)
        .Field("Speed", &TextMeshEffect::Speed)
        .Field("CharacterInterval", &TextMeshEffect::CharacterInterval)
        .Field("RotateAngles", &TextMeshEffect::RotateAngles)
        .Field("Ouline", &TextMeshEffect::Ouline)
        .Event("onHeightResize", &TextMeshEffect::onHeightResize);
}

}  // namespace toolkit
