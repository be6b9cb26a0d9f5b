#pragma once
// A linked GLSL program of the current context's share group. Failures carry the compiler's
// or linker's info log.

#include <GL/gl.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"

namespace gl {

class Context;

class ShaderProgram : public Object {
    friend struct ::ObjectFactory;

public:
    // Compiles both stages and links them. nullptr on failure: the info log goes to *log (when
    // given) and to an "err:" line.
    static Ref<ShaderProgram> create(std::string_view vertexSource, std::string_view fragmentSource,
                                     std::string* log = nullptr);
    // One stage; 0 on failure (info log as above).
    static GLuint compileShader(GLenum stage, std::string_view source, std::string* log = nullptr);
    // Links compiled stages (which stay the caller's); 0 on failure.
    static GLuint linkProgram(const std::vector<GLuint>& shaders, std::string* log = nullptr);

    GLuint program() const { return program_; }
    void use() const;
    GLint uniformLocation(const char* name) const;
    GLint attribLocation(const char* name) const;

    void prepareToBeDeleted() override;

protected:
    ShaderProgram() = default;

private:
    GLuint program_ = 0;
    WeakRef<Context> owner_;
};

}  // namespace gl
