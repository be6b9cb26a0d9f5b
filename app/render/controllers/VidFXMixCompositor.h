#pragma once
// The wet/dry mix of one video effect on the layers' compositor: two inputs, the wet image on
// top with the effect's composition mode and the dry one under it, drawn at the mix size on the
// global buffer pool's context, by a GL blend pair or, through the compositor's image-filter
// path, an image-filter composition or a GLSL mode. One per effect, used on the render thread.

#include "app/effects/core/VidFXCompositor.h"
#include "app/render/compositing/Compositee.h"
#include "app/render/compositing/Compositor.h"

class VidFXMixCompositor : public VidFXCompositor {
    friend struct ::ObjectFactory;

public:
    static Ref<VidFXMixCompositor> make();
    // Makes every effect's mixer from now on.
    static void installAsEffectMixer();

    Ref<KXFrame> allocAndRenderMix(const VidFXMix& mix) override;
    void prepareToBeDeleted() override;

protected:
    VidFXMixCompositor();

private:
    Ref<Compositor> compositor_;
    Ref<Compositee> top_;
    Ref<Compositee> bottom_;
    Ref<MutLockArray<Compositee>> inputs_;
};
