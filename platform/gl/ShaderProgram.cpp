/*
 * Compiles vertex and fragment sources, links them and wraps the program in a counted object tied
 * to the current engine context. The static compile and link steps can be used alone and return
 * raw GL names, with 0 for failure; create chains them and cleans up the shaders. Failures go to
 * the log, and to the caller's string when one is given.
 */
#include "platform/gl/ShaderProgram.h"

#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"

namespace gl {
namespace {

// GL's reported length counts the terminating null while written does not, so the final resize
// trims it: a 10 character message reports 11 and writes 10. With no log, written stays 0 and the
// result is empty.
std::string infoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    std::string text(size_t(length > 0 ? length : 0), '\0');
    GLsizei written = 0;
    if (length > 0) {
        if (isProgram) {
            glGetProgramInfoLog(object, length, &written, text.data());
        } else {
            glGetShaderInfoLog(object, length, &written, text.data());
        }
    }
    text.resize(size_t(written));
    return text;
}

// The caller's string is replaced, not appended to, and stays untouched when a build succeeds.
void report(const char* what, const std::string& text, std::string* log) {
    KXLog("err: %s failed: %s", what, text.c_str());
    if (log) *log = text;
}

bool haveContext(std::string* log) {
    if (Context::current()) return true;
    report("shader build", "no current engine context", log);
    return false;
}

}  // namespace

// The shader returned belongs to the caller, who must delete it.
GLuint ShaderProgram::compileShader(GLenum stage, std::string_view source, std::string* log) {
    if (!haveContext(log)) return 0;
    GLuint shader = glCreateShader(stage);
    if (shader == 0) {
        report("shader compile", "glCreateShader refused the stage", log);
        return 0;
    }
    const GLchar* text = source.data();
    // The length is passed explicitly because a string_view need not end in a null.
    const GLint length = GLint(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The message must be read before the shader is deleted.
        report("shader compile", infoLog(shader, false), log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint ShaderProgram::linkProgram(const std::vector<GLuint>& shaders, std::string* log) {
    if (!haveContext(log)) return 0;
    GLuint program = glCreateProgram();
    for (GLuint s : shaders) glAttachShader(program, s);
    glLinkProgram(program);
    // A linked program keeps its executable without the shaders. Detaching lets a later
    // glDeleteShader free them at once; still attached, they would linger until the program went.
    for (GLuint s : shaders) glDetachShader(program, s);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        report("program link", infoLog(program, true), log);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

Ref<ShaderProgram> ShaderProgram::create(std::string_view vertexSource, std::string_view fragmentSource,
                                         std::string* log) {
    GLuint vs = compileShader(GL_VERTEX_SHADER, vertexSource, log);
    if (!vs) return nullptr;
    GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragmentSource, log);
    if (!fs) {
        // The vertex shader is already compiled at this point and would leak without this.
        glDeleteShader(vs);
        return nullptr;
    }
    GLuint program = linkProgram({vs, fs}, log);
    // linkProgram has detached both shaders, so they can go whether or not the link succeeded.
    glDeleteShader(vs);
    glDeleteShader(fs);
    if (!program) return nullptr;
    auto result = makeObject<ShaderProgram>();
    result->program_ = program;
    result->owner_ = Context::current();
    return result;
}

void ShaderProgram::use() const { glUseProgram(program_); }

// GL answers -1 for a name that is not an active uniform, including one the linker removed as
// unused.
GLint ShaderProgram::uniformLocation(const char* name) const { return glGetUniformLocation(program_, name); }

GLint ShaderProgram::attribLocation(const char* name) const { return glGetAttribLocation(program_, name); }

void ShaderProgram::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The program goes back through the context recorded in create; the guard above and the zeroed
    // name keep it from being released twice.
    Context::releaseObject(owner_, ObjectKind::Program, program_);
    program_ = 0;
    Object::prepareToBeDeleted();
}

}  // namespace gl
