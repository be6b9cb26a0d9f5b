#pragma once
// Streams GPU images to CPU memory without stalling the GL pipeline: each pushed texture is
// read into a pixel-buffer object of a ring of `depth` and handed back as a CPU buffer `depth`
// pushes later, when the transfer has long finished. Render thread; its own GL context shares
// with the pushed buffers' context.

#include <GL/gl.h>

#include <mutex>
#include <vector>

#include "platform/bufferpool/KXBuffer.h"
#include "platform/gl/Context.h"

class PBOGLCPUStreamer : public Object {
    friend struct ::ObjectFactory;

public:
    // depth >= 1.
    static Ref<PBOGLCPUStreamer> initWithDepth(int depth);

    // Starts reading the buffer's source rectangle into the next slot of the ring.
    void setNextTexBufferForStream(const Ref<KXBuffer>& buffer);
    // The image pushed `depth` pushes before the latest one, as a new RGBA CPU buffer (rows
    // from the bottom) owned by the caller; nullptr while fewer were pushed.
    Ref<KXBuffer> copyAndGetCPUBufferForStream();
    int depth() const { return depth_; }

    void prepareToBeDeleted() override;

protected:
    explicit PBOGLCPUStreamer(int depth) : depth_(depth) {}

private:
    struct Slot {
        GLuint pbo = 0;
        GLsync fence = nullptr;
        gfx::Size size;  // the texture's
        gfx::Rect src;   // the part that holds the image
        bool filled = false;
    };
    bool setUp(const Ref<KXBuffer>& buffer);
    void releaseSlots();

    const int depth_;
    std::mutex lock_;
    Ref<gl::Context> context_;
    std::vector<Slot> slots_;  // depth_ + 1 entries
    size_t next_ = 0;          // the slot the next push fills
    long pushes_ = 0;
};
