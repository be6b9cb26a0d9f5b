#pragma once
// Turns packed 4:2:2 video into opaque RGB on the GPU. The packed pixels are a rectangle
// texture of one texel per pixel pair, uploaded as BGRA over bytes in the order Cb Y0 Cr Y1
// (so b = Cb, g = Y0, r = Cr, a = Y1); they are read as BT.601 video range (Y 16...235, Cb and
// Cr 16...240) and written full width with alpha 1. The program lives in the share group and
// is made on first use; any context of the process may convert.

#include <GL/gl.h>

#include <mutex>

#include "platform/foundation/Object.h"

namespace gl {
class ShaderProgram;
}

class YCbCr422Converter {
public:
    // Renders the packed rectangle texture (width / 2 x height texels) into the rectangle
    // texture output (width x height), in the current context, leaving its GL state as it was
    // (the caller flushes).
    // False (with an "err:" line ending in caller) when the program cannot be made, the output
    // cannot be rendered into, or GL reports an error.
    bool convert(GLuint packed, GLuint output, int width, int height, const char* caller);
    // Drops the program (deleted through its context's trash).
    void release();

private:
    Ref<gl::ShaderProgram> program(const char* caller);

    std::mutex mutex_;
    Ref<gl::ShaderProgram> program_;
    bool failed_ = false;  // the program did not build: not tried again
};
