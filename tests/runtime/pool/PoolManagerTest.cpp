/*
 * Checks how the object pool creates, hands out, takes back and destroys copies of a prefab, and
 * when it switches idle ones off. Idle copies lie in one list per key, and a copy leaves its list
 * while it is in use. New copies stay active until a timer of 0.2 seconds runs out, so the tests
 * step 0.25 seconds to see its effect. The key is the prefab's name unless the caller gives
 * another.
 */
#include <gtest/gtest.h>

#include "engine/scene/SceneObject.h"
#include "runtime/pool/PoolManager.h"
#include "tests/support/EngineHarness.h"

namespace {

using vanta::SceneObject;
using vanta::Transform;

class PoolManagerTest : public vanta::test::EngineHarness {
protected:
    PoolManagerTest()
        : pool(SceneObject::Create("Pool").AddComponent<PoolManager>()), prefab(SceneObject::Create("Coin")) {}
    // Counts only idle copies, since those in use are not in the list. The key must exist, because
    // at() throws for an unknown one.
    int ActiveIdle(const std::string& key) {
        int active = 0;
        for (auto& t : pool.pool().at(key)) active += t->gameObject().activeSelf() ? 1 : 0;
        return active;
    }
    PoolManager& pool;
    SceneObject& prefab;
};

TEST_F(PoolManagerTest, FirstGetMakesFiveAndSwitchesTheIdleOffAfterAFifthOfASecond) {
    EXPECT_EQ(PoolManager::Instance.get(), &pool);
    Transform* coin = pool.Get(prefab);
    ASSERT_NE(coin, nullptr);
    EXPECT_TRUE(coin->gameObject().activeSelf());
    EXPECT_EQ(coin->gameObject().name(), "Coin");
    // Five copies are made for an empty key and one is handed out, which leaves four.
    EXPECT_EQ(pool.pool().at("Coin").size(), 4u);
    EXPECT_EQ(ActiveIdle("Coin"), 4) << "new copies stay on for 0.2 seconds";
    StepSeconds(0.25);
    EXPECT_EQ(ActiveIdle("Coin"), 0);
    EXPECT_TRUE(coin->gameObject().activeSelf()) << "the copy in use is no longer in the list";
    EXPECT_EQ(coin->parent(), &pool.transform());
}

TEST_F(PoolManagerTest, InitGrowsOnlyWhenTheListIsShort) {
    pool.Init(prefab, 3);
    EXPECT_EQ(pool.pool().at("Coin").size(), 3u);
    pool.Init(prefab, 3);
    EXPECT_EQ(pool.pool().at("Coin").size(), 3u);
    // A short list grows by the full amount asked for, not by the difference: 3 is less than 5, so
    // five more are added and the list holds 8.
    pool.Init(prefab, 5);
    EXPECT_EQ(pool.pool().at("Coin").size(), 8u);
}

TEST_F(PoolManagerTest, ReturningTwiceKeepsOneEntryAndRenamesToTheKey) {
    Transform* coin = pool.Get(prefab);
    StepSeconds(0.25);
    pool.BackToPool("Gem", coin);
    pool.BackToPool("Gem", coin);
    EXPECT_EQ(pool.pool().at("Gem").size(), 1u);
    EXPECT_EQ(coin->gameObject().name(), "Gem");
    EXPECT_FALSE(coin->gameObject().activeSelf());
    pool.BackToPool(coin);
    EXPECT_EQ(pool.pool().at("Gem").size(), 1u);
}

TEST_F(PoolManagerTest, ClearListDestroysOnlyIdleCopies) {
    Transform* inUse = pool.Get(prefab);
    // The Ref turns false once its object is destroyed, so it shows whether the copy in use
    // survived.
    vanta::Ref<Transform> kept(inUse);
    pool.ClearList("Coin");
    Step();
    EXPECT_TRUE(kept);
    EXPECT_EQ(pool.pool().count("Coin"), 0u);
    EXPECT_EQ(pool.transform().childCount(), 1) << "only the copy in use is left under the pool";
    pool.ClearList("Nothing");
    EXPECT_TRUE(log.Contains(vanta::LogType::Warning, "PoolManager不存在这个KEY Nothing"));
}

TEST_F(PoolManagerTest, AnEmptiedKeyAtSwitchOffTimeLogsTheError) {
    pool.Init(prefab, 2);
    pool.ClearList("Coin");
    // The switch-off timer started by Init is still running when ClearList removes its key, and it
    // logs the error when it fires.
    StepSeconds(0.25);
    EXPECT_TRUE(log.Contains(vanta::LogType::Error, "lastKey is null"));
}

TEST_F(PoolManagerTest, DestroyingThePoolClearsTheInstance) {
    pool.Init(prefab, 2);
    DestroyImmediate(&pool.gameObject());
    EXPECT_FALSE(PoolManager::Instance);
    // Waiting past the 0.2 seconds shows that the pending switch-off died with the pool.
    StepSeconds(0.25);
    EXPECT_FALSE(log.Contains(vanta::LogType::Error, "lastKey is null"));
}

}  // namespace
