#pragma once
// "Pop-Up Button Inspector": the one inspector of pop-up models. Its title is the pop-up's
// display string; five pages: the items with their own receivers, the six navigation
// receivers, the senders, the per-item presets ("Presets") and the echo velocities, and a
// three-state switch that sets the echo of every item receiver at once. Main thread, except
// setTablesNeedRefresh and setItemNeedsSelection (any thread).

#include "app/elements/inspectors/ItemInspector.h"
#include "app/elements/inspectors/PUBInspectorItemController.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"

// The navigation page on the pop-up's six receivers, with the ignore-if-not-visible switch.
class PUBInspectorNavController : public CellInspectorNavController {
public:
    static Ref<PUBInspectorNavController> make();
    void refresh() override;
    void ignoreUsed(Object* o) { ignoreReceiversButtonUsed(o); }

protected:
    PUBInspectorNavController() = default;
    friend struct ::ObjectFactory;
    Ref<KXNodeReceiver> receiverAtRow(long row) const override;
    void inspectNavReceiverAtIndex(int32_t index) override;

private:
    Ref<PopUpButtonUIObject> popUp() const { return std::dynamic_pointer_cast<PopUpButtonUIObject>(item()); }
};

class PUBInspector : public ItemInspector<PopUpButtonUIObject> {
public:
    enum Page : int { kItems = 0, kNavigation = 1, kSenders = 2, kPresets = 3, kEcho = 4 };

    static Ref<PUBInspector> make();
    static Ref<PUBInspector> install();

    bool refresh() override;
    void tabViewElementChanged() override;
    void setUIItemDescription(const std::string& description) override;
    void setItemNeedsSelection(bool flag) { itemNeedsSelection_.store(flag); }
    // 1 every item receiver echoes, 0 none, -1 mixed (also for a menu of separators only).
    static int echoState(PopUpButtonUIObject& popUp);
    // Whether a receiver of the page (items or navigation) waits for a learn the user started.
    static bool learnWaiting(PopUpButtonUIObject& popUp, int page);
    void echoItemsButtonUsed(Object*);
    // The items page holds the item receivers.
    std::string receivePageTitle() const override { return "Items"; }

    // Outlets.
    Ref<PUBInspectorItemController> itemController;
    Ref<PUBInspectorNavController> navController;
    Ref<CellInspectorEchoController> echoController;
    Ref<ui::Button> echoItemsButton;
    Ref<KXNSOutlineView> itemTable;
    Ref<KXNSTableView> navTable;

protected:
    PUBInspector() : ItemInspector("Pop-Up Button Inspector") {}
    friend struct ::ObjectFactory;

private:
    std::atomic<bool> itemNeedsSelection_{false};
};
