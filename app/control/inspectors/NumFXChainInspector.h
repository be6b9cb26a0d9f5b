#pragma once
// The inspector of one numeric-effect chain ("Number FX Chain Inspector"): the chain's stacked
// element views in a scroll view, and a pop-up of saved numeric-effect assets whose choice
// appends the asset's filters to the chain. It shows one chain at a time (a second
// inspectThisObjectToo replaces the first). While a chain is inspected a dragged element is
// copied rather than moved. Main thread.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/control/ground/NumFXAssetProtocol.h"
#include "app/control/inspectors/InspectorItemControls.h"
#include "app/control/inspectors/MarkingInspector.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/foundation/chains/ObjectChainView.h"
#include "app/foundation/controls/KXNSTabView.h"

class NumFXChainInspector : public MarkingInspector {
public:
    // The pop-up's first item: it acts as a menu button and goes back to this after each choice.
    static constexpr const char* kAddAssetTitle = "Add Asset";
    static Ref<NumFXChainInspector> make();
    // The one inspector, made on first use and installed in NumFXChain's class slot.
    static Ref<NumFXChainInspector> install();

    void awakeFromNib() override;
    bool refresh() override;
    void setUIItemDescription(const std::string& description) override;

    void closeButtonUsed(Object* sender);
    void assetFXPopUpButtonUsed(Object* sender);
    // Drops on the element views and the scroll view; the last tab when editable, else the first.
    void setChainEditable(bool flag);
    // The asset library fills the pop-up; item 0 is its title item.
    void addAssetItem(const std::string& title, const std::shared_ptr<NumFXAssetProtocol>& asset);
    // The pop-up offers these assets after its title item; items that stay keep their receivers.
    void setAssetItems(const std::vector<std::pair<std::string, std::shared_ptr<NumFXAssetProtocol>>>& assets);
    Ref<NumFXChain> firstChain() const { return std::dynamic_pointer_cast<NumFXChain>(firstInspectedObject()); }

    // Outlets.
    Ref<ObjectChainScrollView> scrollView;
    Ref<KXNSTabView> saveAsVsAddNewTabView;
    // An item pop-up ("<inspector> -> Add Asset") of the item-control layer (none without it);
    // its choices act on the main thread.
    Ref<ui::View> assetFXPopUpButton;

protected:
    NumFXChainInspector();
    friend struct ::ObjectFactory;
    // The inspected look of a chain: its element views copy on drag while it is inspected.
    void markInspected(const Ref<Object>& object, bool inspected) override;

private:
    InspectorItemPopUp* assetPopUp() const { return inspectoritems::popUp(assetFXPopUpButton); }
    // The assets of the pop-up's items after its title item, in order.
    std::vector<std::shared_ptr<NumFXAssetProtocol>> assets_;
};
