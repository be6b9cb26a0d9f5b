// The slider preset inspector's pane: one row of 24 points per restored part, top down, a
// switch on the left and the part's text beside it.

#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/uiobjects/inspectors/SliderPresetInspector.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
std::vector<Ref<Object>> build(const Ref<Object>& owner) {
    auto inspector = std::dynamic_pointer_cast<SliderPresetInspector>(owner);
    if (!inspector) return {};
    auto& i = *inspector;
    const int rows = SliderPresetInspector::kRows;
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 284, 24 * rows + 32));
    pane->setObject(inspector);
    inspector->setObjectView(pane);
    const char* titles[rows] = {"Envelope", "Value", "Sending", "Marks", "Receiving"};
    Ref<ui::TextField>* fields[rows] = {&i.envField, &i.valField, &i.sendingField, &i.marksField, &i.rcvField};
    for (int row = 0; row < rows; ++row) {
        const double y = 24 + 24 * row;  // top down
        auto check =
            ui::Button::checkboxWithTitle(titles[row], ui::Action::bind(inspector, &SliderPresetInspector::matrixUsed));
        check->setFrame(gfx::Rect(8, y, 96, 20));
        pane->addSubview(check);
        i.presetRestoreMatrix[row] = check;
        auto field = ui::TextField::initWithFrame(gfx::Rect(108, y, 168, 20));
        field->setEditable(false);
        pane->addSubview(field);
        *fields[row] = field;
    }
    return {pane};
}
}  // namespace

JEXO_REGISTER_INTERFACE(SliderPresetInspector, build)
