/*
 * Turns a number-effect asset's content into a live chain for the time it is inspected, and back
 * into content afterwards. setInspected() builds or dismantles tmpChain_ and adds or removes the
 * asset as an evaluation callback. In between, slider values and ticks both end in
 * evaluateNumFXAndOutput(), where the asset itself is the holder that travels through the chain.
 * inspectLock_ guards the chain throughout; it is recursive, so a call that comes back on the same
 * thread does not deadlock.
 */
#include "app/assets/AssetRefNumFXChain.h"

#include "app/assets/AssetRefCompMode.h"
#include "app/assets/AssetRefNumFXChainInspector.h"
#include "app/assets/AssetRefTXTIMG.h"
#include "app/assets/AssetRefVidFXChain.h"
#include "app/control/inspectors/NumFXChainInspector.h"
#include "app/control/numfx/core/NumFXObject.h"
#include "app/control/numfx/manager/NumFXChainManager.h"
#include "app/foundation/chains/FXObjectView.h"
#include "platform/ui/Application.h"

Ref<AssetRefNumFXChain> AssetRefNumFXChain::create() { return createWithType(kSavedChainType); }

Ref<AssetRefNumFXChain> AssetRefNumFXChain::createWithType(int64_t type) {
    return makeObject<AssetRefNumFXChain>(type);
}

// ---- inspection ----------------------------------------------------------------------------------

Ref<InspectorObject> AssetRefNumFXChain::inspectorInstance() {
    // Without a window system there is no inspector.
    return ui::Application::exists() ? AssetRefNumFXChainInspector::install() : nullptr;
}

void AssetRefNumFXChain::inspectThisObject(const Ref<AssetRefNumFXChain>& asset) {
    AssetRefVidFXChain::uninspectAll();
    AssetRefTXTIMG::uninspectAll();
    AssetRefCompMode::uninspectAll();
    // Live chains are uninspected as well, since the asset's own chain is about to take their
    // place in the chain inspector.
    NumFXChain::uninspectAll();
    if (Ref<InspectorObject> inspector = inspectorInstance(); inspector && asset) inspector->inspectThisObject(asset);
}

void AssetRefNumFXChain::uninspectThisObject(const Ref<AssetRefNumFXChain>& asset) {
    if (Ref<InspectorObject> inspector = inspectorInstance(); inspector && asset) inspector->uninspectThisObject(asset);
}

void AssetRefNumFXChain::uninspectAll() {
    if (Ref<InspectorObject> inspector = inspectorInstance()) inspector->uninspectAll();
}

Ref<AssetRefNumFXChain> AssetRefNumFXChain::firstInspectedObject() {
    Ref<InspectorObject> inspector = inspectorInstance();
    return inspector ? std::dynamic_pointer_cast<AssetRefNumFXChain>(inspector->firstInspectedObject()) : nullptr;
}

Ref<NumFXChain> AssetRefNumFXChain::tmpNumFXChain() const {
    std::lock_guard lock(inspectLock_);
    return tmpChain_;
}

