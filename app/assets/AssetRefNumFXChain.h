#pragma once
// A number-effect asset: one built-in number effect (type 4, its class named by the resource
// name) or a saved chain of them (type 6, the chain's snapshot as content). The chain manager
// makes an asset's filters from what it answers here.
//
// While inspected ("Number FX & Chain Asset Inspector", one asset at a time) the asset owns a
// live chain made from its content, which the number-effect chain inspector edits, and is the
// value holder a test value passes through on every number-effect tick and from the
// inspector's slider; leaving inspection stores the chain's snapshot as the content. The
// chain is made, evaluated and torn down under one lock, so it is never evaluated while or
// after it is torn down.

#include <atomic>
#include <mutex>

#include "app/assets/AssetRef.h"
#include "app/control/ground/NumFXAssetProtocol.h"
#include "app/control/numfx/core/NumFXPassedPtrProtocol.h"
#include "app/foundation/inspectors/InspectorObject.h"

class NumFXChain;

class AssetRefNumFXChain : public AssetRef,
                           public NumFXAssetProtocol,
                           public NumFXPassedPtrProtocol,
                           public NumFXEvalCallbackProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr int64_t kSingleEffectType = kNumFXAssetSingleEffect;
    static constexpr int64_t kSavedChainType = 6;

    // A new saved chain (type 6).
    static Ref<AssetRefNumFXChain> create();
    static Ref<AssetRefNumFXChain> createWithType(int64_t type);

    Value assetSnapDict() const override { return AssetRef::assetSnapDict(); }
    int32_t type() const override { return int32_t(AssetRef::type()); }
    std::string resourceName() const override { return AssetRef::resourceName().value_or(""); }
    std::string description() const override { return typedDescription("AssetRefNumFXChain"); }

    // The shared inspector; inspecting an asset first uninspects the video-effect chain assets
    // and every number-effect chain.
    static Ref<InspectorObject> inspectorInstance();
    static void inspectThisObject(const Ref<AssetRefNumFXChain>& asset);
    static void uninspectThisObject(const Ref<AssetRefNumFXChain>& asset);
    static void uninspectAll();
    static Ref<AssetRefNumFXChain> firstInspectedObject();

    bool inspected() const { return inspected_.load(); }
    // Makes the live chain and shows it in the chain inspector (true), or stores its snapshot
    // as the content and tears it down (false).
    void setInspected(bool flag);
    Ref<NumFXChain> tmpNumFXChain() const;
    // Ignored once deleted; while inspected the content follows the live chain.
    void setName(const Name& name) override;
    void prepareToBeDeleted() override;

    // The holder the chain works on.
    double persistentNumFXVal() const override { return persistentNumFXVal_.load(); }
    void setPersistentNumFXVal(double value) override { persistentNumFXVal_.store(value); }
    double lastReceivedVal() const override { return lastReceivedVal_.load(); }
    // Stores the test value and passes it through the chain at once.
    void setLastReceivedVal(double value);
    // The chain's result for the test value, shown on the inspector's level bar; the test
    // value itself without a chain.
    double evaluateNumFXAndOutput();
    // On the number-effect tick: evaluates when the chain asks to.
    void numFXEvalCallback() override;

protected:
    explicit AssetRefNumFXChain(int64_t type) : AssetRef(type) {}

private:
    mutable std::recursive_mutex inspectLock_;  // the chain's life and its passes
    Ref<NumFXChain> tmpChain_;
    std::atomic<bool> inspected_{false};
    std::atomic<double> lastReceivedVal_{1.0}, persistentNumFXVal_{1.0};
};
