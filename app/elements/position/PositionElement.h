#pragma once
// A 2-D point for a host parameter, held normalised (0...1 on each axis, y growing upward) and
// scaled by a pixel size, so a host reads it as a normalised point, in pixels or as a filter
// vector (flipped for hosts whose y grows downward). Two slider models, "x position" and
// "y position", hold the axes (their display range is the width and the height, so they show
// pixels, or a host's own range), each with its own receivers, senders and presets; the pad (PositionUI) drags the
// point and binds both axes at once to the x and y children of one address-space node.
//
// The delegate hears positionElementUsed after a slider or the pad moved the point; setPoint
// tells nothing. Point and size are read and written whole under the element's lock, so a
// host on its render thread sees one point. A size that is not finite and positive (a source
// without a frame) is refused and the old one kept; a point that is not finite is refused.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "app/elements/base/ElementBox.h"
#include "app/elements/position/PositionElementDelegate.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/coreimage/CIValue.h"

class PositionElement : public ElementBox {
    friend struct ::ObjectFactory;

public:
    static Ref<PositionElement> make();
    void prepareToBeDeleted() override;

    // Keeps the delegate (weakly) only when it is a PositionElementDelegate.
    void setDelegate(const Ref<Object>& delegate) override;
    gfx::Size minGridSize() const override { return {6, 3}; }
    gfx::Size initialGridSize() const override { return {8, 4}; }
    // positionElementUsed to the delegate; nothing once deleted.
    void bang();

    // The normalised point (initially 0.5, 0.5); moves the sliders without output, no bang.
    // False for a point that is not finite (logged) or once deleted.
    bool setPoint(gfx::Point point);
    gfx::Point point() const;
    // The point times the size; setting it divides by the size (nothing while it is empty).
    gfx::Point pointInPixels() const;
    bool setPointInPixels(gfx::Point pixels);
    CIVector pointAsCIVector() const;
    CIVector pointAsFlippedCIVector() const;

    // The pixel size (initially 320 x 240): the sliders' display ranges. Ignored in component
    // mode; a size that is not finite and positive is refused (logged).
    bool setSize(gfx::Size size);
    gfx::Size size() const;
    // The range the sliders show, per axis lo...hi, for a host that maps the normalised point
    // into it; from then on a size no longer changes what they show. False for bounds that are
    // not finite (logged) or once deleted.
    bool setDisplayRange(gfx::Point lo, gfx::Point hi);
    // Bounds a host keeps with the element.
    void setMin(gfx::Point p);
    gfx::Point min() const;
    void setMax(gfx::Point p);
    gfx::Point max() const;
    // The host drives and reads the two sliders itself and sets no size.
    void setComponentMode(bool flag) { componentMode_.store(flag); }
    bool componentMode() const { return componentMode_.load(); }
    void setInspected(bool flag) { inspected_.store(flag); }
    bool inspected() const { return inspected_.load(); }

    // A slider's action: takes its value as the axis, then bangs.
    void sliderUsed(SliderUIObject* slider);
    // The pad's callback: the point, then a bang, then a press (ElementBox::boxPressed).
    virtual void positionUIUpdated(gfx::Point point);
    // The pad's node menu: binds the first receiver of the x slider (made when it has none) to
    // address/x (else address/X) and of the y slider to address/y (else /Y), enabled; without an
    // address the first receivers are disabled and cleared. An axis without a child stays.
    void bindAxesToNode(const std::optional<std::string>& address);
    // Disables every receiver of both sliders.
    void disableDataSources();

    const Ref<SliderUIObject>& xSlider() const { return xSlider_; }
    const Ref<SliderUIObject>& ySlider() const { return ySlider_; }
    // Raised by every change of point or size; the pads redraw when it moved on.
    uint64_t changeCount() const { return changeCount_.load(); }

    // The base's keys and "X", "Y": the sliders' snapshots. Loading restores the sliders with
    // output, so the point follows them, then bangs.
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    // An older snapshot: exactly four keys, among them "xSlider" and "ySlider".
    static bool _isB7SnapDict(const Value& dict);
    static Value _convertB7SnapDict(const Value& dict);
    // "%@ -> Position UI '%@'" with the key, or "%@ -> Position UI"; the sliders get it too.
    void setUIItemDescription(const std::string& description) override;

protected:
    PositionElement() = default;

private:
    void generalInit();
    void changed() { changeCount_.fetch_add(1); }

    Ref<SliderUIObject> xSlider_, ySlider_;
    mutable std::mutex pointLock_;  // point_, size_, min_, max_
    gfx::Point point_{0.5, 0.5};
    gfx::Size size_{320, 240};
    gfx::Point min_{0, 0}, max_{0, 0};
    std::atomic<bool> componentMode_{false}, inspected_{false}, displayRanged_{false};
    std::atomic<uint64_t> changeCount_{0};
};
