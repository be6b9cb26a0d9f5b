#pragma once
// "RGB Trails 2.0": feedback trails. Every frame the incoming image is mixed with the effect's
// previous output (the accumulator) by one weight per channel (red, green, blue, alpha; all
// 0.95 at first); the result is the frame's image and the next frame's accumulator. The first
// frame starts the accumulator from the image itself; a size change keeps the trail (the old
// accumulator is read stretched to the new size). The accumulator holds the unmixed output,
// never the wet/dry mix, and is not updated while the effect is bypassed.

#include <array>
#include <atomic>
#include <mutex>

#include "app/effects/core/VidFXObject.h"
#include "kits/glkit/ISFGLScene.h"

class KXRGBTrails : public VidFXObject {
    friend struct ::ObjectFactory;

public:
    // nullptr (logged) without a context or below 1 x 1.
    static Ref<KXRGBTrails> initWithSharedContext(const Ref<gl::Context>& context, gfx::Size size);
    // Effects alive in the process.
    static int liveInstances() { return live_.load(); }

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    Ref<VidFXObject> copyEffect() override;
    void prepareToBeDeleted() override;
    ~KXRGBTrails() override;

    void setUIItemDescription(const std::string& description) override;

    enum Channel { kRed, kGreen, kBlue, kAlpha };
    std::array<float, 4> weights() const;
    // Moves the channel's slider with output (so its receivers and senders follow); clamped to
    // 0...1, not a number is ignored.
    void setWeight(Channel channel, double value);
    // The channel's slider ("Red", "Green", "Blue", "Alpha"); nullptr for another channel.
    Ref<SliderUIObject> weightSlider(Channel channel) const;
    Ref<KXBuffer> accumBuffer() const;

protected:
    explicit KXRGBTrails(const Ref<gl::Context>& context) : context_(context) { ++live_; }
    bool init() override;
    void processFrame(KXFrame& frame, double a) override;

private:
    class Scene;
    static inline std::atomic<int> live_{0};

    Ref<gl::Context> context_;
    void sliderUsed(Channel channel, const SliderUIObject& slider);

    std::array<Ref<SliderUIObject>, 4> weightSliders_;
    mutable std::mutex weightsLock_;
    std::array<float, 4> weights_{0.95f, 0.95f, 0.95f, 0.95f};
    mutable std::mutex bufferLock_;
    Ref<KXBuffer> accumBuffer_;
    std::mutex renderLock_;  // the scene
    Ref<Scene> shader_;
};
