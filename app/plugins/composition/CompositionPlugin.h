#pragma once
// What the plug-ins hosting one composition share, whichever host runs it (a QCCompHolder or a
// VuoCompHolder, plug-in kind): naming after the composition's file, the host's nodes and taps
// following the plug-in's name, the host's panel inspected with the plug-in, the labels, finding
// a saved composition again in the plug-in folders (or keeping what was saved when it is not
// there), and the window's row of controls: the render width and height fields, the rate field
// (kept hidden: its rate is saved and restored but paces nothing) and "Refresh", a momentary
// button item that loads the composition again keeping the control values.
//
// Snapshot keys of this part: "wide", "high" (kept within 1...kMaxSide), "fps" (finite, not
// below 0; the older "RndInt", a render interval in seconds, is read when "fps" is absent) and
// "refresh" (the button's receivers and senders). Main thread, except the render.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>

#include "app/effects/coreimage/UIBuilder.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/render/services/RenderContext.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "kits/glkit/FPSThrottler.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/TextField.h"

namespace ui {
class ScrollView;
}  // namespace ui
class KXButton;

template <class Holder>
class CompositionPlugin : public KXPlugin {
public:
    static constexpr int32_t kMaxSide = 16384;
    static constexpr const char* kUnloadedBaseName = "XXX";

    // Named after the file (its last path component, made unique), then the host loads it.
    void loadPath(const std::string& path) override {
        if (gone_.load() || !compHolder_) return;
        setBasePluginName(strings::lastPathComponent(path));
        setPluginName(ProjPlugins::generateUniqueNameForPlugin(selfRef<KXPlugin>()));
        unfoundComposition_.reset();
        compHolder_->useFile(path);
        showSizeAndRate();
    }
    // The base rename, then the host's nodes and taps follow the new name.
    void setPluginName(const std::string& name) override {
        KXPlugin::setPluginName(name);
        const std::string now = pluginName();
        if (gone_.load() || !compHolder_ || now.empty()) return;
        compHolder_->setPublishedNodeAddress("/" + now);
        pluginNamed(now);
    }
    void setInspected(bool inspected) override {
        KXPlugin::setInspected(inspected);
        if (gone_.load() || !compHolder_) return;
        if (inspected)
            UIBuilder::inspectThisObject(compHolder_->uiBuilder());
        else
            UIBuilder::uninspectThisObject(compHolder_->uiBuilder());
    }
    void pushUIItemDescriptionToItems(const std::string& description) override {
        KXPlugin::pushUIItemDescriptionToItems(description);
        if (compHolder_) compHolder_->setUIItemDescription(description);
        refreshButton_->setUIItemDescription(description + " -> Refresh");
    }

    const Ref<Holder>& compHolder() const { return compHolder_; }

    // The fields' action: the width or height field resizes the host; the rate field sets the
    // rate (an entry that is no rate is logged and the rate stays).
    void textFieldUsed(Object* sender) {
        if (gone_.load() || !sender) return;
        const Ref<ui::TextField> width = outlets_.widthField.lock(), height = outlets_.heightField.lock();
        const Ref<ui::TextField> rate = outlets_.fpsField.lock();
        if (width && height && (sender == width.get() || sender == height.get())) {
            setRenderSize(width->doubleValue(), height->doubleValue());
            return;
        }
        if (!rate || sender != rate.get()) return;
        const std::string text = rate->stringValue();
        const std::optional<double> fps = strings::decimalFromFieldText(text);
        if (fps && *fps >= 0)
            setRate(*fps);
        else
            KXLog("\t\terr: %s, couldnt parse string %s, bailing", textFieldMethod(), text.c_str());
        showSizeAndRate();
    }
    // Loads the composition again, keeping the control values.
    void refreshButtonUsed() {
        if (gone_.load() || !compHolder_) return;
        compHolder_->reload();
    }

