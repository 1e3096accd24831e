#pragma once
// Recycled lists: one process-wide pool per element type keeps idle list cells, so the kit's
// short-lived lists are not reallocated once the pool is warm (a returned list keeps its capacity).
//
// The pool owns every cell it constructs and frees them when the process ends. A cell is handed out
// through a Lease, which gives it back when the lease ends; ListCell::Dispose gives it back earlier.
// Taking and returning cells is lock-free and safe from any thread; a cell itself belongs to one user.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <ranges>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "geometry/LockFreePointerStack.h"

namespace Net3dBool::CommonTool {

template <typename T>
class CollectionPool {
public:
    class Lease;

    class ListCell {
    public:
        // A cleared cell from the pool (or a new one), holding initLen copies of initValue.
        static Lease Create(std::size_t initLen, const T& initValue);
        static Lease Create(std::size_t initLen) { return Create(initLen, T{}); }
        // A cell holding the elements of source, in order.
        template <std::ranges::input_range Source>
        static Lease Create(const Source& source);
        static Lease Create(std::initializer_list<T> source) { return Create(std::span<const T>(source)); }

        // Gives the cell back: only while it is handed out, so a second Dispose does nothing.
        // The list is cleared and keeps its storage.
        void Dispose();
        bool active() const { return (state_.load(std::memory_order_relaxed) & 1) != 0; }

        T& operator[](std::size_t index) { return list_[index]; }
        const T& operator[](std::size_t index) const { return list_[index]; }
        std::size_t Count() const { return list_.size(); }
        bool IsReadOnly() const { return false; }
        void Add(const T& item) { list_.push_back(item); }
        void Clear() { list_.clear(); }
        bool Contains(const T& item) const { return std::find(list_.begin(), list_.end(), item) != list_.end(); }
        // True when comparer(element, item) holds for some element, scanning from index 0.
        template <typename Comparer>
        bool Contains(const T& item, Comparer&& comparer) const {
            return std::any_of(list_.begin(), list_.end(), [&](const T& element) { return comparer(element, item); });
        }
        // Copies every element into target from arrayIndex on; throws std::out_of_range when they do not fit.
        void CopyTo(std::span<T> target, std::size_t arrayIndex) const;
        // Index of the first equal element, or -1.
        int IndexOf(const T& item) const;
        // Throws std::out_of_range for an index past Count().
        void Insert(std::size_t index, const T& item);
        bool Remove(const T& item);
        // Throws std::out_of_range for an index at or past Count().
        void RemoveAt(std::size_t index);
        auto begin() { return list_.begin(); }
        auto end() { return list_.end(); }
        auto begin() const { return list_.begin(); }
        auto end() const { return list_.end(); }

        std::vector<T>& Body() { return list_; }
        const std::vector<T>& Body() const { return list_; }
        operator std::vector<T>&() { return list_; }
        operator const std::vector<T>&() const { return list_; }

    private:
        friend class CollectionPool;
        friend class Lease;
        ListCell() = default;
        // Gives the cell back if it is still in the given hand-out.
        void Return(std::uint64_t handOut);

        std::vector<T> list_;
        // Hand-out count shifted left by one, with the active flag in bit 0: one atomic word, so a
        // lease of an earlier hand-out can never give back a later user's cell.
        std::atomic<std::uint64_t> state_{0};
    };

    // Ownership of one hand-out of a cell; move-only.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)), handOut_(other.handOut_) {}
        Lease& operator=(Lease&& other) noexcept {
            if (this != &other) {
                Dispose();
                cell_ = std::exchange(other.cell_, nullptr);
                handOut_ = other.handOut_;
            }
            return *this;
        }
        ~Lease() { Dispose(); }

        ListCell* operator->() const { return cell_; }
        ListCell& operator*() const { return *cell_; }
        ListCell* get() const { return cell_; }
        explicit operator bool() const { return cell_ != nullptr; }
        // Gives the cell back now (unless it was already given back).
        void Dispose() {
            // After the pool's end at process exit the cells are gone with it.
            if (cell_ && alive_.load(std::memory_order_acquire)) cell_->Return(handOut_);
            cell_ = nullptr;
        }

    private:
        friend class ListCell;
        Lease(ListCell* cell, std::uint64_t handOut) : cell_(cell), handOut_(handOut) {}
        ListCell* cell_ = nullptr;
        std::uint64_t handOut_ = 0;
    };

