#pragma once
// The audio analysis's spectrum view: on a logarithmic axis from 40 Hz to 20 kHz a frequency
// grid, the held levels of the display bands (filled, outlined), the peak frequency as a marker
// in a strip along the bottom, the spectral level as a bar along the left edge and, per band
// filter, a bell over its band and a handle with its level and held peak. Pressing a handle
// selects its filter; dragging moves the filter's frequency (across) and width (up and down).
// Colours come from the class-wide "aaColorDict" family, edited in the colour preferences.
//
// Drawn on the shared sprite draw thread; results come from the plug-in as snapshots swapped
// whole, so drawing never takes the plug-in's lock.

#include <atomic>

#include "app/foundation/ground/ColorFamily.h"
#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uitoolbox/KXSprite.h"

class AudioAnalysisPlugin;
class AABiquadDS;
class KXFFTResults;

class AAFFTGLView : public ThreadedCallbackSpriteGLView {
public:
    static Ref<AAFFTGLView> initWithFrame(const gfx::Rect& frame);
    void generalInit() override;
    void prepareToBeDeleted() override;

    void setPlugin(const Ref<AudioAnalysisPlugin>& plugin);
    Ref<AudioAnalysisPlugin> plugin() const { return plugin_.lock(); }
    bool performDrawing(const gfx::Rect& r) override;
    void updateSprites() override;
    void pauseDrawing();
    void resumeDrawing() { doDrawing_.store(true); }

    // The axis: x of a frequency on a width and back (40 Hz at 0, 20 kHz at the width).
    static double xForFrequency(double f, double width);
    static double frequencyForX(double x, double width);
    // Where things are, in sprite coordinates (backing pixels, y up).
    gfx::Rect spectrumRect() const;
    gfx::Rect handleRectForFilter(int index) const;

    static Ref<ColorDict> _aaColorDict();
    static Ref<ThemeColorManager> _aaColorManager();
    static Value defaultAAColors();

protected:
    explicit AAFFTGLView(const gfx::Rect& frame) : ThreadedCallbackSpriteGLView(frame) {}
    friend struct ::ObjectFactory;

private:
    void drawBgSprite(const Ref<KXSprite>& s);
    void drawResultsSprite(const Ref<KXSprite>& s);
    void drawPeakFrequencySprite(const Ref<KXSprite>& s);
    void drawTotalEnergySprite(const Ref<KXSprite>& s);
    void drawBiquadSprite(const Ref<KXSprite>& s);
    void drawBiquadHandleSprite(const Ref<KXSprite>& s);
    void actionBgSprite(const Ref<KXSprite>& s);
    void actionBiquadHandle(const Ref<KXSprite>& s);
    int filterIndexOfSprite(const Ref<KXSprite>& s) const;
    void drawLabel(AABiquadDS& filter, const gfx::Rect& handle, int index);
    // Fills a strip in the strips' colour; answers the results it shows.
    Ref<KXFFTResults> fillStrip(const gfx::Rect& r) const;
    double multiplier() const { return localToBackingBoundsMultiplier(); }

    WeakRef<AudioAnalysisPlugin> plugin_;
    std::atomic<bool> doDrawing_{true};
    double pressWidth_ = 0;  // the dragged filter's width at the press (main thread)
    std::atomic<uint64_t> laidOutGeneration_{0};
    Ref<KXSprite> bgSprite_, resultsSprite_, peakSprite_, energySprite_;
    NotificationToken redrawObserver_;
};
