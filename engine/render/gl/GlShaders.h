#pragma once
// Private to engine/render/gl: compiling and linking GLSL programs, with the driver's log as the
// error text.
#include <string>

#include "engine/render/gl/GlObjects.h"

namespace vanta::gl {

// An empty program, with the reason in `error`, when a stage does not compile or the link fails.
GlProgram CompileProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

}  // namespace vanta::gl
