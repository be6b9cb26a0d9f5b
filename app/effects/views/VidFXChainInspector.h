#pragma once
// The inspector of a video effect chain: shows one chain's view in its own scroll view, adds
// the effects of an asset to the end of the chain, and can make the chain read-only (saved
// chains that cannot be changed refuse drops). Inspecting another chain replaces the shown one.
// Main thread.

#include "app/effects/core/VidFXChain.h"
#include "app/effects/factory/VidFXChainManager.h"
#include "app/foundation/inspectors/InspectorObject.h"

class VidFXScrollView;

class VidFXChainInspector : public InspectorObject {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "Vid FX Chain Inspector";
    static Ref<VidFXChainInspector> make();

    void inspectThisObjectToo(const Ref<Object>& object) override;
    // Shows the inspected chain's view when exactly one chain is inspected, else nothing.
    bool refresh() override;
    void closeButtonUsed(Object* sender);
    // What choosing an asset in the inspector's asset pop-up does: its effects go to the end of
    // the first inspected chain, in order.
    void assetFXPopUpButtonUsed(const VidFXAssetRef& asset);
    void setChainEditable(bool editable);

    // Outlet, connected by the interface.
    const Ref<VidFXScrollView>& scrollView() const { return scrollView_; }
    void setScrollView(const Ref<VidFXScrollView>& view) { scrollView_ = view; }

protected:
    VidFXChainInspector() = default;

private:
    Ref<VidFXScrollView> scrollView_;
};
