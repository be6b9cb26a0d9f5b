#pragma once
// Turns packed 4:2:2 video into opaque RGB on the GPU. The packed pixels are a rectangle
// texture of one texel per pixel pair, uploaded as BGRA over bytes in the order Cb Y0 Cr Y1
// (so b = Cb, g = Y0, r = Cr, a = Y1); they are read as BT.601 video range (Y 16...235, Cb and
// Cr 16...240) and written full width with alpha 1. Any context of the process may convert:
// each has a program of its own, made on its first use and deleted in it (the driver keeps
// per-context state for a program, which a deletion through another context leaves dangling).

#include <GL/gl.h>

#include <mutex>
#include <vector>

#include "platform/foundation/Object.h"

namespace gl {
class Context;
class ShaderProgram;
}  // namespace gl

class YCbCr422Converter {
public:
    // Renders the packed rectangle texture (width / 2 x height texels) into the rectangle
    // texture output (width x height), in the current context, leaving its GL state as it was
    // (the caller flushes).
    // False (with an "err:" line ending in caller) when the program cannot be made, the output
    // cannot be rendered into, or GL reports an error.
    bool convert(GLuint packed, GLuint output, int width, int height, const char* caller);
    // Drops the programs (each deleted through its context's trash).
    void release();

private:
    Ref<gl::ShaderProgram> program(const char* caller);

    std::mutex mutex_;
    struct ContextProgram {
        bool inContext = false;  // false: made with no engine context current
        WeakRef<gl::Context> context;
        Ref<gl::ShaderProgram> program;
    };
    // One per context; those of contexts gone are dropped.
    std::vector<ContextProgram> programs_;
    bool failed_ = false;  // the program did not build: not tried again
};
