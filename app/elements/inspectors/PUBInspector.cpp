/*
 * Shows the pages of one pop-up and switches the echo of its top-level items together. Models
 * reach the inspector through a slot hook that install() sets in PopUpButtonUIObject; requests
 * from other threads are left in atomic flags. refresh() picks these up on the main thread,
 * updates the title and the echo switch, and calls tabViewElementChanged when the tables are
 * stale. That method rebuilds the shown page and clears inspections, sparing the ones a waiting
 * learn on that page depends on.
 */
#include "app/elements/inspectors/PUBInspector.h"

#include "app/control/inspectors/InspectorSlotHook.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"

namespace {
// The top-level items of a pop-up's menu.
std::vector<Ref<PUBMenuItem>> topLevelItems(PopUpButtonUIObject& p) {
    std::vector<Ref<KXMenuItemRep>> items;
    {
        // The lock covers only the copy. Filtering and the callers' work run without it, and the
        // strong references keep the items alive if the menu changes meanwhile.
        std::shared_lock lk(p.menuLock());
        if (auto menu = p.buttonMenuRep()) items = menu->itemArray()->lockCreateArrayCopy();
    }
    std::vector<Ref<PUBMenuItem>> out;
    // Items that hold a submenu pass this filter; their nested items are not looked at here.
    for (const auto& item : items)
        if (auto m = std::dynamic_pointer_cast<PUBMenuItem>(item); m && !m->isSeparatorItem()) out.push_back(m);
    return out;
}
}  // namespace

// ---- navigation page

Ref<PUBInspectorNavController> PUBInspectorNavController::make() { return makeObject<PUBInspectorNavController>(); }

Ref<KXNodeReceiver> PUBInspectorNavController::receiverAtRow(long row) const {
    auto p = popUp();
    if (!p) return nullptr;
    // learnWaiting lists the same six receivers. One added here must be added there too, or a
    // table refresh would end its learn.
    switch (row) {
        case 0: return p->moveUpReceiver();
        case 1: return p->moveDownReceiver();
        case 2: return p->randomReceiver();
        case 3: return p->floatPosReceiver();
        case 4: return p->indexReceiver();
        case 5: return p->itemNameReceiver();
        default: return nullptr;
    }
}

void PUBInspectorNavController::refresh() {
    CellInspectorTableController::refresh();
    if (auto p = popUp(); p && ignoreReceiversIfNotVisibleButton)
        ignoreReceiversIfNotVisibleButton->setState(p->ignoreReceiversIfNotVisible() ? ui::ControlState::On
                                                                                     : ui::ControlState::Off);
}

void PUBInspectorNavController::inspectNavReceiverAtIndex(int32_t index) {
    if (auto p = popUp()) p->inspectNavReceiverAtIndex(index);
}

// ---- the inspector

namespace {
// The pop-ups' slot: the inspector's hook, table reloads and the chosen item's selection.
class PUBInspectorSlotHook : public PUBInspectorHook {
public:
    explicit PUBInspectorSlotHook(const Ref<PUBInspector>& inspector) : forward_(inspector), inspector_(inspector) {}
    void setNeedsRefresh(bool flag) override { forward_.setNeedsRefresh(flag); }
    void inspectThisObject(const Ref<Object>& obj) override { forward_.inspectThisObject(obj); }
    // Adding to the inspection is the same as replacing it here, so this slot makes no difference
    // between the two calls.
    void inspectThisObjectToo(const Ref<Object>& obj) override { forward_.inspectThisObject(obj); }
    void uninspectThisObject(const Object* obj) override { forward_.uninspectThisObject(obj); }
    void uninspectAll() override { forward_.uninspectAll(); }
    Ref<Object> firstInspectedObject() const override { return forward_.firstInspectedObject(); }
    void setTablesNeedRefresh(bool flag) override {
        auto i = inspector_.lock();
        if (!i) return;
        // Any thread: the outline reloads on the main thread and draws nothing stale meanwhile
        // (shown or not: a hidden outline reloads when shown).
        if (flag && i->itemTable) {
            i->itemTable->setNeedsReloadBeforeDraw();
            i->itemTable->reloadData();
        }
        // Both values are passed on; false clears the flag without touching the outline.
        i->setTablesNeedRefresh(flag);
    }
    void setItemNeedsSelection(bool flag) override {
        // This only stores the request. The next refresh() hands it to the item controller.
        if (auto i = inspector_.lock()) i->setItemNeedsSelection(flag);
    }

private:
    InspectorSlotHook<PUBInspector> forward_;
    // Weak, so each use has to lock it first and does nothing once the inspector is gone.
    WeakRef<PUBInspector> inspector_;
};
}  // namespace

Ref<PUBInspector> PUBInspector::make() { return makeElement<PUBInspector>(); }