    const Ref<ButtonUIObject>& refreshButton() const { return refreshButton_; }
    double fps() const { return throttler_->fps(); }
    // The render size (clamped), shown in the fields. Kept here, not read back from the scene: a
    // render that read the size before a change resizes the scene to the old one, and the next
    // render puts it back.
    gfx::Size renderSize() const { return compHolder_ ? size_.get() : gfx::Size{}; }
    void setRenderSize(double width, double height) {
        if (gone_.load() || !compHolder_) return;
        const gfx::Size size{double(clampedSide(width)), double(clampedSide(height))};
        size_.set(size);
        compHolder_->setSize(size);
        showSizeAndRate();
    }
    // A side as the fields and snapshots give it: truncated and kept within 1...kMaxSide.
    static int32_t clampedSide(double side) {
        if (std::isnan(side)) return 1;
        return int32_t(std::clamp(std::trunc(side), 1.0, double(kMaxSide)));
    }
    // A rate as snapshots give it: finite and not below 0, else 0.
    static double sanitizedRate(double fps) { return std::isfinite(fps) && fps >= 0 ? fps : 0; }
    // The starting rate for a canvas rate: halved while above 30.
    static double initialRateForCanvasRate(double canvasFPS) {
        double fps = sanitizedRate(canvasFPS);
        while (fps > 30) fps /= 2;
        return fps;
    }

    // Outlets, set by the interface (CompositionPluginPanel.h).
    struct Outlets {
        WeakRef<ui::ScrollView> scrollView;
        WeakRef<ui::TextField> widthField, heightField, fpsField, fpsLabel;
        WeakRef<KXButton> refreshButtonView;
    };
    const Outlets& outlets() const { return outlets_; }
    void setOutlets(Outlets outlets) { outlets_ = std::move(outlets); }
    void showSizeAndRate() {
        const gfx::Size size = renderSize();
        if (Ref<ui::TextField> f = outlets_.widthField.lock()) f->setIntValue(int(size.width));
        if (Ref<ui::TextField> f = outlets_.heightField.lock()) f->setIntValue(int(size.height));
        if (Ref<ui::TextField> f = outlets_.fpsField.lock())
            f->setStringValue(strings::decimalTextWithOneFractionDigit(fps()));
    }

protected:
    CompositionPlugin() : throttler_(FPSThrottler::make()), refreshButton_(ButtonUIObject::make()) {
        // The panel is built from these, so they exist before it.
        inspectButtonVisibility_ = true;
        refreshButton_->setButtonType(ButtonUIObject::kMomentary);
        refreshButton_->setTitle("Refresh");
    }
    // After the plug-in is made: unnamed, the rate from the canvas's, "Refresh" bound.
    template <class P>
    static void startControls(const Ref<P>& plugin) {
        plugin->setBasePluginName(kUnloadedBaseName);
        if (plugin->compHolder_ && plugin->compHolder_->scene())
            plugin->size_.set(plugin->compHolder_->scene()->size());
        const Ref<RenderContext> canvas = RenderContext::current();
        plugin->throttler_->setFPS(initialRateForCanvasRate(canvas ? canvas->nominalRenderingFPS() : 30));
        plugin->throttler_->start();
        // A momentary button: it acts on presses only.
        bindModelAction(plugin->refreshButton_, plugin, [](P& p, ButtonUIObject&) { p.refreshButtonUsed(); });
        plugin->showSizeAndRate();
    }
    // The controls' part of the teardown (before the base's).
    void stopControls() {
        throttler_->stop();
        refreshButton_->prepareToBeDeleted();
    }
    // A name took effect (not empty).
    virtual void pluginNamed(const std::string& name) {}
    virtual const char* textFieldMethod() const = 0;

    // The snapshot's "fullPath" and "uiBuilder" (or what a restore could not load) and the
    // controls' keys.
    void addCompositionToSnapshot(Value& snap) {
        const auto scene = compHolder_ ? compHolder_->scene() : nullptr;
        if (const std::optional<std::string> path = scene ? scene->filePath() : std::nullopt) {
            snap.set("fullPath", Value(*path));
            snap.set("uiBuilder", compHolder_->uiBuilder()->createSnapshot());
        } else if (unfoundComposition_) {
            // Not found at the last restore: saved as it came until a file loads.
            for (const char* key : {"fullPath", "uiBuilder"})
                if (const Value& v = (*unfoundComposition_)[key]; !v.isNull()) snap.set(key, v);
        } else if (compHolder_) {
            snap.set("uiBuilder", compHolder_->uiBuilder()->createSnapshot());
        }
        const gfx::Size size = renderSize();
        snap.set("wide", Value(int64_t(size.width)));
        snap.set("high", Value(int64_t(size.height)));
        snap.set("fps", Value(fps()));
        snap.set("refresh", refreshButton_->createSnapshot());
    }
    // The content part of a restore: the composition found again by `title`, its values, the
    // button (without output: no reload), the size (4 x 3 when absent) and the rate.
    void loadCompositionFromSnapshot(const Value& snap, const std::string& title, const char* kind) {
        if (!restoreContent()) return;
        // Without a host the saved composition is still kept for the next save.
        restoreComposition(snap, title, kind);
        if (!compHolder_) return;
        if (snap["uiBuilder"].isDictionary()) compHolder_->uiBuilder()->loadSnapshot(snap["uiBuilder"]);
        if (snap["refresh"].isDictionary()) refreshButton_->loadSnapshotAndOutput(snap["refresh"], false);
        const double wide = snap.has("wide") ? snap["wide"].toDouble() : 4;
        const double high = snap.has("high") ? snap["high"].toDouble() : 3;
        setRenderSize(wide, high);
        double rate = 0;
        if (snap.has("fps")) {
            rate = snap["fps"].toDouble();
        } else if (snap.has("RndInt")) {
            // The older key: a render interval in seconds.
            const double interval = snap["RndInt"].toDouble();
            rate = interval > 0 ? 1 / interval : 0;
        }
        setRate(rate);
    }

