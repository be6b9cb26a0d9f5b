#pragma once
// "VRAM Delay": hands every frame's image to a GPU-to-CPU streamer and lets go of what comes
// back; the frame itself passes unchanged. It keeps the images of the last frames alive in
// video memory, which evens out the pipeline of sources that reuse their textures.

#include "app/effects/builtin/PBOGLCPUStreamer.h"
#include "app/effects/core/VidFXObject.h"

class VRAMDelay : public VidFXObject {
    friend struct ::ObjectFactory;

public:
    static constexpr int kStreamDepth = 1;

    // nullptr (logged) without a context or below 1 x 1.
    static Ref<VRAMDelay> initWithSharedContext(const Ref<gl::Context>& context, gfx::Size size);

    std::string description() const override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    Ref<VidFXObject> copyEffect() override;
    void prepareToBeDeleted() override;
    const Ref<PBOGLCPUStreamer>& dingus() const { return dingus_; }

protected:
    explicit VRAMDelay(const Ref<gl::Context>& context) : context_(context) {}
    bool init() override;
    void processFrame(KXFrame& frame, double a) override;

private:
    Ref<gl::Context> context_;
    Ref<PBOGLCPUStreamer> dingus_;
};
