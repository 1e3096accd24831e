/*
 * Builds a GLSL program by compiling both stages and then linking them, and stops at the first
 * failure with the driver's log in the error text. The handles release the shaders on return, and
 * the program too if the link failed.
 */
#include "engine/render/gl/GlShaders.h"

#include <vector>

namespace vanta::gl {
namespace {

std::string InfoLog(GLuint object, bool program) {
    GLint length = 0;
    program ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating zero; at least one char is kept so that a length
    // of 0 yields an empty string.
    std::vector<char> text(static_cast<std::size_t>(std::max(length, 1)), '\0');
    program ? glGetProgramInfoLog(object, length, nullptr, text.data())
            : glGetShaderInfoLog(object, length, nullptr, text.data());
    return std::string(text.data());
}

// Writes error on failure only; on success its old text stays.
GlShader CompileStage(GLenum stage, const char* source, std::string& error) {
    GlShader shader(glCreateShader(stage));
    glShaderSource(shader.id(), 1, &source, nullptr);
    glCompileShader(shader.id());
    GLint ok = GL_FALSE;
    glGetShaderiv(shader.id(), GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        error = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + InfoLog(shader.id(), false);
        return GlShader();
    }
    return shader;
}

}  // namespace

GlProgram CompileProgram(const char* vertexSource, const char* fragmentSource, std::string& error) {
    GlShader vertex = CompileStage(GL_VERTEX_SHADER, vertexSource, error);
    if (!vertex) return GlProgram();
    GlShader fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!fragment) return GlProgram();
    GlProgram program(glCreateProgram());
    glAttachShader(program.id(), vertex.id());
    glAttachShader(program.id(), fragment.id());
    glLinkProgram(program.id());
    GLint ok = GL_FALSE;
    glGetProgramiv(program.id(), GL_LINK_STATUS, &ok);
    // Detached whatever the link result, since a deleted shader is not freed while it is still
    // attached to a program.
    glDetachShader(program.id(), vertex.id());
    glDetachShader(program.id(), fragment.id());
    if (ok != GL_TRUE) {
        error = "link: " + InfoLog(program.id(), true);
        return GlProgram();
    }
    return program;
}

}  // namespace vanta::gl
