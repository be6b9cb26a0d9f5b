// The pane of "Media Bin UI Sync": the template table over its add, remove and reset buttons.

#include "app/elements/inspectors/InspectorPages.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/plugins/mediabin/MBStateSenderInspector.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
using namespace inspectorpages;
using I = MBStateSenderInspector;
constexpr double kHeight = 220;

// Gives an empty list when the owner is of another class.
std::vector<Ref<Object>> buildInspector(const Ref<Object>& owner) {
    auto i = std::dynamic_pointer_cast<I>(owner);
    if (!i) return {};
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kPaneWidth, kHeight));
    // With a height of 220 the table runs from 24 to 188 and the buttons start at 192, a gap of 4.
    i->tableView = KXNSTableView::initWithFrame(gfx::Rect(4, 24, kPaneWidth - 8, kHeight - 56));
    i->tableView->setHeaderVisible(true);
    // removeButtonUsed takes out all the selected rows at once.
    i->tableView->setAllowsMultipleSelection(true);
    i->tableView->setDataSource(i);
    i->tableView->setDelegate(i);
    // The columns must be kept in these outlets: the inspector tells a cell's column by comparing
    // pointers with them, not by the identifier.
    i->keyPathColumn = column(i->tableView, "keyPath", "Key Path", 80);
    i->valueColumn = column(i->tableView, "value", "Value", 70);
    i->senderTypeColumn = column(i->tableView, "senderType", "Type", 60);
    i->clipStateColumn = column(i->tableView, "clipState", "State", 50);
    pane->addSubview(i->tableView);
    i->addButton = button(pane, "+", act(i, &I::addButtonUsed), 4, kHeight - 28, 32);
    i->removeButton = button(pane, "-", act(i, &I::removeButtonUsed), 40, kHeight - 28, 32);
    i->resetButton = button(pane, "Reset", act(i, &I::resetToDefault), 80, kHeight - 28, 70);
    pane->setObject(i);
    // refresh() finds the pane through this link to set its title.
    i->setObjectView(pane);
    return {pane};
}
}  // namespace

JEXO_REGISTER_INTERFACE(MBStateSenderInspector, buildInspector)
