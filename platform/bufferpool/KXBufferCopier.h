#pragma once
// Copies buffers on the GPU, in a context of its own: texture to texture by framebuffer blit,
// CPU memory into textures and textures into CPU memory. Each copy takes the source's source
// rectangle; the destination keeps the source's flip.

#include "platform/bufferpool/GLScene.h"
#include "platform/bufferpool/KXBuffer.h"

class KXBufferCopier : public GLScene {
    friend struct ::ObjectFactory;

public:
    static Ref<KXBufferCopier> initWithSharedContext(const Ref<gl::Context>& sharedContext);

    // The process's global copier (nullptr until created).
    static Ref<KXBufferCopier> globalKXBufferCopier();
    // Makes the global copier sharing with the context (replacing any earlier one).
    static void createGlobalKXBufferCopierWithSharedContext(const Ref<gl::Context>& sharedContext);
    static void setGlobalKXBufferCopier(const Ref<KXBufferCopier>& copier);

    // A new buffer of the source's kind and its source rectangle's size with the same content,
    // from the source's pool (or the global pool). nullptr when it cannot be made or copied.
    Ref<KXBuffer> copyToNewBuffer(const Ref<KXBuffer>& source);
    // Copies the source rectangle into the destination's source rectangle, which must have the
    // same size. True only when pixels were copied.
    bool copyThisBuffer(const Ref<KXBuffer>& source, const Ref<KXBuffer>& destination);
    // The same, scaling to the destination's whole source rectangle whatever the two sizes.
    bool ignoreSizeCopyThisBuffer(const Ref<KXBuffer>& source, const Ref<KXBuffer>& destination);

    void prepareToBeDeleted() override;

protected:
    KXBufferCopier() = default;

private:
    bool copy(const Ref<KXBuffer>& source, const Ref<KXBuffer>& destination, bool ignoreSize, const char* caller);
    bool blit(const Ref<KXBuffer>& source, gfx::Rect from, const Ref<KXBuffer>& destination, gfx::Rect to);

    GLuint readFBO_ = 0, drawFBO_ = 0;  // in the copier's context
};
