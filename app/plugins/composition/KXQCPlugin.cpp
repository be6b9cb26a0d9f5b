#include "app/plugins/composition/KXQCPlugin.h"

#include <cmath>
#include <filesystem>

#include "app/effects/views/UIBuilderView.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/render/services/RenderContext.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/bufferpool/QCGLScene.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/ScrollView.h"

// No menu entry of its own: the plug-in list offers one per composition of the plug-in folders.
JEXO_REGISTER_KIND(
    KXQCPlugin, "KXPlugin", [] { return KXQCPlugin::make(); }, (ClassRegistry::Kind{std::nullopt, 1000, PluginKind{}}))

namespace {
const Ref<MutNRLockArray<KXQCPlugin>>& livePlugins() {
    static const auto* list = weakregistry::make<KXQCPlugin>();
    return *list;
}

double side(const Value& v, double fallback) {
    const double d = v.isNumber() ? v.toDouble() : fallback;
    return std::isfinite(d) ? std::clamp(std::trunc(d), 1.0, double(KXQCPlugin::kMaxSide)) : fallback;
}
}  // namespace

KXQCPlugin::KXQCPlugin() {
    inspectButtonVisibility_ = true;
    compHolder_ =
        QCCompHolder::initWithFile(std::nullopt, QCCompHolder::kPlugin, RenderContext::sharedContext(), {320, 240});
    if (compHolder_) compHolder_->uiBuilder()->setPads(10, 10, 10, 10);
}

Ref<KXQCPlugin> KXQCPlugin::make() {
    auto plugin = makePanel<KXQCPlugin>();
    plugin->setBasePluginName("XXX");
    livePlugins()->lockAddObject(plugin);
    return plugin;
}

void KXQCPlugin::prepareToBeDeleted() {
    if (gone_.exchange(true)) return;
    weakregistry::leave(livePlugins(), this);
    {
        std::lock_guard lock(renderLock_);
        if (compHolder_) {
            if (compHolder_->uiBuilder()->inspected()) UIBuilder::uninspectThisObject(compHolder_->uiBuilder());
            compHolder_->prepareToBeDeleted();
        }
    }
    KXPlugin::prepareToBeDeleted();
}

void KXQCPlugin::renderAllQCPlugins() {
    std::vector<Ref<KXQCPlugin>> plugins;
    livePlugins()->lockForEach([&](const Ref<KXQCPlugin>& p) {
        plugins.push_back(p);
        return true;
    });
    for (const Ref<KXQCPlugin>& p : plugins) p->renderCallback();
}

void KXQCPlugin::renderCallback() {
    std::lock_guard lock(renderLock_);
    if (gone_.load() || !compHolder_ || !compHolder_->scene()) return;
    compHolder_->allocAndRenderFrameSized(compHolder_->scene()->size());
}

Value KXQCPlugin::createSnapshot() {
    if (gone_.load()) return Value();
    Value snap = KXPlugin::createSnapshot();
    if (snap.isNull()) snap = Value::dictionary();
    const Ref<QCGLScene> scene = compHolder_ ? compHolder_->scene() : nullptr;
    if (const std::optional<std::string> path = scene ? scene->filePath() : std::nullopt) {
        snap.set("fullPath", Value(*path));
        snap.set("uiBuilder", compHolder_->uiBuilder()->createSnapshot());
    } else if (unfoundComposition_) {
        for (const char* key : {"fullPath", "uiBuilder"})
            if (const Value& v = (*unfoundComposition_)[key]; !v.isNull()) snap.set(key, v);
    }
    if (scene) {
        snap.set("wide", Value(int64_t(scene->size().width)));
        snap.set("high", Value(int64_t(scene->size().height)));
    }
    return snap;
}

void KXQCPlugin::loadSnapshot(const Value& snap) {
    if (gone_.load() || !snap.isDictionary()) return;
    KXPlugin::loadSnapshot(snap);
    if (restoreContent()) {
        // The plug-in folders list these by file name without extension.
        restoreComposition(snap, std::filesystem::path(snap["fullPath"].toString()).stem().string(), "QC");
        if (compHolder_) {
            if (snap["uiBuilder"].isDictionary()) compHolder_->uiBuilder()->loadSnapshot(snap["uiBuilder"]);
            compHolder_->setSize({side(snap["wide"], 320), side(snap["high"], 240)});
        }
    }
    if (pluginName().empty()) setPluginName(ProjPlugins::generateUniqueNameForPlugin(selfRef<KXPlugin>()));
}

namespace {
// The window: the host's controls in a scroll view.
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<KXQCPlugin>(owner);
    if (!plugin) return {};
    const gfx::Rect frame(0, 0, 360, 280);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    auto scroll = ui::ScrollView::initWithFrame(frame);
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    if (const Ref<QCCompHolder>& holder = plugin->compHolder()) {
        Ref<UIBuilderView> controls = UIBuilderView::initWithPanel(holder->uiBuilder(), scroll->contentSize().width);
        controls->setAutoresizingMask(ui::kViewWidthSizable);
        scroll->setDocumentView(controls);
    }
    content->addSubview(scroll);
    plugin->scrollView = scroll;
    plugin->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(KXQCPlugin, buildPanel)
