#pragma once
// Reads pool buffers back into main memory. A texture goes through a pipeline: a swizzle node
// resizes (to maxOutputSize, aspect kept) and flips it into a new texture, whose pixels are
// fetched into a CPU buffer; the next step turns that buffer into a bitmap. So each stream step
// answers the picture of the texture queued one step earlier, and a single read-back runs two
// steps. Steps of one node never overlap; any thread may call it.

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "kits/glkit/SwizzleNode.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Geometry.h"

// Eight-bit RGBA, not premultiplied, rows from the top of the picture.
struct ReadbackBitmap {
    int width = 0, height = 0;
    size_t bytesPerRow = 0;
    std::vector<uint8_t> pixels;
};

class GLtoCPUNode : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<GLtoCPUNode> make();
    // Two independent shared nodes for thumbnails, both capped at 256 x 256.
    static Ref<GLtoCPUNode> iconMakerNode();
    static Ref<GLtoCPUNode> highPriorityIconMakerNode();

    // The picture of one texture or CPU buffer; nullopt for other kinds, when deleted, or when
    // nothing could be read.
    std::optional<ReadbackBitmap> allocBitmapRepForTexBuffer(const Ref<KXBuffer>& buffer);
    // Queues a texture for the next step, replacing a queued one (nullptr clears).
    void setNextTexBufferForStream(const Ref<KXBuffer>& buffer);
    std::optional<ReadbackBitmap> allocAndGetBitmapRepForStream();

    // A width or height that is not positive means no cap.
    gfx::Size maxOutputSize() const;
    void setMaxOutputSize(gfx::Size size);

    const Ref<SwizzleNode>& swizzleNode() const { return swizzleNode_; }
    void prepareToBeDeleted() override;

protected:
    GLtoCPUNode();

private:
    // The read-back size of a source size under the cap; {0, 0} when there is nothing to read.
    gfx::Size outputSizeFor(gfx::Size source) const;

    std::recursive_mutex monitor_;
    std::recursive_mutex bufferLock_;
    Ref<KXBuffer> texGoingToPixBuffer_;
    Ref<KXBuffer> pixBufferGoingToBitmap_;
    Ref<SwizzleNode> swizzleNode_;
    mutable std::mutex sizeLock_;
    gfx::Size maxOutputSize_{-1, -1};
};
