#pragma once
// A test source whose frames keep coming while its picture stays.

#include <atomic>

#include "app/render/controllers/ColorFrameSource.h"
#include "app/render/controllers/LayerFrameSource.h"

// A still colour handed out under a new content time at every frame, as a playing movie's
// frames are: the picture stays, the frames are new.
class TickingSource : public Object, public LayerFrameSource {
public:
    static Ref<TickingSource> make(gfx::Size size, ColorFrameSource::RGBA color) {
        return wrap(ColorFrameSource::make(size, color));
    }
    static Ref<TickingSource> wrap(const Ref<ColorFrameSource>& picture) {
        auto source = makeObject<TickingSource>();
        source->still = picture;
        return source;
    }
    Ref<KXFrame> allocAndRenderFrame() override {
        static std::atomic<int64_t> next{1};
        Ref<KXFrame> frame = still->allocAndRenderFrame();
        if (frame && frame->img()) frame->img()->setContentTimestamp({next.fetch_add(1)});
        return frame;
    }
    gfx::Size playerSize() const override { return still->playerSize(); }
    void setPlayerSize(gfx::Size size) override { still->setPlayerSize(size); }
    Ref<ColorFrameSource> still;
};
