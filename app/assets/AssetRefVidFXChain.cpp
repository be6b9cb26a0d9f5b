/*
 * Opens one video-effect asset at a time as a live temporary chain and stores the chain's state
 * back when it closes. The inspector object only remembers which asset is shown and tells the old
 * and new assets to change state. The asset itself builds, runs and tears down the chain in
 * setInspected, and the preview sends its frames through that same chain. Two locks divide the
 * state: lock_ covers the shown asset and the preview source name, inspectLock_ the chain.
 */
#include "app/assets/AssetRefVidFXChain.h"

#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/assets/AssetRefCompMode.h"
#include "app/assets/AssetRefNumFXChain.h"
#include "app/assets/AssetRefTXTIMG.h"
#include "app/assets/VidFXAssetInspectorPanel.h"
#include "app/effects/core/VidFXObject.h"
#include "app/foundation/chains/FXObjectView.h"
#include "platform/ui/Application.h"

namespace {
// The types of one effect, as opposed to a saved chain.
bool isSingleEffect(int64_t type) {
    switch (type) {
        case VidFXAssetRef::kCoreImage:
        case VidFXAssetRef::kQuartzComposer:
        case VidFXAssetRef::kFFGL:
        case VidFXAssetRef::kBuiltIn:
        case VidFXAssetRef::kISF:
        case VidFXAssetRef::kVuo: return true;
        default: return false;
    }
}
}  // namespace

void AssetRefVidFXChainInspector::inspectThisObject(const Ref<AssetRefVidFXChain>& asset) {
    if (!asset || objectDeleted()) return;
    Ref<AssetRefVidFXChain> previous;
    {
        std::lock_guard lock(lock_);
        // Showing the same asset again stops here, so its open chain is not rebuilt.
        if (inspected_ == asset) return;
        previous = std::exchange(inspected_, asset);
    }
    // The flags change outside the lock, as the inspector framework does.
    if (previous) previous->setInspected(false);
    // The previous asset must have left by now. Its closing calls VidFXChain::uninspectAll, which
    // would otherwise empty the chain inspector that this call fills.
    asset->setInspected(true);
    if (ui::Application::exists()) VidFXAssetInspectorPanel::install()->inspectThisObject(asset);
}

void AssetRefVidFXChainInspector::uninspectThisObject(const Ref<AssetRefVidFXChain>& asset) {
    if (!asset) return;
    {
        std::lock_guard lock(lock_);
        // A late call for an asset that is no longer shown leaves the current one alone.
        if (inspected_ != asset) return;
        inspected_.reset();
    }
    asset->setInspected(false);
    if (ui::Application::exists()) VidFXAssetInspectorPanel::install()->uninspectAll();
}

void AssetRefVidFXChainInspector::uninspectAll() {
    Ref<AssetRefVidFXChain> previous;
    {
        std::lock_guard lock(lock_);
        previous = std::move(inspected_);
        inspected_.reset();
    }
    if (previous) previous->setInspected(false);
    // The panel is reached only if an asset was shown, so the other kinds' routine calls to
    // uninspectAll do not install it.
    if (previous && ui::Application::exists()) VidFXAssetInspectorPanel::install()->uninspectAll();
}

Ref<AssetRefVidFXChain> AssetRefVidFXChainInspector::firstInspectedObject() const {
    std::lock_guard lock(lock_);
    return inspected_;
}

void AssetRefVidFXChainInspector::filePlayerShouldUseSourceNamed(const std::string& name) {
    if (name.empty() || objectDeleted()) return;
    {
        std::lock_guard lock(lock_);
        // Kept even without a window system, so previewSourceName reports the choice when there is
        // no panel to play it.
        previewSourceName_ = name;
    }
    if (ui::Application::exists()) VidFXAssetInspectorPanel::install()->usePreviewSourceNamed(name);
}

std::string AssetRefVidFXChainInspector::previewSourceName() const {
    std::lock_guard lock(lock_);
    return previewSourceName_;
}

Ref<AssetRefVidFXChain> AssetRefVidFXChain::create() { return createWithType(kSavedChainType); }

Ref<AssetRefVidFXChain> AssetRefVidFXChain::createWithType(int64_t type) {
    return makeObject<AssetRefVidFXChain>(type);
}

void AssetRefVidFXChain::setName(const Name& name) {
    if (objectDeleted()) return;
    AssetRef::setName(name);
    std::lock_guard lock(inspectLock_);
    // Renaming an open asset also stores the chain's current state at once, without waiting for
    // the inspection to end. Both tests are needed, since without a window system an asset can be
    // inspected and have no chain.
    if (inspected_.load() && tmpChain_) {
        setAssetSnapDict(tmpChain_->createSnapshot());
        if (ui::Application::exists()) VidFXAssetInspectorPanel::install()->setNeedsRefresh(true);
    }
}

