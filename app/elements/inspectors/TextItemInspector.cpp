/*
 * Keeps the visible page of the text field inspector in step with the inspected item. Refresh
 * rebuilds the tables only when tablesNeedRefresh_ is set, and does so through
 * tabViewElementChanged, which fills the selected page and then clears the flag.
 */
#include "app/elements/inspectors/TextItemInspector.h"

#include "app/control/inspectors/InspectorSlotHook.h"
#include "app/foundation/inspectors/InspectorChainManager.h"

namespace {
using TextItemInspectorSlotHook = TablesInspectorSlotHook<TextItemInspector, TextFieldInspectorHook>;
}  // namespace

Ref<TextItemInspector> TextItemInspector::make() { return makeElement<TextItemInspector>(); }

Ref<TextItemInspector> TextItemInspector::install() {
    // The initialiser of this static runs once, so registering and filling the text fields' slot
    // happen on the first call only.
    static Ref<TextItemInspector> instance = [] {
        auto i = make();
        InspectorChainManager::registerInspectorObject(i);
        StringElementTextField::inspectorInstance().set(std::make_shared<TextItemInspectorSlotHook>(i));
        return i;
    }();
    return instance;
}

bool TextItemInspector::refresh() {
    if (deleted()) return false;
    const bool result = ItemInspector::refresh();
    // Without an item the flag stays set, so the reload waits until one is inspected.
    if (item() && tablesNeedRefresh_.load()) tabViewElementChanged();
    return result;
}

void TextItemInspector::tabViewElementChanged() {
    const int page = tabView ? tabView->selectedTabViewIndex() : kReceivers;
    auto it = item();
    if (it) {
        clearOtherPages(*it, page == kReceivers, page == kSenders, false);
        if (page == kReceivers) StringNodeReceiver::inspectorInstance().setNeedsRefresh();
    }
    if (page == kReceivers)
        showReceiversPage(it);
    else if (page == kSenders)
        showSendersPage();
    tablesNeedRefresh_.store(false);
}

void TextItemInspector::setUIItemDescription(const std::string& description) {
    ItemInspector::setUIItemDescription(description);
    describeTables(uiItemDescription());
}