    // Cells this pool has constructed so far (a warm pool constructs no more).
    static std::size_t ConstructedCount() { return Instance().constructed_.load(std::memory_order_relaxed); }

    CollectionPool(const CollectionPool&) = delete;
    CollectionPool& operator=(const CollectionPool&) = delete;

private:
    CollectionPool() { alive_.store(true, std::memory_order_release); }
    ~CollectionPool() {
        alive_.store(false, std::memory_order_release);
        while (void* cell = m_cells.Pop()) std::unique_ptr<ListCell>(static_cast<ListCell*>(cell));
    }
    static CollectionPool& Instance() {
        static CollectionPool m_instance;
        return m_instance;
    }
    ListCell* Take();

    detail::LockFreePointerStack lRecycled;  // idle cells
    detail::LockFreePointerStack m_cells;    // every cell constructed, owned here
    std::atomic<std::size_t> constructed_{0};
    // Trivially destructible, so leases still read it after the pool itself is gone.
    static inline std::atomic<bool> alive_{false};
};

template <typename T>
typename CollectionPool<T>::ListCell* CollectionPool<T>::Take() {
    auto* cell = static_cast<ListCell*>(lRecycled.Pop());
    if (!cell) {
        auto owned = std::unique_ptr<ListCell>(new ListCell());
        cell = owned.get();
        m_cells.Push(cell);
        owned.release();
        constructed_.fetch_add(1, std::memory_order_relaxed);
    }
    return cell;
}

template <typename T>
typename CollectionPool<T>::Lease CollectionPool<T>::ListCell::Create(std::size_t initLen, const T& initValue) {
    ListCell* cell = Instance().Take();
    // The cell is idle here and only this thread has it.
    const std::uint64_t handOut = (cell->state_.load(std::memory_order_relaxed) >> 1) + 1;
    cell->state_.store((handOut << 1) | 1, std::memory_order_release);
    Lease lease(cell, handOut);
    cell->list_.assign(initLen, initValue);
    return lease;
}

template <typename T>
template <std::ranges::input_range Source>
typename CollectionPool<T>::Lease CollectionPool<T>::ListCell::Create(const Source& source) {
    Lease lease = Create(0, T{});
    lease->list_.insert(lease->list_.end(), std::ranges::begin(source), std::ranges::end(source));
    return lease;
}

template <typename T>
void CollectionPool<T>::ListCell::Dispose() {
    const std::uint64_t state = state_.load(std::memory_order_acquire);
    if (state & 1) Return(state >> 1);
}

template <typename T>
void CollectionPool<T>::ListCell::Return(std::uint64_t handOut) {
    std::uint64_t expected = (handOut << 1) | 1;
    if (!state_.compare_exchange_strong(expected, handOut << 1, std::memory_order_acq_rel)) return;
    list_.clear();
    Instance().lRecycled.Push(this);
}

template <typename T>
void CollectionPool<T>::ListCell::CopyTo(std::span<T> target, std::size_t arrayIndex) const {
    if (arrayIndex > target.size() || target.size() - arrayIndex < list_.size())
        throw std::out_of_range("CopyTo: " + std::to_string(list_.size()) + " elements do not fit from index " +
                                std::to_string(arrayIndex) + " into " + std::to_string(target.size()));
    std::copy(list_.begin(), list_.end(), target.begin() + static_cast<std::ptrdiff_t>(arrayIndex));
}

template <typename T>
int CollectionPool<T>::ListCell::IndexOf(const T& item) const {
    auto found = std::find(list_.begin(), list_.end(), item);
    return found == list_.end() ? -1 : static_cast<int>(found - list_.begin());
}

template <typename T>
void CollectionPool<T>::ListCell::Insert(std::size_t index, const T& item) {
    if (index > list_.size())
        throw std::out_of_range("Insert index " + std::to_string(index) + " is past the count " +
                                std::to_string(list_.size()));
    list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(index), item);
}

template <typename T>
bool CollectionPool<T>::ListCell::Remove(const T& item) {
    auto found = std::find(list_.begin(), list_.end(), item);
    if (found == list_.end()) return false;
    list_.erase(found);
    return true;
}

template <typename T>
void CollectionPool<T>::ListCell::RemoveAt(std::size_t index) {
    if (index >= list_.size())
        throw std::out_of_range("RemoveAt index " + std::to_string(index) + " is not below the count " +
                                std::to_string(list_.size()));
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace Net3dBool::CommonTool
