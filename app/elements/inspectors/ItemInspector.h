#pragma once
// What the slider and button inspectors share: one item at a time (an inspect replaces what is
// shown), a flag that re-synchronises the table pages on the next refresh (raised by every
// inspect, the hardware-learn notification, a learn's start or end and the item), the
// receive, send and presets pages, and the contextual-menu commands that work on the item's
// receivers. Main thread, except setTablesNeedRefresh (any thread).

#include <atomic>
#include <functional>

#include "app/control/ground/HardwareLearn.h"
#include "app/control/inspectors/MarkingInspector.h"
#include "app/elements/inspectors/CellInspectorTables.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Menu.h"

template <class Item>
class ItemInspector : public MarkingInspector {
public:
    Ref<Item> item() const { return std::dynamic_pointer_cast<Item>(firstInspectedObject()); }

    void prepareToBeDeleted() override {
        hardwareLearnToken_ = {};
        detectToken_ = {};
        MarkingInspector::prepareToBeDeleted();
    }
    void setTablesNeedRefresh(bool flag) {
        tablesNeedRefresh_.store(flag);
        if (flag) setNeedsRefresh(true);
    }
    bool tablesNeedRefresh() const { return tablesNeedRefresh_.load(); }
    // The page change: clears the item's sub-objects of the other pages and shows this one.
    virtual void tabViewElementChanged() = 0;
    bool quietlyAddOrRemoveFromChainIfNecessary() override {
        if (countOfObjectsInInspector() == 0 && chain()) tabViewElementChanged();
        return MarkingInspector::quietlyAddOrRemoveFromChainIfNecessary();
    }

    // Learn mode's follow-up of a press on the item: the receive page (presetRow -1), or the
    // presets page with that preset's row selected.
    virtual std::string receivePageTitle() const { return "Receiving"; }
    void showLearnPage(long presetRow) {
        if (!tabView) return;
        const std::string title = presetRow < 0 ? receivePageTitle() : "Presets";
        if (tabView->selectedTabViewTitle() != title) tabView->selectTabViewWithTitle(title);
        if (presetRow >= 0 && presetsTable) tableviews::selectRowIndex(*presetsTable, presetRow);
    }

    // Contextual-menu commands on the item (nothing without one).
    void menuDetect(ReceiverDetectKind kind) {
        if (auto it = item())
            if (auto r = firstReceiver(*it)) r->startDetect(kind);
    }
    void menuDataSourcePicked(const std::string& path) {
        auto it = item();
        if (auto r = it ? firstReceiver(*it) : nullptr) cellinspector::useSource(*r, path);
    }
    void menuCreatePreset() {
        auto it = item();
        if (!it) return;
        Value snap = it->createLocalSnapshot();
        if (snap.isNull()) return;
        if (auto p = it->createNewPreset()) p->setSnap(snap);
        setTablesNeedRefresh(true);
    }
    void menuEnableEcho() {
        if (auto it = item()) setEcho(*it, true);
    }
    void menuDisableEcho() {
        if (auto it = item()) setEcho(*it, false);
    }
    void menuDisableAllDataSources() {
        if (auto it = item())
            it->receiverArray()->lockForEach([](const Ref<KXNodeReceiver>& r) { r->setEnabled(false); });
    }

    // Outlets.
    Ref<CellInspectorReceiverController> valueController;
    Ref<CellInspectorSenderController> senderController;
    Ref<CellInspectorPresetsController> presetsController;
    Ref<KXNSTableView> valueTable, senderTable, presetsTable;
    Ref<KXNSTabView> tabView;

protected:
    explicit ItemInspector(const char* name) : MarkingInspector(true) {
        setName(name);
        hardwareLearnToken_ = NotificationCenter::defaultCenter().addObserver(
            "HardwareLearnFlagChangedNotification", nullptr,
            [this](const Notification&) { setTablesNeedRefresh(true); });
        // A learn that starts or ends shows in the receive table (hardware-learn mode's
        // learns, which follow every inspection, show nothing).
        detectToken_ = NotificationCenter::defaultCenter().addObserver(kReceiverDetectChangedNotification, nullptr,
                                                                       [this](const Notification&) {
                                                                           if (!hardwarelearn::hardwareLearnFlag())
                                                                               setTablesNeedRefresh(true);
                                                                       });
    }
    void markInspected(const Ref<Object>& object, bool inspected) override {
        if (auto it = std::dynamic_pointer_cast<Item>(object)) it->setInspected(inspected);
    }
    void willChangeInspection() override { setTablesNeedRefresh(true); }