VidFXAssetRef AssetRefVidFXChain::vidFXAssetRef() const {
    VidFXAssetRef ref;
    ref.type = type();
    ref.name = name().value_or("");
    ref.resourceName = resourceName().value_or("");
    ref.assetSnapDict = assetSnapDict();
    return ref;
}

std::string AssetRefVidFXChain::description() const { return "<AssetRefVidFXChain " + name().value_or("(null)") + ">"; }

Ref<AssetRefVidFXChainInspector> AssetRefVidFXChain::inspectorInstance() {
    // Never destroyed: the asset it shows would reach back for it during the exit.
    static const Ref<AssetRefVidFXChainInspector>* inspector =
        new Ref<AssetRefVidFXChainInspector>(makeObject<AssetRefVidFXChainInspector>());
    return *inspector;
}

void AssetRefVidFXChain::inspectThisObject(const Ref<AssetRefVidFXChain>& asset) {
    // The asset inspectors show one asset of any kind at a time.
    AssetRefNumFXChain::uninspectAll();
    AssetRefTXTIMG::uninspectAll();
    AssetRefCompMode::uninspectAll();
    inspectorInstance()->inspectThisObject(asset);
}

void AssetRefVidFXChain::uninspectThisObject(const Ref<AssetRefVidFXChain>& asset) {
    inspectorInstance()->uninspectThisObject(asset);
}

void AssetRefVidFXChain::uninspectAll() { inspectorInstance()->uninspectAll(); }

Ref<AssetRefVidFXChain> AssetRefVidFXChain::firstInspectedObject() {
    return inspectorInstance()->firstInspectedObject();
}

void AssetRefVidFXChain::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (inspected()) uninspectAll();
    // Covers an asset whose flag was set without the shared inspector holding it. After a normal
    // uninspectAll the flag is already false and this does nothing.
    setInspected(false);
    AssetRef::prepareToBeDeleted();
}

Ref<VidFXChain> AssetRefVidFXChain::tmpVidFXChain() const {
    std::lock_guard lock(inspectLock_);
    return tmpChain_;
}

void AssetRefVidFXChain::setInspected(bool flag) {
    const bool windows = ui::Application::exists();
    std::lock_guard lock(inspectLock_);
    // A deleted asset cannot be opened, but it can still be closed, so an open chain can be torn
    // down after deletion has begun.
    if (flag == inspected_.load() || (flag && objectDeleted())) return;
    Ref<VidFXAssetInspectorPanel> panel = windows ? VidFXAssetInspectorPanel::install() : nullptr;
    if (flag) {
        if (windows) {
            const Ref<VidFXChainManager>& manager = VidFXChainManager::mainManager();
            tmpChain_ = manager->createVidFXChain();
            tmpChain_->setChainName(name().value_or(""));
            const VidFXAssetRef ref = vidFXAssetRef();
            // When the manager gives no effects the chain stays empty but is still shown.
            if (auto effects = manager->createObjectArrayFromAssetRef(&ref))
                for (const Ref<VidFXObject>& effect : *effects) tmpChain_->addObject(effect);
            if (isSingleEffect(type()))
                // The single effect can be neither removed nor collapsed.
                if (Ref<ObjectChainObject> first = tmpChain_->itemArray()->lockFirstObject())
                    if (auto view = std::dynamic_pointer_cast<FXObjectView>(first->objectView()))
                        view->hideDeleteAndExpandToggle();
            // The chain is complete before the chain inspector shows it, and the panel joins the
            // preview last.
            VidFXChain::inspectThisObject(tmpChain_);
            AssetRefBufferViewInspector::mainInstance()->inspectThisObject(panel);
        }
        // Set without a window system too. The asset then counts as inspected with no chain, and
        // passFrameThruTmpChain returns false.
        inspected_.store(true);
        return;
    }
    if (tmpChain_) {
        // Closing starts with the preview, the last thing opening joined, and then empties the
        // chain inspector. The snapshot has to be taken before prepareToBeDeleted, while the chain
        // still holds its effects.
        AssetRefBufferViewInspector::mainInstance()->uninspectThisObject(panel);
        VidFXChain::uninspectAll();
        setAssetSnapDict(tmpChain_->createSnapshot());
        tmpChain_->prepareToBeDeleted();
        tmpChain_.reset();
    }
    inspected_.store(false);
}

bool AssetRefVidFXChain::passFrameThruTmpChain(KXFrame& frame) {
    std::lock_guard lock(inspectLock_);
    // False means the frame was left untouched. The lock is held for the whole pass, so
    // setInspected waits for a running frame before it tears the chain down.
    if (!tmpChain_) return false;
    tmpChain_->passPtrThruChain(&frame);
    return true;
}
