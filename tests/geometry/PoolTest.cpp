/*
 * Exercises the two pools, for list cells and for objects, both in one thread and under
 * contention. The single-threaded tests follow particular cells or objects by address through
 * being taken, given back and taken again, so they depend on the exact order of calls. The
 * threaded tests have eight workers take and return items in a tight loop, count any sign of
 * sharing in atomics and compare the totals after joining. The construction counts then show
 * whether the pools really reuse what they own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "geometry/CollectionPool.h"
#include "geometry/ObjectPool.h"

namespace {

using Net3dBool::CommonTool::CollectionPool;
using Net3dBool::CommonTool::ObjectPool;
using Net3dBool::CommonTool::PoolMember;

// Each test uses its own element type, so every pool starts cold.
struct CellTag {
    int value = 0;
    bool operator==(const CellTag&) const = default;
};

// The address of the first cell is the evidence throughout, so the raw pointer is taken before the
// cell is given back.
TEST(CollectionPoolTest, ACellGoesBackOnceStartsEmptyAndKeepsItsCapacity) {
    using Pool = CollectionPool<CellTag>;
    auto first = Pool::ListCell::Create(100, CellTag{7});
    Pool::ListCell* cell = first.get();
    EXPECT_EQ(cell->Count(), 100u);
    EXPECT_TRUE(cell->active());
    const auto capacity = cell->Body().capacity();

    cell->Dispose();
    cell->Dispose();  // the second does nothing
    EXPECT_FALSE(cell->active());
    auto second = Pool::ListCell::Create(0, CellTag{});
    // Taken while the second lease is still held: had the repeated Dispose put the cell on the
    // pool twice, this call would return the same address.
    auto third = Pool::ListCell::Create(0, CellTag{});
    EXPECT_EQ(second.get(), cell) << "the disposed cell is reused";
    EXPECT_NE(third.get(), cell) << "it went back to the pool once, so only one user gets it";
    EXPECT_EQ(second->Count(), 0u) << "a reused cell starts empty";
    EXPECT_GE(second->Body().capacity(), capacity) << "and keeps its storage";

    // The first lease still refers to the cell it disposed early, which now belongs to the second
    // lease. Its end has to notice that the cell has changed hands.
    first = {};  // the first lease ending must not give back the second user's cell
    EXPECT_TRUE(second->active());
    EXPECT_EQ(Pool::ConstructedCount(), 2u);
}

// The steps build on each other: {5, 6, 7} becomes {4, 50, 6, 7, 8}, and after the two removals
// {6, 7, 8} is left for the copy and the bounds checks.
TEST(CollectionPoolTest, ACellBehavesAsAList) {
    auto lease = CollectionPool<int>::ListCell::Create(std::vector<int>{5, 6, 7});
    auto& cell = *lease;
    cell.Add(8);
    cell.Insert(0, 4);
    cell[1] = 50;
    EXPECT_EQ(cell.Body(), (std::vector<int>{4, 50, 6, 7, 8}));
    EXPECT_EQ(cell.IndexOf(7), 3);
    EXPECT_EQ(cell.IndexOf(99), -1);
    EXPECT_TRUE(cell.Contains(6));
    // The predicate takes the stored element first and the searched item second; 6 * 2 == 12 makes
    // it hold.
    EXPECT_TRUE(cell.Contains(12, [](int element, int item) { return element * 2 == item; }));
    EXPECT_TRUE(cell.Remove(50));
    EXPECT_FALSE(cell.Remove(50));
    cell.RemoveAt(0);
    int copied[5] = {};
    cell.CopyTo(copied, 1);
    EXPECT_EQ(copied[1] + copied[2] + copied[3], 6 + 7 + 8);
    const std::vector<int>& asList = cell;
    EXPECT_EQ(asList.size(), 3u);
    EXPECT_FALSE(cell.IsReadOnly());
    // Three elements from position 3 would need slots 3 to 5, but the array ends at 4.
    EXPECT_THROW(cell.CopyTo(copied, 3), std::out_of_range);
    EXPECT_THROW(cell.RemoveAt(3), std::out_of_range);
    EXPECT_THROW(cell.Insert(4, 1), std::out_of_range);
    EXPECT_EQ(cell.Count(), 3u) << "refused calls change nothing";
}

TEST(CollectionPoolTest, ThreadsNeverShareACellEvenWhenALeaseEndsAfterAnEarlyDispose) {
    struct ThreadTag {
        int thread = 0;
        bool operator==(const ThreadTag&) const = default;
    };
    using Pool = CollectionPool<ThreadTag>;
    // Workers add to this counter when a cell is not empty on arrival or does not hold exactly
    // their own two entries.
    std::atomic<int> shared{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100'000; ++i) {
                auto lease = Pool::ListCell::Create(0, ThreadTag{});
                if (lease->Count() != 0) ++shared;
                lease->Add(ThreadTag{t});
                lease->Add(ThreadTag{t});
                if (!((*lease)[0] == ThreadTag{t}) || lease->Count() != 2) ++shared;
                // Given back early; the lease's own end later must not give back a new user's cell.
                if (i % 2) lease->Dispose();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(shared.load(), 0);
    // A thread holds at most one lease at a time, so eight cells are enough for eight threads.
    EXPECT_LE(Pool::ConstructedCount(), 8u);
}

// Counts live objects and catches an object handed to two users at once.
struct Tracked : PoolMember {
    static inline std::atomic<int> alive{0};
    static inline std::atomic<int> disposals{0};
    Tracked() { ++alive; }
    ~Tracked() { --alive; }
    void Dispose() { ++disposals; }
    // True while a worker holds the object. The worker swaps in true and looks at the old value,
    // so finding true means someone else has it too.
    std::atomic<bool> owned{false};
};

Tracked* TakeTracked() {
    return ObjectPool<Tracked>::Create([](Tracked&) {}, [] { return std::make_unique<Tracked>(); });
}

TEST(ObjectPoolTest, ThreadsNeverShareAnObjectAndAWarmPoolConstructsNothing) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 100'000;
    std::atomic<int> doubleHandOuts{0};
    std::atomic<long> created{0};
    std::atomic<long> recycled{0};
    auto run = [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kRounds; ++i) {
                    Tracked* object = TakeTracked();
                    ++created;
                    if (object->owned.exchange(true)) ++doubleHandOuts;
                    // Must be cleared before Recycle: afterwards another thread may already have
                    // taken the object, and a late store would wipe out its mark.
                    object->owned.store(false);
                    ObjectPool<Tracked>::Recycle(object);
                    ++recycled;
                }
            });
        }
        for (auto& thread : threads) thread.join();
    };
    // Warm: one idle object per thread, so no thread ever finds the idle stack empty.
    std::vector<Tracked*> warm;
    // All eight are taken before one goes back; recycling inside this loop would hand out the same
    // object again and leave a single one idle.
    for (int t = 0; t < kThreads; ++t) warm.push_back(TakeTracked());
    for (Tracked* object : warm) ObjectPool<Tracked>::Recycle(object);
    const std::size_t warmCount = ObjectPool<Tracked>::OwnedCount();
    EXPECT_EQ(warmCount, static_cast<std::size_t>(kThreads));
    run();
    run();
    EXPECT_EQ(doubleHandOuts.load(), 0);
    EXPECT_EQ(created.load(), recycled.load());
    // Two runs of 8 threads with 100,000 rounds make 1,600,000 objects handed out.
    EXPECT_EQ(created.load(), 2L * kThreads * kRounds);
    EXPECT_EQ(ObjectPool<Tracked>::OwnedCount(), warmCount) << "a warm pool constructs nothing new";
    EXPECT_EQ(Tracked::alive.load(), static_cast<int>(warmCount));

    // Every idle object comes out exactly once.
    std::set<Tracked*> idle;
    // Draining the stack gives every idle object in turn, and a failed insert means one was stored
    // twice. They are recycled afterwards so the pool is left as it was found.
    Tracked* object = nullptr;
    while (ObjectPool<Tracked>::GetInstance(object)) EXPECT_TRUE(idle.insert(object).second);
    EXPECT_EQ(idle.size(), warmCount);
    for (Tracked* each : idle) ObjectPool<Tracked>::Recycle(each);
}

struct Kept : PoolMember {
    static inline std::atomic<int> alive{0};
    Kept() { ++alive; }
    ~Kept() { --alive; }
    void Dispose() { ++disposals; }
    // Counted per object, unlike the static total, and so is inits, which shows whether a given
    // object was set up again on reuse.
    int disposals = 0;
    int inits = 0;
};

TEST(ObjectPoolTest, RecycleAllAndClearLoseNothingAndFreeOnlyIdleObjects) {
    using Pool = ObjectPool<Kept>;
    auto make = [] { return std::make_unique<Kept>(); };
    auto init = [](Kept& kept) { ++kept.inits; };
    Kept* a = Pool::Create(init, make);
    Kept* b = Pool::Create(make);  // the one-argument form: owned by the pool as well
    Kept* c = Pool::Create(init, make);
    // One object is already idle when RecycleAll runs, so the test also covers that it is not
    // stacked or disposed a second time.
    Pool::Recycle(c);
    EXPECT_EQ(Kept::alive.load(), 3);

    Pool::RecycleAll();
    EXPECT_EQ(a->disposals + b->disposals + c->disposals, 3) << "every object is disposed";
    std::set<Kept*> idle;
    Kept* object = nullptr;
    while (Pool::GetInstance(object)) EXPECT_TRUE(idle.insert(object).second) << "each once on the idle stack";
    // The drain took all three objects, so they count as in use again from here on.
    EXPECT_EQ(idle, (std::set<Kept*>{a, b, c}));

    // a stays in use; b and c go idle and are freed.
    Pool::Recycle(b);
    Pool::Recycle(c);
    // The pointers b and c are dangling after this call; a survives because it is still handed
    // out.
    Pool::Clear();
    EXPECT_EQ(Kept::alive.load(), 1) << "idle objects are freed, not leaked";
    EXPECT_EQ(Pool::OwnedCount(), 1u);
    EXPECT_FALSE(Pool::GetInstance(object));

    Pool::Recycle(a);
    Kept* again = Pool::Create(init, make);
    EXPECT_EQ(again, a) << "the object that was in use comes back through Recycle";
    EXPECT_EQ(a->inits, 1) << "made by construct, re-initialised on reuse";

    // This one lives on the test's own stack, so the pool must not adopt it: it would later hand
    // out or free memory it does not own.
    Kept foreign;
    Pool::Recycle(&foreign);  // not made by the pool: ignored
    EXPECT_FALSE(Pool::GetInstance(object));
    Pool::Recycle(a);
    Pool::Recycle(a);  // a second recycle before anyone takes it again: ignored
    EXPECT_EQ(Pool::Create(init, make), a);
    // The stack is empty after the previous line took a, so a new object has to be constructed.
    EXPECT_NE(Pool::Create(init, make), a) << "recycled twice, handed out once";
}

}  // namespace
