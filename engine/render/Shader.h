#pragma once
// Shader property names as numbers: PropertyToID gives each name one id for the life of the
// process (the same name always the same id, different names different ids), from any thread.
#include <string>
#include <string_view>

namespace vanta {

class Shader {
public:
    static int PropertyToID(std::string_view name);
    // The name an id was made from; empty for an id never handed out.
    static std::string PropertyName(int id);
};

}  // namespace vanta
