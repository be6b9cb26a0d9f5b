/*
 * Builds the descriptors that say what a buffer is and works out how much CPU memory one needs.
 * The factory functions all start from poolMade and then change only the fields that set their
 * kind apart, so defaults are kept in one place. The size functions share two format tables: one
 * gives block sizes of compressed formats, the other pixel sizes of the rest, and 0 from them
 * means "not known" and travels up to the caller.
 */
#include "platform/bufferpool/KXBufferDescriptor.h"

#include <cmath>
#include <cstdlib>

namespace {

// Bytes of one 4x4 block, or 0 for uncompressed formats.
size_t blockBytes(GLenum internalFormat) {
    // A format missing from this list counts as uncompressed everywhere, so a new compressed
    // format has to be added here before it is sized or uploaded by blocks.
    switch (internalFormat) {
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
        case GL_COMPRESSED_RED_RGTC1:
        case GL_COMPRESSED_SIGNED_RED_RGTC1: return 8;
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        case GL_COMPRESSED_RG_RGTC2:
        case GL_COMPRESSED_SIGNED_RG_RGTC2:
        case GL_COMPRESSED_RGBA_BPTC_UNORM: return 16;
        default: return 0;
    }
}

size_t bytesPerPixel(GLenum format, GLenum type) {
    // Packed types hold a whole pixel in one value, so they settle the size without looking at the
    // format. The other types describe one channel and are multiplied by the channel count:
    // GL_RGBA with GL_HALF_FLOAT is 4 * 2 = 8 bytes.
    switch (type) {
        case GL_UNSIGNED_INT_8_8_8_8:
        case GL_UNSIGNED_INT_8_8_8_8_REV:
        case GL_UNSIGNED_INT_2_10_10_10_REV:
        case GL_UNSIGNED_INT_24_8: return 4;
        case GL_UNSIGNED_SHORT_5_6_5:
        case GL_UNSIGNED_SHORT_4_4_4_4_REV:
        case GL_UNSIGNED_SHORT_1_5_5_5_REV:
        case GL_UNSIGNED_SHORT_8_8_APPLE:
        case GL_UNSIGNED_SHORT_8_8_REV_APPLE: return 2;
        default: break;
    }
    size_t channels = 0;
    switch (format) {
        case GL_RED:
        case GL_ALPHA:
        case GL_LUMINANCE:
        case GL_DEPTH_COMPONENT: channels = 1; break;
        case GL_RG:
        case GL_LUMINANCE_ALPHA: channels = 2; break;
        case GL_RGB:
        case GL_BGR: channels = 3; break;
        case GL_RGBA:
        case GL_BGRA: channels = 4; break;
        default: return 0;
    }
    switch (type) {
        case GL_UNSIGNED_BYTE:
        case GL_BYTE: return channels;
        case GL_UNSIGNED_SHORT:
        case GL_SHORT:
        case GL_HALF_FLOAT: return channels * 2;
        case GL_UNSIGNED_INT:
        case GL_INT:
        case GL_FLOAT: return channels * 4;
        default: return 0;
    }
}

// The test comes before the rounding, so 0.7 gives 0 and not 1, while 1.5 gives 2. A NaN fails the
// comparison and also gives 0.
size_t wholePixels(double side) { return side >= 1 ? size_t(std::llround(side)) : 0; }

// A GL object the pool makes, of the given formats.
KXBufferDescriptor poolMade(KXBufferType type, GLenum target, GLenum internalFormat, GLenum pixelFormat,
                            GLenum pixelType) {
    KXBufferDescriptor d;
    d.type = type;
    d.target = target;
    d.internalFormat = internalFormat;
    d.pixelFormat = pixelFormat;
    d.pixelType = pixelType;
    d.gpuBackingType = KXBufferGPUBack_Internal;
    return d;
}

}  // namespace

KXBufferDescriptor KXBufferDescriptor::texture(GLenum target, GLenum internalFormat, GLenum pixelFormat,
                                               GLenum pixelType) {
    return poolMade(KXBufferType_Tex, target, internalFormat, pixelFormat, pixelType);
}

KXBufferDescriptor KXBufferDescriptor::externalTexture(GLenum target, GLuint name) {
    // The format fields keep texture()'s BGRA defaults; a caller that knows the real internal
    // format overwrites it afterwards.
    KXBufferDescriptor d = texture(target);
    d.gpuBackingType = KXBufferGPUBack_External;
    d.texName = name;
    return d;
}

KXBufferDescriptor KXBufferDescriptor::texRange(GLenum target, GLenum internalFormat, GLenum pixelFormat,
                                                GLenum pixelType) {
    // The memory is the caller's but the GL texture is still the pool's own, so the two backing
    // types differ here.
    KXBufferDescriptor d = texture(target, internalFormat, pixelFormat, pixelType);
    d.cpuBackingType = KXBufferCPUBack_External;
    d.texRangeFlag = true;
    d.texClientStorageFlag = true;
    return d;
}

KXBufferDescriptor KXBufferDescriptor::renderbuffer(GLenum internalFormat, GLenum pixelFormat, GLenum pixelType,
                                                    int32_t samples) {
    KXBufferDescriptor d = poolMade(KXBufferType_RB, GL_RENDERBUFFER, internalFormat, pixelFormat, pixelType);
    d.msAmount = samples;
    return d;
}

KXBufferDescriptor KXBufferDescriptor::depthRenderbuffer(int32_t samples) {
    return renderbuffer(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, samples);
}

bool KXBufferDescriptor::matchesForReuse(const KXBufferDescriptor& free) const {
    // A surface request carries a placeholder ID, so a request with ID 1 matches a free buffer
    // whose surface has ID 57.
    return type == free.type && target == free.target && internalFormat == free.internalFormat &&
           pixelFormat == free.pixelFormat && pixelType == free.pixelType && cpuBackingType == free.cpuBackingType &&
           gpuBackingType == free.gpuBackingType && texRangeFlag == free.texRangeFlag &&
           texClientStorageFlag == free.texClientStorageFlag && msAmount == free.msAmount &&
           (localSurfaceID != 0) == (free.localSurfaceID != 0);
}

bool KXBufferDescriptorIsCompressed(const KXBufferDescriptor* desc) {
    return desc && blockBytes(desc->internalFormat) != 0;
}

size_t KXBufferDescriptorCalculateBytesPerRow(const KXBufferDescriptor* desc, double width) {
    // Rows are counted without padding. Calling this with width 1 is how the pool gets the bytes
    // of a single pixel.
    if (!desc || KXBufferDescriptorIsCompressed(desc)) return 0;
    return wholePixels(width) * bytesPerPixel(desc->pixelFormat, desc->pixelType);
}

size_t KXBufferDescriptorCalculateCPUBackingForSize(const KXBufferDescriptor* desc, gfx::Size size) {
    if (!desc) return 0;
    const size_t w = wholePixels(size.width), h = wholePixels(size.height);
    if (w == 0 || h == 0) return 0;
    // Partial blocks count as whole ones: 5x5 pixels of DXT1 take 2 * 2 blocks of 8 bytes, 32 in
    // all.
    if (size_t block = blockBytes(desc->internalFormat)) return ((w + 3) / 4) * ((h + 3) / 4) * block;
    return KXBufferDescriptorCalculateBytesPerRow(desc, size.width) * h;
}

// The context must come from malloc or calloc; null is accepted, as free() ignores it.
void KXBuffer_ReleasePixelsCallback(void* context) { std::free(context); }

void KXBuffer_ReleaseBitmapRep(void*) {}
