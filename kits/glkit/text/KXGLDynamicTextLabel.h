#pragma once
// The text-label pool: one buffer pool shared by the glyph atlases, atlas labels and static
// labels. Its context shares with every context that draws text. Empty until stored.

#include "platform/foundation/Object.h"

namespace gl {
class Context;
}
class KXBufferPool;

// The exported text-label pool (nullptr until one is stored).
Ref<KXBufferPool> textLabelBufferPool();
void setTextLabelBufferPool(const Ref<KXBufferPool>& pool);

class KXGLDynamicTextLabel {
public:
    // Replaces the text-label pool by a new 1 x 1 kit pool sharing with the context and using its
    // the process-wide virtual screen; nothing for no context.
    static void createBufferPoolWithSharedContext(const Ref<gl::Context>& context);
};
