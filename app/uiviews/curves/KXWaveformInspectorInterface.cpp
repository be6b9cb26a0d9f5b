// The pane of the "Waveform Inspector": the node table over the expression field, the add and
// remove buttons, the even-spacing switch and the locked notice.

#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/uiviews/curves/KXWaveformInspector.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/ScrollView.h"

namespace {
// Builds the controls, stores them in the inspector's outlets and returns the pane as the one
// top-level object. An owner of another class gets an empty list and no outlet is touched.
std::vector<Ref<Object>> buildInspector(const Ref<Object>& owner) {
    using I = KXWaveformInspector;
    auto inspector = std::dynamic_pointer_cast<I>(owner);
    if (!inspector) return {};
    constexpr double kWidth = 284;
    // From the bottom up, the buttons take 4 to 26, the expression field 32 to 54 and the table 60
    // to 256 of the 260 points. A taller row has to push the ones above it.
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kWidth, 260));
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(4, 60, kWidth - 8, 196));
    scroll->setHasVerticalScroller(true);
    auto table = ui::TableView::initWithFrame(gfx::Rect(0, 0, kWidth - 8, 196));
    // The identifiers are the strings the inspector compares in objectValueForTableColumn() and
    // setObjectValue(), so a renamed one leaves its column blank and its edits without effect. The
    // widths add up to 236 of the 276 points available.
    for (auto [id, title, width] :
         std::initializer_list<std::tuple<const char*, const char*, double>>{{"type", "Type", 34},
                                                                             {"x", "X", 44},
                                                                             {"y", "Y", 44},
                                                                             {"useControlPoint", "CP", 26},
                                                                             {"controlX", "CP X", 44},
                                                                             {"controlY", "CP Y", 44}}) {
        auto c = ui::TableColumn::initWithIdentifier(id);
        c->setTitle(title);
        c->setWidth(width);
        c->setEditable(true);
        table->addTableColumn(c);
    }
    scroll->setDocumentView(table);
    pane->addSubview(scroll);
    // The inspector fills both roles: as data source it supplies and stores cell values, as
    // delegate it hears selection changes and updates the expression field.
    table->setDataSource(inspector);
    table->setDelegate(inspector);
    inspector->tableView = table;
    inspector->exprField = ui::TextField::initWithFrame(gfx::Rect(4, 32, kWidth - 8, 22));
    inspector->exprField->setEditable(true);
    inspector->exprField->setStringValue("-");
    // Starts in the state showExpressionOf() gives for no node, and stays so until a type 8 node
    // is selected.
    inspector->exprField->setEnabled(false);
    inspector->exprField->setAction(ui::Action::bind(inspector, &I::exprItemUsed));
    pane->addSubview(inspector->exprField);
    inspector->addButton = ui::Button::buttonWithTitle("+", ui::Action::bind(inspector, &I::addNodeButtonUsed));
    inspector->addButton->setFrame(gfx::Rect(4, 4, 28, 22));
    inspector->removeButton =
        ui::Button::buttonWithTitle("-", ui::Action::bind(inspector, &I::removeSelectedNodeButtonUsed));
    inspector->removeButton->setFrame(gfx::Rect(36, 4, 28, 22));
    inspector->autospaceButton =
        ui::Button::checkboxWithTitle("Even Spacing", ui::Action::bind(inspector, &I::autoSpaceButtonUsed));
    inspector->autospaceButton->setFrame(gfx::Rect(70, 4, 110, 22));
    inspector->lockField = ui::TextField::labelWithString("Locked");
    inspector->lockField->setFrame(gfx::Rect(190, 6, 80, 18));
    // Hidden until the inspector's refresh() finds a locked curve.
    inspector->lockField->setHidden(true);
    // The controls have different classes, so each is converted to a view reference to give the
    // list a single element type.
    for (const auto& v : {Ref<ui::View>(inspector->addButton), Ref<ui::View>(inspector->removeButton),
                          Ref<ui::View>(inspector->autospaceButton), Ref<ui::View>(inspector->lockField)})
        pane->addSubview(v);
    pane->setObject(inspector);
    inspector->setObjectView(pane);
    return {pane};
}
}  // namespace

JEXO_REGISTER_INTERFACE(KXWaveformInspector, buildInspector)
