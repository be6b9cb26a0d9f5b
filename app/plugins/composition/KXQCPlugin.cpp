/*
 * Runs one composition per plug-in and puts its picture on a root tap. A pass copies the live
 * plug-ins out of a shared list and has each render under its own renderLock_. Teardown sets gone_
 * and then takes that same lock, so the host is not torn down in the middle of a frame. The tap
 * has a separate lock, and saving and loading do nothing once gone_ is set.
 */
#include "app/plugins/composition/KXQCPlugin.h"

#include <filesystem>

#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/composition/CompositionPluginPanel.h"
#include "app/render/services/RenderContext.h"
#include "app/render/taps/KXTapSend.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/bufferpool/QCGLScene.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/ui/InterfaceRegistry.h"

// No menu entry of its own: the plug-in list offers one per composition of the plug-in folders.
JEXO_REGISTER_KIND(
    KXQCPlugin, "KXPlugin", [] { return KXQCPlugin::make(); }, (ClassRegistry::Kind{std::nullopt, 1000, PluginKind{}}))

namespace {
const Ref<MutNRLockArray<KXQCPlugin>>& livePlugins() {
    static const auto* list = weakregistry::make<KXQCPlugin>();
    return *list;
}
}  // namespace

KXQCPlugin::KXQCPlugin() {
    compHolder_ =
        QCCompHolder::initWithFile(std::nullopt, QCCompHolder::kPlugin, RenderContext::sharedContext(), {320, 240});
    if (compHolder_) compHolder_->uiBuilder()->setPads(10, 10, 10, 10);
}

// Joins the live list last, so a render pass cannot reach a plug-in whose controls have not been
// started.
Ref<KXQCPlugin> KXQCPlugin::make() {
    auto plugin = makePanel<KXQCPlugin>();
    startControls(plugin);
    livePlugins()->lockAddObject(plugin);
    return plugin;
}

void KXQCPlugin::prepareToBeDeleted() {
    // The exchange lets just the first call through, even if two arrive together.
    if (gone_.exchange(true)) return;
    weakregistry::leave(livePlugins(), this);
    {
        std::lock_guard lock(renderLock_);
        if (compHolder_) {
            if (compHolder_->uiBuilder()->inspected()) UIBuilder::uninspectThisObject(compHolder_->uiBuilder());
            compHolder_->prepareToBeDeleted();
        }
    }
    // Moved out under the lock but torn down after it is released, so rootTapLock_ is not held
    // during the tap's own teardown.
    Ref<KXTapSend> tap;
    {
        std::lock_guard lock(rootTapLock_);
        tap = std::move(rootTap_);
    }
    if (tap) tap->prepareToBeDeleted();
    stopControls();
    KXPlugin::prepareToBeDeleted();
}

void KXQCPlugin::pluginNamed(const std::string& name) {
    const std::string tapName = name + "-root";
    std::lock_guard lock(rootTapLock_);
    if (rootTap_)
        rootTap_->setName(tapName);
    else
        rootTap_ = KXTapSend::initWithNamePluginPtr(tapName, selfRef<Object>());
}

Ref<KXTapSend> KXQCPlugin::rootTap() const {
    std::lock_guard lock(rootTapLock_);
    return rootTap_;
}

void KXQCPlugin::renderAllQCPlugins() {
    std::vector<Ref<KXQCPlugin>> plugins;
    livePlugins()->lockForEach([&](const Ref<KXQCPlugin>& p) {
        plugins.push_back(p);
        return true;
    });
    for (const Ref<KXQCPlugin>& p : plugins) p->renderCallback();
    // One deleted meanwhile is held by this pass alone; its panel goes on the main thread.
    threadeddraw::releaseAfterPass(plugins);
}

void KXQCPlugin::renderCallback() {
    std::lock_guard lock(renderLock_);
    // Tested under the lock, because a pass may have copied its list before this plug-in was torn
    // down.
    if (gone_.load() || !compHolder_ || !compHolder_->scene() || !KXBufferPool::globalKXBufferPool()) return;
    Ref<KXFrame> frame = compHolder_->allocAndRenderFrameSized(renderSize());
    Ref<KXBuffer> image = frame ? frame->img() : nullptr;
    if (!image) return;
    image->setFlipped(false);
    // Until the plug-in is named there is no tap, and the frame is dropped.
    if (Ref<KXTapSend> tap = rootTap()) tap->setBuffer(image);
}

Value KXQCPlugin::createSnapshot() {
    if (gone_.load()) return Value();
    Value snap = KXPlugin::createSnapshot();
    if (snap.isNull()) snap = Value::dictionary();
    addCompositionToSnapshot(snap);
    return snap;
}

void KXQCPlugin::loadSnapshot(const Value& snap) {
    if (gone_.load() || !snap.isDictionary()) return;
    KXPlugin::loadSnapshot(snap);
    // The plug-in folders list these by file name without extension.
    loadCompositionFromSnapshot(snap, std::filesystem::path(snap["fullPath"].toString()).stem().string(), "QC");
    // Must follow the base's load, which may already have restored a name.
    if (pluginName().empty()) setPluginName(ProjPlugins::generateUniqueNameForPlugin(selfRef<KXPlugin>()));
}

JEXO_REGISTER_INTERFACE(KXQCPlugin, compositionpanel::build<KXQCPlugin>)
