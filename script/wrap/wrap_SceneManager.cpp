/*
 * Exposes scene loading and scene queries to Lua as three registered classes, a constants table
 * and a static SceneManager table. Static calls reach the engine through Scenes(), which looks it
 * up on each call, so registration itself needs no running engine. A load hands the script a
 * shared operation to poll through isDone and progress, while the scene queries wrap their result
 * in a new shared Scene.
 */
#include "engine/core/Engine.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "script/wrap/Wraps.h"

namespace vanta::script::wrap {

namespace {
SceneManager& Scenes() {
    Engine* engine = Engine::CurrentOrNull();
    // Without an engine the script gets a script error here instead of a null dereference on the
    // next line.
    if (!engine) throw ScriptError("SceneManager: no engine is running");
    return engine->scenes();
}

LoadSceneMode ModeArg(std::optional<int> mode) {
    // Just 1 selects Additive; nil, 0 or a stray value such as 7 falls back to Single. The numbers
    // must match the constants registered for LoadSceneMode below.
    return mode.value_or(0) == 1 ? LoadSceneMode::Additive : LoadSceneMode::Single;
}
}  // namespace

void wrap_SceneManager(LuaState& state) {
    ClassBuilder<Scene>(state, "VantaEngine.Scene")
        .Property("name", &Scene::name)
        .Property("buildIndex", &Scene::buildIndex)
        .Property("isLoaded", &Scene::isLoaded)
        .Property("handle", &Scene::handle)
        .Property("rootCount", &Scene::rootCount)
        .Method("IsValid", &Scene::IsValid)
        .Method("GetRootGameObjects", &Scene::GetRootGameObjects);

    ClassBuilder<SceneLoadOperation>(state, "VantaEngine.AsyncOperation")
        .Property("isDone", &SceneLoadOperation::isDone)
        .Property("progress", &SceneLoadOperation::progress);

    struct LoadSceneModeTag {};
    ClassBuilder<LoadSceneModeTag>(state, "VantaEngine.LoadSceneMode").Constant("Single", 0).Constant("Additive", 1);

    auto load = [](lua_State* L) {
        std::optional<int> mode = Stack<std::optional<int>>::Get(L, 2);
        std::shared_ptr<SceneLoadOperation> operation;
        // lua_type tells a real number from a numeric string, so LoadScene(3, 1) adds build index
        // 3, while LoadScene("3") looks for a scene named 3.
        if (lua_type(L, 1) == LUA_TNUMBER) operation = Scenes().LoadScene(Stack<int>::Get(L, 1), ModeArg(mode));
        else operation = Scenes().LoadScene(Stack<std::string>::Get(L, 1), ModeArg(mode));
        Stack<std::shared_ptr<SceneLoadOperation>>::Push(L, operation);
        return 1;
    };
    struct SceneManagerTag {};
    ClassBuilder<SceneManagerTag>(state, "VantaEngine.SceneManager")
        .Static("LoadScene", load)
        .Static("LoadSceneAsync", load)
        .Static("UnloadScene", [](const std::string& name) { Scenes().UnloadScene(name); })
        .Static("GetActiveScene", [] { return std::make_shared<Scene>(Scenes().GetActiveScene()); })
        .Static("GetSceneByName", [](const std::string& name) { return std::make_shared<Scene>(Scenes().GetSceneByName(name)); })
        .StaticProperty("sceneCount", [] { return Scenes().sceneCount(); })
        .StaticProperty("sceneCountInBuildSettings", [] { return Scenes().sceneCountInBuildSettings(); });
}

}  // namespace vanta::script::wrap
