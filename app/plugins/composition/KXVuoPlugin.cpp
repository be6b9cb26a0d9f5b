#include "app/plugins/composition/KXVuoPlugin.h"

#include <cmath>

#include "app/foundation/additions/StringAdditions.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/render/services/RenderContext.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/ui/TextField.h"

// No menu entry of its own: the plug-in list offers one per composition of the plug-in folders.
JEXO_REGISTER_KIND(
    KXVuoPlugin, "KXPlugin", [] { return KXVuoPlugin::make(); },
    (ClassRegistry::Kind{std::nullopt, 1000, PluginKind{}}))

namespace {
constexpr gfx::Size kInitialSize{320, 240};

const Ref<MutNRLockArray<KXVuoPlugin>>& livePlugins() {
    static const auto* list = weakregistry::make<KXVuoPlugin>();
    return *list;
}

}  // namespace

KXVuoPlugin::KXVuoPlugin() {
    // The panel is built from these, so they exist before it.
    inspectButtonVisibility_ = true;
    compHolder_ = VuoCompHolder::initWithFile(std::nullopt, VuoCompHolder::kPlugin, kInitialSize);
    if (compHolder_) compHolder_->uiBuilder()->setPads(10, 10, 10, 10);
    throttler_ = FPSThrottler::make();
    refreshButton_ = ButtonUIObject::make();
    refreshButton_->setButtonType(ButtonUIObject::kMomentary);
    refreshButton_->setTitle("Refresh");
}

Ref<KXVuoPlugin> KXVuoPlugin::make() {
    auto plugin = makePanel<KXVuoPlugin>();
    plugin->setBasePluginName(kUnloadedBaseName);
    const Ref<RenderContext> canvas = RenderContext::current();
    plugin->throttler_->setFPS(initialRateForCanvasRate(canvas ? canvas->nominalRenderingFPS() : 30));
    plugin->throttler_->start();
    // A momentary button: it acts on presses only.
    bindModelAction(plugin->refreshButton_, plugin, [](KXVuoPlugin& p, ButtonUIObject&) { p.refreshButtonUsed(); });
    plugin->showSizeAndRate();
    livePlugins()->lockAddObject(plugin);
    return plugin;
}

void KXVuoPlugin::prepareToBeDeleted() {
    if (gone_.exchange(true)) return;
    weakregistry::leave(livePlugins(), this);
    throttler_->stop();
    {
        // A render in progress ends before the host goes; later ones see the plug-in gone.
        std::lock_guard lock(renderLock_);
        if (compHolder_) {
            if (compHolder_->uiBuilder()->inspected()) UIBuilder::uninspectThisObject(compHolder_->uiBuilder());
            compHolder_->prepareToBeDeleted();
        }
    }
    refreshButton_->prepareToBeDeleted();
    KXPlugin::prepareToBeDeleted();
}

// ---- rendering

void KXVuoPlugin::renderAllVuoPlugins() {
    // A copy: plug-ins made or deleted meanwhile are picked up or skipped at the next frame.
    std::vector<Ref<KXVuoPlugin>> plugins;
    livePlugins()->lockForEach([&](const Ref<KXVuoPlugin>& p) {
        plugins.push_back(p);
        return true;
    });
    for (const Ref<KXVuoPlugin>& p : plugins) p->renderCallback();
}

void KXVuoPlugin::renderCallback() {
    std::lock_guard lock(renderLock_);
    if (gone_.load() || !compHolder_ || !KXBufferPool::globalKXBufferPool()) return;
    const Ref<VuoGLScene> scene = compHolder_->scene();
    if (!scene) return;
    // The host publishes the outputs and the image taps; the frame itself is not kept.
    compHolder_->allocAndRenderFrameSized(scene->size());
}

// ---- labels

void KXVuoPlugin::pushUIItemDescriptionToItems(const std::string& description) {
    CompositionPlugin::pushUIItemDescriptionToItems(description);
    if (refreshButton_) refreshButton_->setUIItemDescription(description + " -> Refresh");
}

// ---- size and rate

int32_t KXVuoPlugin::clampedSide(double side) {
    if (std::isnan(side)) return 1;
    return int32_t(std::clamp(std::trunc(side), 1.0, double(kMaxSide)));
}

double KXVuoPlugin::sanitizedRate(double fps) { return std::isfinite(fps) && fps >= 0 ? fps : 0; }

double KXVuoPlugin::initialRateForCanvasRate(double canvasFPS) {
    double fps = sanitizedRate(canvasFPS);
    while (fps > 30) fps /= 2;
    return fps;
}

gfx::Size KXVuoPlugin::renderSize() const {
    const Ref<VuoGLScene> scene = compHolder_ ? compHolder_->scene() : nullptr;
    return scene ? scene->size() : gfx::Size{};
}

void KXVuoPlugin::setRenderSize(double width, double height) {
    if (gone_.load() || !compHolder_) return;
    compHolder_->setSize({double(clampedSide(width)), double(clampedSide(height))});
    showSizeAndRate();
}

void KXVuoPlugin::setRate(double fps) {
    throttler_->setFPS(sanitizedRate(fps));
    showSizeAndRate();
}

void KXVuoPlugin::showSizeAndRate() {
    const gfx::Size size = renderSize();
    if (Ref<ui::TextField> f = outlets_.widthField.lock()) f->setIntValue(int(size.width));
    if (Ref<ui::TextField> f = outlets_.heightField.lock()) f->setIntValue(int(size.height));
    if (Ref<ui::TextField> f = outlets_.fpsField.lock())
        f->setStringValue(strings::decimalTextWithOneFractionDigit(fps()));
}

void KXVuoPlugin::textFieldUsed(Object* sender) {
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
        KXLog("\t\terr: %s, couldnt parse string %s, bailing", "-[KXVuoPlugin textFieldUsed:]", text.c_str());
    showSizeAndRate();
}

void KXVuoPlugin::refreshButtonUsed() {
    if (gone_.load() || !compHolder_) return;
    compHolder_->reload();
}

// ---- snapshot

Value KXVuoPlugin::createSnapshot() {
    if (gone_.load()) return Value();
    Value snap = KXPlugin::createSnapshot();
    if (snap.isNull()) snap = Value::dictionary();
    const Ref<VuoGLScene> scene = compHolder_ ? compHolder_->scene() : nullptr;
    const std::optional<std::string> path = scene ? scene->filePath() : std::nullopt;
    if (path) {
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
    return snap;
}

void KXVuoPlugin::loadSnapshot(const Value& snap) {
    if (gone_.load() || !snap.isDictionary()) return;
    KXPlugin::loadSnapshot(snap);
    if (restoreContent() && compHolder_) {
        restoreComposition(snap, strings::lastPathComponent(snap["fullPath"].toString()), "Vuo");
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
    // A snapshot without a name (a duplicate, a paste into a new plug-in) names it afresh.
    if (pluginName().empty()) setPluginName(ProjPlugins::generateUniqueNameForPlugin(selfRef<KXPlugin>()));
}