    // A snapshot's "fullPath": the composition the plug-in folders list under `title` is loaded
    // and names the plug-in; without one the saved "fullPath" and "uiBuilder" are kept for the
    // next snapshots. One not listed is looked for again once the plug-in list's next scan of the
    // folders is in (a file may have come since, or the launch's scan still runs), never by
    // reading them here; then it loads with the saved "uiBuilder", or stays kept (logged with
    // `kind`). Nothing without a "fullPath".
    void restoreComposition(const Value& snap, const std::string& title, const char* kind) {
        const Value& saved = snap["fullPath"];
        if (!saved.isString()) return;
        const uint64_t restore = ++restores_;
        const std::optional<std::string> found =
            compHolder_ ? ProjPlugins::pathForCompositionNamed(title, className()) : std::nullopt;
        if (found) {
            unfoundComposition_.reset();
            compHolder_->useFile(*found);
            setBasePluginName(strings::lastPathComponent(*found));
            return;
        }
        Value kept = Value::dictionary({{"fullPath", saved}});
        if (snap["uiBuilder"].isDictionary()) kept.set("uiBuilder", snap["uiBuilder"]);
        unfoundComposition_ = std::move(kept);
        const Ref<ProjPlugins> list = compHolder_ ? ProjPlugins::singleton() : nullptr;
        if (!list) {
            logUnfound(kind);
            return;
        }
        WeakRef<CompositionPlugin> weak = weakSelf<CompositionPlugin>();
        list->afterPluginScan([weak, restore, title, kind = std::string(kind)] {
            const Ref<CompositionPlugin> self = weak.lock();
            if (self && !self->gone_.load() && self->restores_ == restore && self->unfoundComposition_)
                self->restoreScannedComposition(title, kind.c_str());
        });
    }
    void restoreScannedComposition(const std::string& title, const char* kind) {
        const std::optional<std::string> found = ProjPlugins::pathForCompositionNamed(title, className());
        if (!found) {
            logUnfound(kind);
            return;
        }
        const Value kept = std::move(*unfoundComposition_);
        unfoundComposition_.reset();
        compHolder_->useFile(*found);
        setBasePluginName(strings::lastPathComponent(*found));
        if (kept["uiBuilder"].isDictionary()) compHolder_->uiBuilder()->loadSnapshot(kept["uiBuilder"]);
    }
    void logUnfound(const char* kind) {
        KXLog("\t\tERR: couldn't find path for %s plugin originally found at %s", kind,
              (*unfoundComposition_)["fullPath"].toString().c_str());
    }

    std::atomic<bool> gone_{false};
    // Held for a whole render; teardown takes it to wait for one in progress. Recursive: a
    // receiver of an output may delete the plug-in on the render thread.
    std::recursive_mutex renderLock_;
    Ref<Holder> compHolder_;
    // What a restore could not load: the saved "fullPath" and "uiBuilder", written back by
    // snapshots until a file loads (main thread).
    std::optional<Value> unfoundComposition_;
    uint64_t restores_ = 0;  // counts the restores of a composition, so a later one wins (main thread)

private:
    void setRate(double fps) {
        throttler_->setFPS(sanitizedRate(fps));
        showSizeAndRate();
    }

    Ref<FPSThrottler> throttler_;
    LockedValue<gfx::Size> size_;  // set on the main thread, read by the render
    Ref<ButtonUIObject> refreshButton_;
    Outlets outlets_;
};