Ref<PUBInspector> PUBInspector::install() {
    // The static local runs its initialiser once, even with concurrent callers, so registration
    // and hook are set up a single time.
    static Ref<PUBInspector> instance = [] {
        auto i = make();
        InspectorChainManager::registerInspectorObject(i);
        PopUpButtonUIObject::inspectorInstance().set(std::make_shared<PUBInspectorSlotHook>(i));
        return i;
    }();
    return instance;
}

// The first item sets the candidate and a later one that differs turns it into -1: echo values 1,
// 1, 0 leave the state at 1, 1, then -1. A negative value from an item itself ends the loop as
// well.
int PUBInspector::echoState(PopUpButtonUIObject& p) {
    int state = -1;
    bool first = true;
    for (const auto& m : topLevelItems(p)) {
        const int e = int(m->echoEnabled());
        if (first) {
            state = e;
            first = false;
        } else if (e != state) {
            state = -1;
        }
        if (state < 0) break;
    }
    return state;
}

// Asks for boolReceiver() and not createBoolReceiver(), so that the question creates no receivers;
// an item without one is not waiting. Pages other than items and navigation give false.
bool PUBInspector::learnWaiting(PopUpButtonUIObject& p, int page) {
    if (page == kItems) {
        for (const Ref<PUBMenuItem>& m : PUBInspectorItemController::leavesOf(p))
            if (auto r = m->boolReceiver(); r && r->detectWaiting()) return true;
    } else if (page == kNavigation) {
        const Ref<KXNodeReceiver> nav[] = {p.moveUpReceiver(),   p.moveDownReceiver(), p.randomReceiver(),
                                           p.floatPosReceiver(), p.indexReceiver(),    p.itemNameReceiver()};
        for (const Ref<KXNodeReceiver>& r : nav)
            if (r && r->detectWaiting()) return true;
    }
    return false;
}

bool PUBInspector::refresh() {
    if (deleted()) return false;
    const bool result = ItemInspector::refresh();
    auto p = item();
    if (!p) return result;
    const int e = echoState(*p);
    if (echoItemsButton) {
        // The mixed state is permitted before it is set, and the permission is withdrawn once the
        // items agree.
        echoItemsButton->setAllowsMixedState(e < 0);
        echoItemsButton->setState(e < 0 ? ui::ControlState::Mixed : (e ? ui::ControlState::On : ui::ControlState::Off));
    }
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        view->setRightJustifiedStringTitle(p->displayString());
    if (itemController) {
        // The exchange reads and clears in one step, so a request from another thread is either
        // taken now or kept for the next refresh. It must be handed over before
        // itemController->refresh(), which carries it out.
        if (itemNeedsSelection_.exchange(false)) itemController->setItemNeedsSelection(true);
        itemController->refresh();
    }
    // The flag is only read here; tabViewElementChanged clears it at its end.
    if (tablesNeedRefresh_.load()) tabViewElementChanged();
    return result;
}

void PUBInspector::tabViewElementChanged() {
    const int page = tabView ? tabView->selectedTabViewIndex() : -1;
    auto p = item();
    // A learn the user started on a receiver of the shown page waits for its input: uninspecting
    // the receiver would end it, so a refresh of the tables keeps what the page inspects.
    const bool learning = p && learnWaiting(*p, page);
    if (p) {
        // Each exemption covers its own page, so a learn waiting on the items page does not keep a
        // navigation receiver inspected, nor the other way round.
        if (!(learning && page == kItems)) p->inspectItemAtIndex(-1);
        if (!(learning && page == kNavigation)) p->inspectNavReceiverAtIndex(-1);
        clearOtherPages(*p, true, false, false);
    }
    switch (page) {
        case kItems:
            if (learning) {
                if (itemController) itemController->refresh();
            } else {
                showTablePage(itemController, [](PUBInspectorItemController& c) { c.fixExpandStates(); });
            }
            break;
        case kNavigation:
            if (learning) {
                if (navController) navController->refresh();
            } else {
                showLearnTablePage(navController, navTable, p != nullptr);
            }
            break;
        case kSenders: showSendersPage(); break;
        case kPresets: showPresetsPage(p); break;
        case kEcho: showEchoPage(echoController); break;
        default: break;
    }
    tablesNeedRefresh_.store(false);
}

void PUBInspector::setUIItemDescription(const std::string& description) {
    ItemInspector::setUIItemDescription(description);
    // The text is read back from the inspector after the base has taken it, so the tables build on
    // the inspector's own description.
    describeTables(uiItemDescription(), itemController, navController);
}

void PUBInspector::echoItemsButtonUsed(Object*) {
    auto p = item();
    if (deleted() || !p || !echoItemsButton) return;
    // Mixed counts as on.
    const bool on = echoItemsButton->state() != ui::ControlState::Off;
    for (const auto& m : topLevelItems(*p)) {
        // The old value is read before it is overwritten, so only items that were not echoing
        // resend their last message. With 1, 0, 1 before switching on, just the second one does.
        const int64_t was = m->echoEnabled();
        m->setEchoEnabled(on);
        if (on && was != 1) m->resendLastEchoMsg();
    }
    setNeedsRefresh(true);
}
