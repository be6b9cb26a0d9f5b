#pragma once
// Clears the GL error flags of the current context before a checked sequence of calls.

#include <GL/gl.h>

inline void drainGLErrors() {
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {}
}
