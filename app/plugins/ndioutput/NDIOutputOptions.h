#pragma once
// The picture options of one NDI® output: alpha, RGB, the pixels cropped from each edge, a
// target size and a frame-rate pace. Alpha, RGB and the pace reach the plug-in as they are set;
// the crops and the size are read by the plug-in on every frame. Values from the field or a
// snapshot are clamped (crops to 0...16384, sizes to 1...16384, rates to 0.1...1000) with a log
// line. "NDI® Output Opts" edits the options of the inspected plug-in. Set on the main thread,
// read on any.

#include <atomic>
#include <string>

#include "app/foundation/inspectors/InspectorObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

class NDIOutput;

class NDIOutputOptions : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr int32_t kMaxSize = 16384;
    static Ref<NDIOutputOptions> make() { return makeObject<NDIOutputOptions>(); }
    void setPlugin(const Ref<NDIOutput>& plugin) { plugin_ = plugin; }

    bool alpha() const { return alpha_.load(); }
    void setAlpha(bool on);
    bool rgbFlag() const { return rgb_.load(); }
    void setRGBFlag(bool on);
    int32_t cropLeft() const { return crop_[0].load(); }
    int32_t cropRight() const { return crop_[1].load(); }
    int32_t cropBottom() const { return crop_[2].load(); }
    int32_t cropTop() const { return crop_[3].load(); }
    enum Edge { Left = 0, Right = 1, Bottom = 2, Top = 3 };
    void setCrop(Edge edge, int64_t pixels);
    bool resize() const { return resize_.load(); }
    void setResize(bool on) { resize_.store(on); }
    int32_t resizeWidth() const { return width_.load(); }
    int32_t resizeHeight() const { return height_.load(); }
    void setResizeWidth(int64_t w) { width_.store(clampedSize(w, "width")); }
    void setResizeHeight(int64_t h) { height_.store(clampedSize(h, "height")); }
    bool throttleFPS() const { return throttle_.load(); }
    void setThrottleFPS(bool on);
    double targetFPS() const { return fps_.load(); }
    void setTargetFPS(double fps);

    // All eleven keys; missing keys load as off, 0, sizes 1 and 24 fps.
    Value createSnapshot() const;
    void loadSnapshot(const Value& snap);

    bool inspected() const { return inspected_.load(); }
    void setInspected(bool on);

private:
    NDIOutputOptions() = default;
    static int32_t clampedSize(int64_t v, const char* what);

    WeakRef<NDIOutput> plugin_;
    std::atomic<bool> inspected_{false}, alpha_{false}, rgb_{false}, resize_{false}, throttle_{false};
    std::atomic<int32_t> crop_[4] = {0, 0, 0, 0};
    std::atomic<int32_t> width_{1920}, height_{1080};
    std::atomic<double> fps_{24.0};
};

class NDIOutputOptionsInspector : public InspectorObject {
public:
    static const Ref<NDIOutputOptionsInspector>& instance();
    bool refresh() override;
    Ref<NDIOutputOptions> inspectedOptions() const;

    void alphaButtonUsed();
    void rgbToggleUsed();
    void cropFieldUsed(Object* sender);
    void resizeButtonUsed();
    void resizeFieldUsed(Object* sender);
    void throttleFPSButtonUsed();
    void targetFPSFieldUsed();

    // Outlets.
    Ref<ui::Button> rgbToggle, alphaButton, resizeButton, throttleFPSButton;
    Ref<ui::TextField> cropLeftField, cropRightField, cropBottomField, cropTopField, resizeWidthField,
        resizeHeightField, targetFPSField;

protected:
    NDIOutputOptionsInspector();
    friend struct ::ObjectFactory;
};
