#pragma once
// A plug-in that runs one Vuo composition of the plug-in folders on a composition host
// (VuoCompHolder, plug-in kind): the composition's published inputs are the panel's controls
// (the host's UI builder in a scroll view), its outputs are nodes below "/<name>" and its image
// outputs taps "<name>-<port>", all moved by a rename. The canvas renders every live plug-in
// once per frame (renderAllVuoPlugins, on its render thread), at the size of the width and
// height fields. The rate field is kept hidden: its rate is saved and restored but paces
// nothing.
//
// Made empty ("XXX" as base name, unnamed) and given its file by loadPath, which names it after
// the file ("Blur.vuo 1"), or restored from a snapshot, which finds its file again by name in
// the plug-in folders. A composition not found there keeps the saved path and control values,
// and saves them again, until one loads.
//
// Snapshot: the plug-in's keys plus "fullPath", "uiBuilder", "wide", "high", "fps" and
// "refresh" (the Refresh button's receivers and senders). Sizes are kept within 1...kMaxSide;
// rates are finite and not below 0.
//
// Teardown marks the plug-in gone first and waits for a render in progress before the host
// goes. Everything but the render runs on the main thread.

#include <atomic>
#include <mutex>
#include <optional>

#include "app/effects/vuo/VuoCompHolder.h"
#include "app/plugins/composition/CompositionPlugin.h"
#include "kits/glkit/FPSThrottler.h"

namespace ui {
class Button;
class ScrollView;
class TextField;
}  // namespace ui
class ButtonUIObject;

class KXVuoPlugin : public CompositionPlugin<VuoCompHolder> {
    friend struct ::ObjectFactory;

public:
    static constexpr int32_t kMaxSide = 16384;
    static constexpr const char* kUnloadedBaseName = "XXX";

    static Ref<KXVuoPlugin> make();
    void prepareToBeDeleted() override;

    // The canvas upkeep's pass: every live plug-in renders once.
    static void renderAllVuoPlugins();
    void renderCallback();

    void pushUIItemDescriptionToItems(const std::string& description) override;

    // The fields' action: the width or height field resizes the host; the rate field sets the
    // rate (an entry that is no rate is logged and the rate stays).
    void textFieldUsed(Object* sender);
    // Loads the composition again, keeping the control values.
    void refreshButtonUsed();

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    const Ref<ButtonUIObject>& refreshButton() const { return refreshButton_; }
    double fps() const { return throttler_->fps(); }
    // The render size (clamped), shown in the fields.
    gfx::Size renderSize() const;
    void setRenderSize(double width, double height);
    // A side as the fields and snapshots give it: truncated and kept within 1...kMaxSide.
    static int32_t clampedSide(double side);
    // A rate as snapshots give it: finite and not below 0, else 0.
    static double sanitizedRate(double fps);
    // The starting rate for a canvas rate: halved while above 30.
    static double initialRateForCanvasRate(double canvasFPS);

    // Outlets, set by the interface (KXVuoPluginInterface.cpp).
    struct Outlets {
        WeakRef<ui::ScrollView> scrollView;
        WeakRef<ui::TextField> widthField, heightField, fpsField, fpsLabel;
        WeakRef<ui::Button> refreshButtonView;
    };
    const Outlets& outlets() const { return outlets_; }
    void setOutlets(Outlets outlets) { outlets_ = std::move(outlets); }

protected:
    KXVuoPlugin();
    void compositionLoaded() override { showSizeAndRate(); }

private:
    void showSizeAndRate();
    void setRate(double fps);

    Ref<FPSThrottler> throttler_;
    Ref<ButtonUIObject> refreshButton_;
    Outlets outlets_;
};
