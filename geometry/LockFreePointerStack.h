#pragma once
// A lock-free stack of pointers shared by the kit's pools. The pools keep their element types in
// templates; this one non-template stack keeps the lock-free implementation in one source file.
#include <cstddef>
#include <memory>

namespace Net3dBool::CommonTool::detail {

class LockFreePointerStack {
public:
    LockFreePointerStack();
    ~LockFreePointerStack();
    LockFreePointerStack(const LockFreePointerStack&) = delete;
    LockFreePointerStack& operator=(const LockFreePointerStack&) = delete;

    // Safe from any number of threads at once. Push may allocate a node the first time the stack
    // grows to a new depth; popped nodes are reused, so a warm stack allocates nothing.
    void Push(void* item);
    // nullptr when empty.
    void* Pop();

private:
    struct Nodes;
    std::unique_ptr<Nodes> nodes_;
};

}  // namespace Net3dBool::CommonTool::detail