    // Every receiver's echo on or off; one that was off and goes on resends its last echo.
    static void setEcho(Item& it, bool on) {
        it.receiverArray()->lockForEach([on](const Ref<KXNodeReceiver>& r) {
            const bool was = r->echoEnabled();
            r->setEchoEnabled(on);
            if (on && !was) r->resendLastEchoMsg();
        });
    }
    // The receivers' common echo: 1 all on, 0 all off, -1 mixed or no receiver.
    static int echoState(Item& it) {
        int state = -2;
        it.receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) {
            const int e = r->echoEnabled() ? 1 : 0;
            state = state == -2 ? e : (state == e ? e : -1);
        });
        return state == -2 ? -1 : state;
    }
    static void showEchoState(const Ref<ui::Button>& b, int state) {
        if (!b) return;
        b->setAllowsMixedState(state < 0);
        b->setState(state < 0 ? ui::ControlState::Mixed : (state ? ui::ControlState::On : ui::ControlState::Off));
    }
    // The first receiver, made when the item has none.
    static Ref<KXNodeReceiver> firstReceiver(Item& it) {
        if (auto r = it.receiverArray()->lockFirstObject()) return r;
        return it.createNewReceiver();
    }
    // Whether one of the item's receivers waits for a learn the user started (a refresh of the
    // tables keeps such a receiver inspected: uninspecting it would end the learn).
    static bool receiverLearnWaiting(Item& it) {
        bool waiting = false;
        it.receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) { waiting |= r && r->detectWaiting(); });
        return waiting;
    }
    // The item's inspected receiver, sender and preset cleared unless their page shows.
    void clearOtherPages(Item& it, bool receivers, bool senders, bool presets) {
        constexpr int64_t none = cellinspector::kNone;
        if (!receivers) it.inspectReceiverAtIndex(none);
        if (!senders) it.inspectSenderAtIndex(none);
        if (!presets) it.inspectPresetAtIndex(none);
    }
    // The receive page shown; in hardware-learn mode with nothing selected, row 0 is (made first
    // when the item has no receiver).
    void showReceiversPage(const Ref<Item>& it) {
        if (valueController) {
            valueController->refresh();
            valueController->popLatentSelection();
            valueController->pushTableSelectionToInspector();
        }
        if (!it || !valueTable || !hardwarelearn::hardwareLearnFlag() || valueTable->selectedRow() != kNotFound) return;
        if (it->receiverArray()->lockCount() == 0) {
            it->createNewReceiver();
            valueTable->reloadData();
        }
        tableviews::selectRowIndex(*valueTable, 0);
    }
    void showSendersPage() {
        if (senderTable) senderTable->reloadData();
        if (senderController) {
            senderController->popLatentTableSelectionIndex();
            senderController->pushTableSelectionToInspector();
        }
    }
    void showPresetsPage(const Ref<Item>& it) {
        if (presetsController) {
            presetsController->refresh();
            presetsController->popLatentTableSelectionIndex();
            presetsController->pushTableSelectionToInspector();
        }
        if (it && presetsTable && hardwarelearn::hardwareLearnFlag() && presetsTable->selectedRow() == kNotFound &&
            it->presetArrayCount() > 0)
            tableviews::selectRowIndex(*presetsTable, 0);
    }
    // The tab view, the shared tables' controllers and then an inspector's own controllers get
    // the description.
    template <class... Controllers>
    void describeTables(const std::string& d, const Ref<Controllers>&... own) {
        if (tabView) tabView->setUIItemDescription(d + ", Tab View");
        if (valueController) valueController->setUIItemDescription(d);
        if (senderController) senderController->setUIItemDescription(d);
        if (presetsController) presetsController->setUIItemDescription(d);
        ((own ? own->setUIItemDescription(d) : void()), ...);
    }
    // A table page shown: its controller refreshed (then fn run on it), the page's last
    // selection taken again and pushed to the item.
    template <class Controller, class Fn>
    static void showTablePage(const Ref<Controller>& c, Fn afterRefresh) {
        if (!c) return;
        c->refresh();
        afterRefresh(*c);
        c->popLatentTableSelectionIndex();
        c->pushTableSelectionToInspector();
    }
    template <class Controller>
    static void showTablePage(const Ref<Controller>& c) {
        showTablePage(c, [](Controller&) {});
    }
    // The same for a page whose table selects row 0 in hardware-learn mode while an item is
    // shown and nothing is selected.
    template <class Controller>
    static void showLearnTablePage(const Ref<Controller>& c, const Ref<KXNSTableView>& table, bool hasItem) {
        showTablePage(c);
        if (hasItem && table && hardwarelearn::hardwareLearnFlag() && table->selectedRow() == kNotFound)
            tableviews::selectRowIndex(*table, 0);
    }
    static void showEchoPage(const Ref<CellInspectorEchoController>& c) {
        if (c) c->refresh();
    }

    // Menu entries running a command on this inspector (held weakly).
    template <class Self>
    void addCommand(ui::Menu& menu, const char* title, void (Self::*command)()) {
        WeakRef<Self> weak = selfRef<Self>();
        menu.addItem(ui::MenuItem::initWithTitle(title, ui::Action([weak, command](Object*) {
                                                     if (auto i = weak.lock()) ((*i).*command)();
                                                 })));
    }
    template <class Self>
    void addDetectCommands(ui::Menu& menu) {
        WeakRef<Self> weak = selfRef<Self>();
        menu.addItem(ui::MenuItem::separatorItem());
        for (auto kind : {ReceiverDetectKind::All, ReceiverDetectKind::MIDI, ReceiverDetectKind::OSC,
                          ReceiverDetectKind::DMX, ReceiverDetectKind::Key})
            menu.addItem(ui::MenuItem::initWithTitle(std::string("Detect ") + kReceiverDetectKindTitles[int(kind)],
                                                     ui::Action([weak, kind](Object*) {
                                                         if (auto i = weak.lock()) i->menuDetect(kind);
                                                     })));
        menu.addItem(ui::MenuItem::separatorItem());
    }
    template <class Self>
    void addEchoAndSourceCommands(ui::Menu& menu) {
        addCommand<Self>(menu, "Enable Echo", &Self::menuEnableEcho);
        addCommand<Self>(menu, "Disable Echo", &Self::menuDisableEcho);
        addCommand<Self>(menu, "Disable All Data Sources", &Self::menuDisableAllDataSources);
    }

    std::atomic<bool> tablesNeedRefresh_{true};

private:
    NotificationToken hardwareLearnToken_, detectToken_;
};
