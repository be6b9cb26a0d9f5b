#include "app/plugins/composition/KXVuoPlugin.h"

#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/composition/CompositionPluginPanel.h"
#include "app/render/services/RenderContext.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/ui/InterfaceRegistry.h"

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
    compHolder_ = VuoCompHolder::initWithFile(std::nullopt, VuoCompHolder::kPlugin, kInitialSize);
    if (compHolder_) compHolder_->uiBuilder()->setPads(10, 10, 10, 10);
}

Ref<KXVuoPlugin> KXVuoPlugin::make() {
    auto plugin = makePanel<KXVuoPlugin>();
    startControls(plugin);
    livePlugins()->lockAddObject(plugin);
    return plugin;
}

void KXVuoPlugin::prepareToBeDeleted() {
    if (gone_.exchange(true)) return;
    weakregistry::leave(livePlugins(), this);
    {
        // A render in progress ends before the host goes; later ones see the plug-in gone.
        std::lock_guard lock(renderLock_);
        if (compHolder_) {
            if (compHolder_->uiBuilder()->inspected()) UIBuilder::uninspectThisObject(compHolder_->uiBuilder());
            compHolder_->prepareToBeDeleted();
        }
    }
    stopControls();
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
    // One deleted meanwhile is held by this pass alone; its panel goes on the main thread.
    threadeddraw::releaseAfterPass(plugins);
}

void KXVuoPlugin::renderCallback() {
    std::lock_guard lock(renderLock_);
    if (gone_.load() || !compHolder_ || !KXBufferPool::globalKXBufferPool()) return;
    const Ref<VuoGLScene> scene = compHolder_->scene();
    if (!scene) return;
    // The host publishes the outputs and the image taps; the frame itself is not kept.
    compHolder_->allocAndRenderFrameSized(scene->size());
}

// ---- snapshot

Value KXVuoPlugin::createSnapshot() {
    if (gone_.load()) return Value();
    Value snap = KXPlugin::createSnapshot();
    if (snap.isNull()) snap = Value::dictionary();
    addCompositionToSnapshot(snap);
    return snap;
}

void KXVuoPlugin::loadSnapshot(const Value& snap) {
    if (gone_.load() || !snap.isDictionary()) return;
    KXPlugin::loadSnapshot(snap);
    loadCompositionFromSnapshot(snap, strings::lastPathComponent(snap["fullPath"].toString()), "Vuo");
    // A snapshot without a name (a duplicate, a paste into a new plug-in) names it afresh.
    if (pluginName().empty()) setPluginName(ProjPlugins::generateUniqueNameForPlugin(selfRef<KXPlugin>()));
}

JEXO_REGISTER_INTERFACE(KXVuoPlugin, compositionpanel::build<KXVuoPlugin>)
