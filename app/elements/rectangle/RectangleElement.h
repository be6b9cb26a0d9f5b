#pragma once
// A rectangle inside a canvas of a known pixel size (a crop or a region), kept normalised to the
// canvas so it survives a change of canvas size. Four slider models hold its left, bottom,
// right and top edges (normalised; their display range is the canvas width or height) and keep
// them ordered through their envelopes; receivers on them move the edges from MIDI, OSC or DMX.
// The delegate hears rectangleElementUsed after every change by a slider, a rectangle string
// or a snapshot; the owner's own setRect tells nothing.
//
// The rectangle and the size are read and written whole under the element's lock, so readers
// on render or receiver threads see one rectangle. A rectangle that is not finite, has a
// negative size or no area on the canvas is refused and the old one kept.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "app/elements/base/ElementBox.h"
#include "app/elements/rectangle/RectangleElementDelegate.h"
#include "app/uiobjects/slider/SliderUIObject.h"

class RectangleElement : public ElementBox {
    friend struct ::ObjectFactory;

public:
    static Ref<RectangleElement> make();
    void prepareToBeDeleted() override;

    // Keeps the delegate (weakly) only when it is a RectangleElementDelegate.
    void setDelegate(const Ref<Object>& delegate) override;
    gfx::Size minGridSize() const override { return {8, 4}; }
    gfx::Size initialGridSize() const override { return {8, 4}; }
    // rectangleElementUsed to the delegate; nothing once deleted.
    void bang();

    // The canvas size in pixels (initially 320 x 240); a size that is not finite and positive is
    // refused. The rectangle keeps its place as fractions of the canvas.
    void setSize(gfx::Size size);
    gfx::Size size() const;
    // The normalised rectangle (initially {0, 0, 1, 1}); false when refused. No bang.
    bool setRect(const gfx::Rect& rect);
    gfx::Rect rect() const;
    // In pixels: each fraction is clamped to 0...1 (one that is not a number is 0) before setRect.
    bool setRectInPixels(const gfx::Rect& pixels);
    gfx::Rect rectInPixels() const;
    // "{{x, y}, {width, height}}"; setting it bangs when the text gives a rectangle.
    std::string rectAsString() const;
    bool setRectAsString(const std::string& text);
    void resetToDefaultAndOutput(bool output);

    // The base's keys and "L", "B", "R", "T": the edge sliders' snapshots. Loading null resets
    // with output; a snapshot whose edges leave no area keeps the old rectangle. Loading bangs.
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    // An older snapshot has exactly 6 entries, among them "xSlider", "ySlider", "widthSlider" and
    // "heightSlider". Converted, they become "L", "B", "R" and "T" (the width and height sliders
    // land on the right and top edges); null for anything else.
    static bool _isB7SnapDict(const Value& dict);
    static Value _convertB7SnapDict(const Value& dict);
    // "%@ -> Rect UI '%@'" with the key, or "%@ -> Rect UI"; the sliders get it too.
    void setUIItemDescription(const std::string& description) override;

    // A slider's action.
    void sliderUsed(SliderUIObject* slider);
    const Ref<SliderUIObject>& leftSlider() const { return leftSlider_; }
    const Ref<SliderUIObject>& bottomSlider() const { return bottomSlider_; }
    const Ref<SliderUIObject>& rightSlider() const { return rightSlider_; }
    const Ref<SliderUIObject>& topSlider() const { return topSlider_; }

    // Counts every change of the rectangle or the canvas size (any thread): previews redraw when
    // it moved on since they last drew.
    uint64_t changeCount() const { return changes_.load(); }

    // A rectangle the element accepts: finite, with a positive width and height, and a part on
    // the canvas wider and taller than kMinVisibleEdge (it may reach past the canvas).
    static bool acceptable(const gfx::Rect& rect);
    static constexpr double kMinVisibleEdge = 1e-9;

protected:
    RectangleElement() = default;

private:
    void generalInit();
    // Moves the sliders to the rectangle and sets the envelopes that keep the edges ordered.
    void showRectInSliders(const gfx::Rect& rect);
    gfx::Rect rectFromSliders() const;

    Ref<SliderUIObject> leftSlider_, bottomSlider_, rightSlider_, topSlider_;
    mutable std::mutex rectLock_;  // rect_ and size_
    gfx::Rect rect_{0, 0, 1, 1};
    gfx::Size size_{320, 240};
    std::atomic<uint64_t> changes_{0};
};
