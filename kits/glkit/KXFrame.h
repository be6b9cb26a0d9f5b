#pragma once
// The record a frame travels in from a layer's source through its effects to the compositors:
// the colour image, the framebuffer it was rendered with and the depth buffer of that render.
// Each effect replaces img. Not locked: a frame belongs to one render pass at a time.

#include "platform/bufferpool/KXBuffer.h"

class KXFrame : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<KXFrame> make() { return makeObject<KXFrame>(); }

    const Ref<KXBuffer>& img() const { return img_; }
    void setImg(const Ref<KXBuffer>& buffer) { replace(img_, buffer); }
    const Ref<KXBuffer>& fbo() const { return fbo_; }
    void setFbo(const Ref<KXBuffer>& buffer) { replace(fbo_, buffer); }
    const Ref<KXBuffer>& depth() const { return depth_; }
    void setDepth(const Ref<KXBuffer>& buffer) { replace(depth_, buffer); }

protected:
    KXFrame() = default;

private:
    static void replace(Ref<KXBuffer>& slot, const Ref<KXBuffer>& buffer) {
        if (slot != buffer) slot = buffer;
    }

    Ref<KXBuffer> img_;
    Ref<KXBuffer> fbo_;
    Ref<KXBuffer> depth_;
};
