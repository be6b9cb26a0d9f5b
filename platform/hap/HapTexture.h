#pragma once
// Hap planes to GL: the block-compressed bytes go to a GL_TEXTURE_2D as they are (S3TC, RGTC
// or BPTC internal formats); no pixel is decompressed on the CPU. Needs a current context.

#include <GL/gl.h>

#include <string>

#include "platform/gl/Texture.h"
#include "platform/hap/HapFrame.h"

namespace hap {

// The GL internal format of a plane; 0 for none.
GLenum glInternalFormat(TextureFormat format);

// A new texture holding the plane of a frame whose texture size is width x height (whole
// blocks). nullptr with a reason when the size is above GL_MAX_TEXTURE_SIZE, the data does not
// match the size, or GL refuses the format. YCoCg planes sample NEAREST (they are read 1:1 by
// the colour pass), the others LINEAR.
Ref<gl::Texture> uploadPlane(const DecodedPlane& plane, int width, int height, std::string* error = nullptr);

// Replaces the contents of a texture made by uploadPlane with another plane of the same
// format and size; false otherwise.
bool updatePlane(gl::Texture& texture, const DecodedPlane& plane, std::string* error = nullptr);

}  // namespace hap