void AssetRefNumFXChain::setInspected(bool flag) {
    const Ref<NumFXChainManager>& manager = NumFXChainManager::mainManager();
    std::lock_guard lock(inspectLock_);
    // Only switching on is refused for a deleted asset; switching off still goes through, so a
    // remaining chain can be torn down.
    if (flag == inspected_.load() || (flag && objectDeleted())) return;
    if (flag) {
        tmpChain_ = manager->createNumFXChain();
        tmpChain_->setChainName(name().value_or(""));
        // This pointer shares ownership with the asset but points at its callback base. Removal
        // below passes the same cast, because a base of a multiply inherited object can have a
        // different address from the object itself.
        manager->evalCallbackDelegates()->lockAddObject(std::shared_ptr<NumFXEvalCallbackProtocol>(
            selfRef<AssetRefNumFXChain>(), static_cast<NumFXEvalCallbackProtocol*>(this)));
        const std::shared_ptr<NumFXAssetProtocol> me(selfRef<AssetRefNumFXChain>(),
                                                     static_cast<NumFXAssetProtocol*>(this));
        // A new chain has nothing to make yet.
        const Value content = assetSnapDict();
        // A saved chain (type 6) is empty when "itemArray" is absent, not an array or has no
        // items. A single effect (type 4) never counts as empty: its effect comes from the
        // resource name, not from stored items.
        const bool empty =
            AssetRef::type() != kSingleEffectType &&
            !(content.isDictionary() && content["itemArray"].isArray() && !content["itemArray"].asArray().empty());
        if (auto elements = empty ? std::nullopt : manager->createObjectArrayFromAssetRef(me))
            for (const Ref<NumFXObject>& element : *elements) tmpChain_->addObject(element);
        if (AssetRef::type() == kSingleEffectType)
            // The single effect can be neither removed nor collapsed.
            if (Ref<ObjectChainObject> first = tmpChain_->itemArray()->lockFirstObject())
                if (auto view = std::dynamic_pointer_cast<FXObjectView>(first->objectView()))
                    view->hideDeleteAndExpandToggle();
        NumFXChain::inspectorInstance().inspectThisObject(tmpChain_);
        inspected_.store(true);
        return;
    }
    // The order matters: the chain inspector lets go first, then the callbacks stop, then the
    // snapshot is stored, and only then is the chain deleted. A snapshot taken after deletion
    // could lose the edits.
    NumFXChain::uninspectAll();
    manager->evalCallbackDelegates()->lockRemoveIdenticalPtr(static_cast<NumFXEvalCallbackProtocol*>(this));
    manager->evalCallbackDelegates()->lockPurgeEmptyHolders();
    if (tmpChain_) {
        setAssetSnapDict(tmpChain_->createSnapshot());
        tmpChain_->prepareToBeDeleted();
        tmpChain_.reset();
    }
    inspected_.store(false);
}

void AssetRefNumFXChain::setName(const Name& name) {
    if (objectDeleted()) return;
    AssetRef::setName(name);
    std::lock_guard lock(inspectLock_);
    if (inspected_.load() && tmpChain_) {
        setAssetSnapDict(tmpChain_->createSnapshot());
        if (Ref<InspectorObject> inspector = inspectorInstance()) inspector->setNeedsRefresh(true);
    }
}

void AssetRefNumFXChain::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (inspected()) uninspectAll();
    // Does nothing if uninspectAll() has already cleared the flag; without a window system there
    // is no inspector to do so, and this call tears the chain down.
    setInspected(false);
    AssetRef::prepareToBeDeleted();
}

// ---- evaluation ----------------------------------------------------------------------------------

void AssetRefNumFXChain::setLastReceivedVal(double value) {
    lastReceivedVal_.store(value);
    evaluateNumFXAndOutput();
}

double AssetRefNumFXChain::evaluateNumFXAndOutput() {
    double v = lastReceivedVal();
    {
        std::lock_guard lock(inspectLock_);
        if (tmpChain_) {
            // The holder restarts from the test value on each pass, so results do not build up:
            // with 0.5 and a chain that halves, every pass gives 0.25, never 0.125.
            setPersistentNumFXVal(v);
            tmpChain_->passHolderThruChain(this);
            v = persistentNumFXVal();
        }
    }
    // The level bar is updated after the block above has released its lock.
    if (ui::Application::exists())
        if (Ref<SimpleLevelView> level = AssetRefNumFXChainInspector::install()->levelView) level->setVal(v);
    return v;
}

void AssetRefNumFXChain::numFXEvalCallback() {
    bool due = false;
    {
        std::lock_guard lock(inspectLock_);
        // A chain that asks for evaluation runs at once; one that evaluates continuously waits
        // until more than 0.015 has passed, so 0.010 is skipped and 0.020 runs.
        due = inspected_.load() && tmpChain_ &&
              (tmpChain_->needsEval() || (tmpChain_->evalConsistently() && tmpChain_->timeSinceLastEval() > 0.015));
    }
    // The chain may vanish between the check and this call; evaluateNumFXAndOutput() looks again
    // under the lock and then just returns the test value.
    if (due) evaluateNumFXAndOutput();
}
