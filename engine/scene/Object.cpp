/*
 * Numbers objects from 1 upward across threads and flags each one dead on destruction.
 */
#include "engine/scene/Object.h"

#include <atomic>

namespace vanta {
namespace {
std::atomic<std::uint64_t> nextInstanceId{1};
}

Object::Object() : instanceId_(nextInstanceId++) {}
Object::~Object() { lifetime_->alive = false; }

}  // namespace vanta
