/*
 * Shows one inspected button in four tab pages and adds the button commands to the contextual
 * menu. install() creates and registers the single instance, then hooks up the menu on each call.
 * refresh() updates the title, the echo switch and the available pages, and hands over to
 * tabViewElementChanged() when the tables are marked stale. That method fills only the page in
 * front and clears the mark, so hidden pages cost nothing until they are chosen.
 */
#include "app/elements/inspectors/ButtonInspector.h"

#include "app/control/inspectors/InspectorSlotHook.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"

Ref<ButtonInspector> ButtonInspector::make() { return makeElement<ButtonInspector>(); }

Ref<ButtonInspector> ButtonInspector::install() {
    // Creation, registration and the slot hook happen on the first call only; later calls just
    // repeat the command hook below.
    static Ref<ButtonInspector> instance = [] {
        auto i = make();
        InspectorChainManager::registerInspectorObject(i);
        ButtonUIObject::inspectorInstance().set(
            std::make_shared<TablesInspectorSlotHook<ButtonInspector, TablesInspectorHook>>(i));
        return i;
    }();
    // The shell resets its hooks when it stops; every start installs this one again.
    WeakRef<ButtonInspector> weak = instance;
    ButtonUIObjectControl::contextualCommands.install([weak](ui::Menu& menu) {
        if (auto b = weak.lock()) b->addContextualCommands(menu);
    });
    return instance;
}

std::string ButtonInspector::titleFor(const ButtonUIObject& b) {
    // Type 0 has a single title. Another type with the titles "Mute" and "Muted" shows
    // "Mute/Muted".
    if (b.buttonType() == 0) return b.title();
    return b.title() + "/" + b.title2();
}

bool ButtonInspector::refresh() {
    if (deleted()) return false;
    const bool result = ItemInspector::refresh();
    auto b = item();
    if (!b) return result;
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        view->setRightJustifiedStringTitle(titleFor(*b));
    // These values count only for a button without receivers, because the first receiver
    // overwrites both.
    int allowed = b->buttonType() != 0 ? 1 : 0, enabled = 0;
    bool first = true;
    b->receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) {
        const int a = r->echoAllowed() ? 1 : 0, e = r->echoEnabled() ? 1 : 0;
        if (first) {
            allowed = a;
            enabled = e;
            first = false;
            return;
        }
        // -1 means that the receivers disagree. It stays once set, since a later 0 or 1 differs
        // from it too: 1, 0, 1 ends as -1.
        if (allowed != a) allowed = -1;
        if (enabled != e) enabled = -1;
    });
    if (echoItemsButton) {
        echoItemsButton->setAllowsMixedState(enabled < 0);
        echoItemsButton->setState(enabled < 0 ? ui::ControlState::Mixed
                                              : (enabled ? ui::ControlState::On : ui::ControlState::Off));
        // Hidden only when no receiver allows echo; a mixed -1 keeps the switch visible.
        echoItemsButton->setHidden(allowed == 0);
    }
    bool changedPage = false;
    if (tabView) {
        // The mask has one bit per page: 11 is 15 without bit 2, the position of kPresets.
        tabView->setButtonEnableMask(b->allowPresets() ? 15 : 11);
        if (!b->allowPresets() && tabView->selectedTabViewIndex() == kPresets) {
            tabView->selectTabViewItemAtIndex(kReceivers);
            changedPage = true;
        }
    }
    if (!changedPage && tablesNeedRefresh_.load()) tabViewElementChanged();
    return result;
}

void ButtonInspector::tabViewElementChanged() {
    // Without a tab view the echo page is assumed, so just the echo controller is refreshed.
    const int page = tabView ? tabView->selectedTabViewIndex() : kEcho;
    auto b = item();
    if (b) {
        clearOtherPages(*b, page == kReceivers, page == kSenders, page == kPresets);
        BoolNodeReceiver::inspectorInstance().setNeedsRefresh();
    }
    switch (page) {
        case kReceivers: showReceiversPage(b); break;
        case kSenders: showSendersPage(); break;
        case kPresets: showPresetsPage(b); break;
        case kEcho:
            if (echoController) echoController->refresh();
            break;
        default: break;
    }
    tablesNeedRefresh_.store(false);
}

void ButtonInspector::setUIItemDescription(const std::string& description) {
    ItemInspector::setUIItemDescription(description);
    // The text is read back after the base has taken it, so the tables use what the base reports.
    describeTables(uiItemDescription());
}

void ButtonInspector::echoItemsButtonUsed(Object*) {
    auto b = item();
    if (deleted() || !b || !echoItemsButton) return;
    // Mixed counts as on here, as only Off turns echo off.
    setEcho(*b, echoItemsButton->state() != ui::ControlState::Off);
}

void ButtonInspector::addContextualCommands(ui::Menu& menu) {
    using B = ButtonInspector;
    addDetectCommands<B>(menu);
    addCommand<B>(menu, "Create Preset", &B::menuCreatePreset);
    addEchoAndSourceCommands<B>(menu);
    addCommand<B>(menu, "Copy Button", &B::menuCopy);
    addCommand<B>(menu, "Paste Button", &B::menuPaste);
}
