#include "geometry/LockFreePointerStack.h"

#include <boost/lockfree/stack.hpp>
#include <new>

namespace Net3dBool::CommonTool::detail {

struct LockFreePointerStack::Nodes {
    // Boost.Lockfree's stack: tagged pointers against ABA and a node free list that it reuses.
    boost::lockfree::stack<void*> stack{64};
};

LockFreePointerStack::LockFreePointerStack() : nodes_(std::make_unique<Nodes>()) {}
LockFreePointerStack::~LockFreePointerStack() = default;

void LockFreePointerStack::Push(void* item) {
    if (!nodes_->stack.push(item)) throw std::bad_alloc();
}

void* LockFreePointerStack::Pop() {
    void* item = nullptr;
    return nodes_->stack.pop(item) ? item : nullptr;
}

}  // namespace Net3dBool::CommonTool::detail
