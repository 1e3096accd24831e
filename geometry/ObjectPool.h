#pragma once
// Recycled objects: one process-wide pool per type keeps idle objects for reuse.
//
// The pool owns every object it constructs (through either Create) and frees it in Clear or at the
// end of the process; users hold plain pointers between Create and Recycle. Each object carries its
// pool state (PoolMember), so a second Recycle before the object is handed out again, or a Recycle
// of an object the pool never made, puts nothing on the idle stack. (A Recycle through a stale
// pointer after the object went to a new user cannot be told from the new user's own; the list
// pool's leases count hand-outs and are safe even then.) Create, GetInstance and Recycle are
// lock-free and safe from any thread; RecycleAll and Clear are maintenance calls for a moment when
// no other thread uses the pool.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "geometry/LockFreePointerStack.h"

namespace Net3dBool::CommonTool {

template <typename T>
class ObjectPool;

// Base of every type an ObjectPool keeps. A copy is a new object that no pool has made.
class PoolMember {
protected:
    PoolMember() = default;
    PoolMember(const PoolMember&) {}
    PoolMember& operator=(const PoolMember&) { return *this; }
    ~PoolMember() = default;

private:
    template <typename T>
    friend class ObjectPool;
    enum class State : std::uint8_t { NotPooled, InUse, Idle, Claimed };
    std::atomic<State> poolState_{State::NotPooled};
};

template <typename T>
class ObjectPool {
    static_assert(std::is_base_of_v<PoolMember, T>, "pooled types derive from PoolMember");

public:
    // Pops an idle object; false (and cell untouched) when there is none.
    static bool GetInstance(T*& cell);
    // An idle object as it is, else construct() (returning std::unique_ptr<T>), which the pool keeps.
    template <typename Construct>
    static T* Create(Construct&& construct);
    // An idle object after initFromPool(object) re-initialises it, else construct().
    template <typename InitFromPool, typename Construct>
    static T* Create(InitFromPool&& initFromPool, Construct&& construct);
    // Puts an object in use back on the idle stack; anything else is ignored.
    static void Recycle(T* cell);
    // Disposes every object the pool made and leaves each on the idle stack exactly once.
    static void RecycleAll();
    // Disposes and frees every idle object. Objects still in use stay with their users (freeing
    // them would leave those users with dangling pointers) and come back through Recycle.
    static void Clear();
    // False before the pool's first use and after its end at process exit.
    static bool Alive() { return alive_.load(std::memory_order_acquire); }
    // Objects the pool owns right now.
    static std::size_t OwnedCount() { return Instance().owned_.load(std::memory_order_relaxed); }

    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

private:
    using State = PoolMember::State;
    ObjectPool() { alive_.store(true, std::memory_order_release); }
    ~ObjectPool() {
        alive_.store(false, std::memory_order_release);
        while (void* object = m_created.Pop()) std::unique_ptr<T>(static_cast<T*>(object));
    }
    static ObjectPool& Instance() {
        static ObjectPool pool;
        return pool;
    }
    static bool TakeIdle(T*& object);
    template <typename Construct>
    static T* Adopt(Construct&& construct);
    static std::vector<T*> TakeAllRecords();

    detail::LockFreePointerStack m_recycled;  // idle objects
    detail::LockFreePointerStack m_created;   // every object constructed, owned here
    std::atomic<std::size_t> owned_{0};
    // Trivially destructible, so objects still read it after the pool itself is gone.
    static inline std::atomic<bool> alive_{false};
};

template <typename T>
bool ObjectPool<T>::TakeIdle(T*& object) {
    auto* idle = static_cast<T*>(Instance().m_recycled.Pop());
    if (!idle) return false;
    static_cast<PoolMember*>(idle)->poolState_.store(State::InUse, std::memory_order_release);
    object = idle;
    return true;
}

template <typename T>
template <typename Construct>
T* ObjectPool<T>::Adopt(Construct&& construct) {
    std::unique_ptr<T> owned = construct();
    T* object = owned.get();
    static_cast<PoolMember*>(object)->poolState_.store(State::InUse, std::memory_order_release);
    Instance().m_created.Push(object);
    owned.release();
    Instance().owned_.fetch_add(1, std::memory_order_relaxed);
    return object;
}

template <typename T>
bool ObjectPool<T>::GetInstance(T*& cell) {
    return TakeIdle(cell);
}

template <typename T>
template <typename Construct>
T* ObjectPool<T>::Create(Construct&& construct) {
    T* object = nullptr;
    if (TakeIdle(object)) return object;
    return Adopt(construct);
}

template <typename T>
template <typename InitFromPool, typename Construct>
T* ObjectPool<T>::Create(InitFromPool&& initFromPool, Construct&& construct) {
    T* object = nullptr;
    if (!TakeIdle(object)) return Adopt(construct);
    try {
        initFromPool(*object);
    } catch (...) {
        Recycle(object);
        throw;
    }
    return object;
}

template <typename T>
void ObjectPool<T>::Recycle(T* cell) {
    if (!cell || !alive_.load(std::memory_order_acquire)) return;
    auto expected = State::InUse;
    if (!static_cast<PoolMember*>(cell)->poolState_.compare_exchange_strong(expected, State::Idle,
                                                                            std::memory_order_acq_rel))
        return;
    Instance().m_recycled.Push(cell);
}

template <typename T>
std::vector<T*> ObjectPool<T>::TakeAllRecords() {
    std::vector<T*> records;
    while (void* object = Instance().m_created.Pop()) records.push_back(static_cast<T*>(object));
    return records;
}

template <typename T>
void ObjectPool<T>::RecycleAll() {
    auto& pool = Instance();
    while (void* idle = pool.m_recycled.Pop())
        static_cast<PoolMember*>(static_cast<T*>(idle))->poolState_.store(State::Claimed, std::memory_order_release);
    const std::vector<T*> records = TakeAllRecords();
    for (T* object : records) pool.m_created.Push(object);
    for (T* object : records) {
        object->Dispose();  // may recycle an object in use itself
        auto& state = static_cast<PoolMember*>(object)->poolState_;
        auto expected = State::Claimed;
        if (state.compare_exchange_strong(expected, State::Idle, std::memory_order_acq_rel))
            pool.m_recycled.Push(object);
        else
            Recycle(object);
    }
}

template <typename T>
void ObjectPool<T>::Clear() {
    auto& pool = Instance();
    while (void* idle = pool.m_recycled.Pop())
        static_cast<PoolMember*>(static_cast<T*>(idle))->poolState_.store(State::Claimed, std::memory_order_release);
    for (T* object : TakeAllRecords()) {
        if (static_cast<PoolMember*>(object)->poolState_.load(std::memory_order_acquire) != State::Claimed) {
            pool.m_created.Push(object);
            continue;
        }
        object->Dispose();
        std::unique_ptr<T> freed(object);
        pool.owned_.fetch_sub(1, std::memory_order_relaxed);
    }
}

}  // namespace Net3dBool::CommonTool
