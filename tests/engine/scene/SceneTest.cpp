/*
 * Checks that object trees can be built from JSON, cloned, and replaced when scenes change. A test
 * component registers its fields by name, which lets templates fill them and cloning copy them.
 * The fixture serves scenes from an in-memory map, so loading touches no files. Requested loads
 * are followed by a Step before their results are examined, because the switch happens as the
 * frame runs.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Singleton.h"
#include "tests/support/EngineHarness.h"

namespace vanta {
namespace {

using nlohmann::json;

// Covers the kinds of field a template can set: number, text, vector, object reference, component
// reference and list. The last two members are left unregistered and only record what Awake saw.
class Spinner : public Behaviour {
public:
    float speed = 1.5f;
    std::string label = "default";
    glm::vec3 axis{0, 1, 0};
    Ref<SceneObject> target;
    Ref<Spinner> partner;
    std::vector<std::string> tags;
    int awakeCalls = 0;
    bool targetSeenInAwake = false;

protected:
    void Awake() override {
        ++awakeCalls;
        // Recorded here because a check after the build could not tell whether the reference was
        // set before or after Awake.
        targetSeenInAwake = static_cast<bool>(target);
    }
};

// Runs for every test of the fixture, so the same type is registered again and again within one
// process.
void RegisterTestComponents() {
    ComponentRegistry::Register<Spinner>("Test.Spinner")
        .Field("speed", &Spinner::speed)
        .Field("label", &Spinner::label)
        .Field("axis", &Spinner::axis)
        .Field("target", &Spinner::target)
        .Field("partner", &Spinner::partner)
        .Field("tags", &Spinner::tags);
}

class SceneTest : public test::EngineHarness {
protected:
    SceneTest() {
        RegisterTestComponents();
        // The position in this list is the build index, so "Main" is 1 and an index of 7 lies past
        // the end.
        engine().scenes().SetBuildScenes({"Boot", "Main"});
        // The map is looked up at load time through the captured fixture, so loads must happen
        // while the fixture lives. An empty optional says that this source has no such scene.
        engine().scenes().AddSceneSource([this](const std::string& name) -> std::optional<json> {
            auto it = scenes.find(name);
            if (it == scenes.end()) return std::nullopt;
            return it->second;
        });
    }
    std::map<std::string, json> scenes{
        {"Boot", json::parse(R"({"objects": [{"name": "BootRoot"}]})")},
        {"Main", json::parse(R"({"objects": [{"name": "MainRoot", "children": [{"name": "Child"}]}]})")},
    };
};

// Reference fields hold paths below the root: "Bar/Fill" resolves to an object, while "Bar"
// resolves to the Spinner on that object, as the partner field needs. The "unknown" field matches
// no registered name and must not make the build fail.
const json kTemplate = json::parse(R"({
  "name": "Launch", "position": [1, 2, 3], "rotation": [0, 90, 0],
  "components": [{"type": "Test.Spinner", "fields": {"speed": 4, "label": "root", "axis": [1, 0, 0],
                   "target": "Bar/Fill", "partner": "Bar", "tags": ["a", "b"], "unknown": 1}}],
  "children": [
    {"name": "Bar", "components": [{"type": "Test.Spinner", "enabled": false, "fields": {"label": "bar"}}],
     "children": [{"name": "Fill", "active": false}]}
  ]
})");

TEST_F(SceneTest, TemplateBuildsTheTreeWithSettingsBeforeAnythingWakes) {
    auto built = BuildTemplate(kTemplate);
    ASSERT_TRUE(built) << built.error;
    auto& root = *built.roots.front();
    auto* spinner = root.GetComponent<Spinner>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_FLOAT_EQ(spinner->speed, 4.0f);
    EXPECT_EQ(spinner->label, "root");
    EXPECT_EQ(spinner->axis, glm::vec3(1, 0, 0));
    EXPECT_EQ(spinner->tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(spinner->targetSeenInAwake) << "references are resolved before Awake";
    EXPECT_EQ(spinner->target->name(), "Fill");
    // The label shows that the reference landed on the child's component and not on the root's
    // own, which is labelled "root".
    EXPECT_EQ(spinner->partner->label, "bar");
    EXPECT_FALSE(spinner->partner->enabled());
    // Fill is switched off in the template, yet the path lookup still has to find it.
    EXPECT_FALSE(root.transform().Find("Bar/Fill")->gameObject().activeSelf());
    EXPECT_NEAR(root.transform().position().y, 2.0f, 1e-5f);
    EXPECT_NEAR(root.transform().eulerAngles().y, 90.0f, 1e-3f);
}

TEST_F(SceneTest, InstantiateCopiesSettingsAndRemapsReferencesInsideTheTree) {
    auto& original = *BuildTemplate(kTemplate).roots.front();
    auto* outside = &SceneObject::Create("Outside");
    // The template leaves this target unset. Pointing it outside the tree lets a single clone show
    // both cases, the remapped reference and the kept one.
    original.transform().Find("Bar")->gameObject().GetComponent<Spinner>()->target = outside;

    auto& copy = Instantiate(original);
    EXPECT_EQ(copy.name(), "Launch(Clone)");
    auto* spinner = copy.GetComponent<Spinner>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->label, "root");
    // The original has already counted its own Awake. The counter is not a registered field, so
    // the copy starts from 0 and reaches 1; a copied counter would reach 2.
    EXPECT_EQ(spinner->awakeCalls, 1);
    // Addresses are compared, since the original's Fill has the same name and a name check would
    // pass for it too.
    EXPECT_EQ(spinner->target.get(), &copy.transform().Find("Bar/Fill")->gameObject()) << "inside: remapped";
    EXPECT_EQ(spinner->partner.get(), copy.transform().Find("Bar")->gameObject().GetComponent<Spinner>());
    auto* barCopy = copy.transform().Find("Bar")->gameObject().GetComponent<Spinner>();
    EXPECT_EQ(barCopy->target.get(), outside) << "outside the tree: kept";
    EXPECT_FALSE(barCopy->enabled());
}

TEST_F(SceneTest, ABrokenTemplateFailsWithoutLeavingObjects) {
    auto before = engine().liveObjectCount();
    // The child is a number instead of an object. The fault lies below a valid root, so nothing
    // made for that root may remain either.
    auto built = BuildTemplate(json::parse(R"({"name": "X", "children": [42]})"));
    EXPECT_FALSE(built);
    // Gives any removal that waits for the end of a frame the chance to happen before counting.
    Step();
    EXPECT_EQ(engine().liveObjectCount(), before);
}

TEST_F(SceneTest, SingleLoadReplacesScenesButKeepsSurvivors) {
    auto& survivor = SceneObject::Create("Survivor");
    DontDestroyOnLoad(&survivor);
    Ref<SceneObject> doomed(&SceneObject::Create("Doomed"));
    std::vector<std::pair<std::string, LoadSceneMode>> loaded;
    // Added before the first load so that it records all three; the list it captures by reference
    // must outlive them.
    engine().scenes().sceneLoaded.Add(
        Delegate<Scene, LoadSceneMode>({}, [&](Scene scene, LoadSceneMode mode) { loaded.emplace_back(scene.name(), mode); }));

    engine().scenes().LoadScene(1);
    Step();
    EXPECT_FALSE(doomed);
    EXPECT_TRUE(survivor.IsAlive());
    EXPECT_NE(SceneObject::Find("MainRoot"), nullptr);
    EXPECT_EQ(engine().scenes().GetActiveScene().name(), "Main");
    EXPECT_EQ(engine().scenes().GetActiveScene().buildIndex(), 1);

    engine().scenes().LoadScene("Boot", LoadSceneMode::Additive);
    Step();
    EXPECT_NE(SceneObject::Find("MainRoot"), nullptr);
    EXPECT_NE(SceneObject::Find("BootRoot"), nullptr);
    // Main and Boot are counted; the survivor, though still alive, adds no scene to the number.
    EXPECT_EQ(engine().scenes().sceneCount(), 2);

    // Boot is already loaded additively, but a single load still replaces everything and is
    // reported as a load of its own.
    engine().scenes().LoadScene("Boot");
    Step();
    EXPECT_EQ(SceneObject::Find("MainRoot"), nullptr);
    EXPECT_TRUE(survivor.IsAlive());
    using Loaded = std::vector<std::pair<std::string, LoadSceneMode>>;
    EXPECT_EQ(loaded, (Loaded{{"Main", LoadSceneMode::Single}, {"Boot", LoadSceneMode::Additive}, {"Boot", LoadSceneMode::Single}}));
}

TEST_F(SceneTest, UnknownSceneFailsTheOperationAndKeepsTheCurrentScene) {
    // Loads a scene first, so that there is something the failed load could wrongly remove.
    engine().scenes().LoadScene("Main");
    Step();
    auto operation = engine().scenes().LoadScene("Nowhere");
    Step();
    // A failed operation also counts as done, so code waiting for completion does not wait
    // forever.
    EXPECT_TRUE(operation->isDone());
    EXPECT_TRUE(operation->failed());
    EXPECT_NE(SceneObject::Find("MainRoot"), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "Nowhere"));
    // An index outside the build list fails at once, without a frame in between.
    EXPECT_TRUE(engine().scenes().LoadScene(7)->failed());
}

class Manager : public Singleton<Manager> {
public:
    static constexpr const char* kObjectName = "Manager";
};

TEST_F(SceneTest, SingletonKeepsTheFirstInstanceAndSurvivesSceneChanges) {
    // Asking must not create the instance, so this check has to come before the first Instance
    // call.
    EXPECT_FALSE(Manager::IsInited());
    auto& first = Manager::Instance();
    EXPECT_TRUE(Manager::IsInited());
    EXPECT_EQ(first.gameObject().name(), "[Manager]");
    EXPECT_EQ(&Manager::Instance(), &first);

    auto& other = SceneObject::Create("Second");
    Ref<SceneObject> second(&other);
    // Added by hand to an ordinary object, so this instance bypasses Instance and meets the one
    // that already exists.
    other.AddComponent<Manager>();
    Step();
    EXPECT_FALSE(second) << "a second instance destroys its own object";
    EXPECT_EQ(&Manager::Instance(), &first);

    engine().scenes().LoadScene("Main");
    Step();
    EXPECT_EQ(&Manager::Instance(), &first);
    // Destroying the object clears the registered instance, so none is left for code that runs
    // later in the process.
    DestroyImmediate(&first.gameObject());
    EXPECT_FALSE(Manager::IsInited());
}

}  // namespace
}  // namespace vanta
