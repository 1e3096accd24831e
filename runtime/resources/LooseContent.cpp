/*
 * Keeps the one current package in a function-local static, empty until SetLooseContent; a null
 * argument clears it again.
 */
#include "runtime/resources/LooseContent.h"

namespace LuaFramework {

namespace {
std::shared_ptr<LooseContent>& Current() {
    static std::shared_ptr<LooseContent> content;
    return content;
}
}  // namespace

void SetLooseContent(std::shared_ptr<LooseContent> content) { Current() = std::move(content); }

LooseContent* CurrentLooseContent() { return Current().get(); }

}  // namespace LuaFramework
