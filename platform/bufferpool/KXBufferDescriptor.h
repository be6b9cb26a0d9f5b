#pragma once
// The record of what a buffer is: its kind, GL target and formats, where its CPU and GPU
// storage come from, and its texture name. Two buffers of equal descriptors and sizes are
// interchangeable, which is what the pool recycles by.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdint>

#include "platform/foundation/Geometry.h"

// What GL object the buffer is.
enum KXBufferType : uint32_t {
    KXBufferType_None = 0,  // no GL object: CPU memory only
    KXBufferType_RB = 1,    // renderbuffer (colour or depth, optionally multisampled)
    KXBufferType_FBO = 2,   // framebuffer object (belongs to the pool's own context)
    KXBufferType_Tex = 3,   // texture (GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE)
    KXBufferType_PBO = 4,   // pixel buffer object (target GL_PIXEL_PACK_BUFFER or GL_PIXEL_UNPACK_BUFFER)
    KXBufferType_VBO = 5,   // vertex buffer object
};

// Where the CPU memory comes from.
enum KXBufferCPUBackType : uint32_t {
    KXBufferCPUBack_None = 0,
    KXBufferCPUBack_Internal = 1,  // handed in at creation (or made by the pool) and released with the buffer
    KXBufferCPUBack_External = 2,  // the caller's memory, which must outlive the buffer
};

// Where the GL object comes from.
enum KXBufferGPUBackType : uint32_t {
    KXBufferGPUBack_None = 0,
    KXBufferGPUBack_Internal = 1,  // made by the pool, deleted or recycled by it
    KXBufferGPUBack_External = 2,  // made elsewhere; never deleted by the pool
};

// Tags of what the backing-release context holds (setBackingID).
enum KXBufferBackingID : int32_t {
    KXBufferBacking_None = 0,
    KXBufferBacking_Pool = 1,          // storage the pool made
    KXBufferBacking_Pixels = 2,        // malloc'd pixels, freed by KXBuffer_ReleasePixelsCallback
    KXBufferBacking_BitmapRep = 3,     // a bitmap held as the context object
    KXBufferBacking_CVTexture = 4,     // a texture made by a texture cache, held as the context object
    KXBufferBacking_SurfaceID = 5,     // a registered surface found by its ID
    KXBufferBacking_SurfaceRef = 6,    // a surface handed in directly
    KXBufferBacking_TexRange = 7,      // texture over the caller's memory
    KXBufferBacking_SharedFrame = 100  // an image of the frame-sharing client, held as the context object
};

struct KXBufferDescriptor {
    KXBufferType type = KXBufferType_None;
    GLenum target = 0;
    GLenum internalFormat = 0;
    GLenum pixelFormat = 0;
    GLenum pixelType = 0;
    KXBufferCPUBackType cpuBackingType = KXBufferCPUBack_None;
    KXBufferGPUBackType gpuBackingType = KXBufferGPUBack_None;
    GLuint texName = 0;
    bool texRangeFlag = false;  // texture over client memory (uploaded from it by the pool)
    bool texClientStorageFlag = false;
    int32_t msAmount = 0;         // sample count of multisampled renderbuffers
    uint32_t localSurfaceID = 0;  // surface-backed: the surface's ID (non-zero asks the pool for one)

    // The descriptors the pool makes buffers of; pixels are 8-bit BGRA unless given.
    // A texture the pool makes and recycles.
    static KXBufferDescriptor texture(GLenum target, GLenum internalFormat = GL_RGBA8, GLenum pixelFormat = GL_BGRA,
                                      GLenum pixelType = GL_UNSIGNED_INT_8_8_8_8_REV);
    // A texture made elsewhere, wrapped by name and never deleted by the pool.
    static KXBufferDescriptor externalTexture(GLenum target, GLuint name);
    // A texture the pool makes over the caller's memory, which it uploads from.
    static KXBufferDescriptor texRange(GLenum target, GLenum internalFormat, GLenum pixelFormat, GLenum pixelType);
    // A renderbuffer the pool makes (samples 0: not multisampled).
    static KXBufferDescriptor renderbuffer(GLenum internalFormat, GLenum pixelFormat, GLenum pixelType,
                                           int32_t samples);
    // A 24-bit depth renderbuffer.
    static KXBufferDescriptor depthRenderbuffer(int32_t samples);

    bool operator==(const KXBufferDescriptor&) const = default;
    // Whether a free buffer of descriptor `free` can serve a request for this one: every field
    // equal except the texture name the pool fills in, and surface IDs compared only as "has one".
    bool matchesForReuse(const KXBufferDescriptor& free) const;
};

// Bytes of CPU memory a buffer of this descriptor needs at the given pixel size (compressed
// formats by whole 4x4 blocks); 0 for formats this layer does not know or a non-positive size.
size_t KXBufferDescriptorCalculateCPUBackingForSize(const KXBufferDescriptor* desc, gfx::Size size);
// Bytes per row for uncompressed formats; 0 otherwise.
size_t KXBufferDescriptorCalculateBytesPerRow(const KXBufferDescriptor* desc, double width);
bool KXBufferDescriptorIsCompressed(const KXBufferDescriptor* desc);

// Backing-release callbacks, run once when the buffer's storage is finally freed.
using KXBufferBackingReleaseCallback = void (*)(void* context);
// free()s the context.
void KXBuffer_ReleasePixelsCallback(void* context);
// Does nothing: the bitmap is held as the context object and goes with it.
void KXBuffer_ReleaseBitmapRep(void* context);
