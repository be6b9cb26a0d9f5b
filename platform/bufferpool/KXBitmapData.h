#pragma once
// A bitmap as the pool reads it: 8-bit four-channel pixels in rows, and the object that owns
// the memory (kept alive by buffers that wrap it). Images of the window system and decoded
// files hand themselves over in this form.

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>

#include "platform/foundation/Object.h"

struct KXBitmapData {
    int width = 0;
    int height = 0;
    size_t bytesPerRow = 0;        // 0: width * 4
    GLenum pixelFormat = GL_RGBA;  // GL_RGBA or GL_BGRA, one byte per channel
    bool topRowFirst = true;       // rows from the top (the usual image-file order)
    const uint8_t* pixels = nullptr;
    Ref<Object> owner;  // keeps `pixels` valid while held

    size_t rowBytes() const { return bytesPerRow ? bytesPerRow : size_t(width) * 4; }
    bool valid() const {
        return width > 0 && height > 0 && pixels && rowBytes() >= size_t(width) * 4 &&
               (pixelFormat == GL_RGBA || pixelFormat == GL_BGRA);
    }
};
