#pragma once
// The inspector of a video effect chain: shows one chain's view in its own scroll view, adds
// the effects of an asset chosen in its "Add Asset" pop-up to the end of the chain (the asset
// library fills the pop-up), and can make the chain read-only (saved chains that cannot be
// changed refuse drops). Inspecting another chain replaces the shown one. Main thread.

#include "app/effects/core/VidFXChain.h"
#include "app/effects/factory/VidFXChainManager.h"
#include "app/foundation/inspectors/InspectorObject.h"

class KXNSTabView;
class KXPopUpButton;
class VidFXScrollView;

class VidFXChainInspector : public InspectorObject {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "Vid FX Chain Inspector";
    static Ref<VidFXChainInspector> make();

    void awakeFromNib() override;
    void prepareToBeDeleted() override;
    void setUIItemDescription(const std::string& description) override;
    void inspectThisObjectToo(const Ref<Object>& object) override;
    // Shows the inspected chain's view when exactly one chain is inspected, else nothing.
    bool refresh() override;
    void closeButtonUsed(Object* sender);
    // What choosing an asset in the inspector's asset pop-up does: its effects go to the end of
    // the first inspected chain, in order.
    void assetFXPopUpButtonUsed(const VidFXAssetRef& asset);
    // The pop-up's action: its selected item's asset as above, then the pop-up shows no
    // selection (without output).
    void assetFXPopUpButtonUsed(Object* sender);
    void setChainEditable(bool editable);

    // The "Add Asset" pop-up (an outlet, connected by the interface) and what keeps it filled,
    // which the asset library gives (held until another replaces it, which is torn down).
    const Ref<KXPopUpButton>& assetFXPopUpButton() const { return assetFXPopUpButton_; }
    void setAssetFXPopUpButton(const Ref<KXPopUpButton>& popUp) { assetFXPopUpButton_ = popUp; }
    void setAssetFXButtonController(const Ref<Object>& controller);

    // Outlet, connected by the interface.
    const Ref<VidFXScrollView>& scrollView() const { return scrollView_; }
    void setScrollView(const Ref<VidFXScrollView>& view) { scrollView_ = view; }
    // Outlet: its first tab shows while the chain is read-only, its last (the "Add Asset"
    // pop-up) while it is editable.
    const Ref<KXNSTabView>& saveAsVsAddNewTabView() const { return saveAsVsAddNewTabView_; }
    void setSaveAsVsAddNewTabView(const Ref<KXNSTabView>& view) { saveAsVsAddNewTabView_ = view; }

protected:
    VidFXChainInspector() = default;

private:
    Ref<VidFXScrollView> scrollView_;
    Ref<KXPopUpButton> assetFXPopUpButton_;
    Ref<KXNSTabView> saveAsVsAddNewTabView_;
    Ref<Object> assetFXButtonController_;
};
