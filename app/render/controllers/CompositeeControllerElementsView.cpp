// The composition tab's local preset controls and the way typed crops reach the crop element.

#include "app/elements/base/ElementBoxView.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "app/elements/rectangle/RectangleElementView.h"
#include "app/render/controllers/CompositeeControllerView.h"

namespace {
// Shared by the label and the name field, so the pop-up and the buttons beside them both start at
// x = 92 (84 + 8).
constexpr double kPresetLabelWidth = 84;

// Strips blanks from both ends and keeps inner ones: two spaces, "My preset" and a newline give
// first 2, last 10 and so 9 characters. Text of blanks alone gives an empty string, which
// presetSaveUsed() treats as no name.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}
}  // namespace

void CompositeeControllerView::buildElementControls() {
    // The view owns these controls and they own their actions, so a strong reference here would
    // form a cycle and keep the view alive.
    WeakRef<CompositeeControllerView> weak = selfRef<CompositeeControllerView>();
    auto act = [weak](void (CompositeeControllerView::*handler)()) {
        return ui::Action([weak, handler](Object*) {
            if (Ref<CompositeeControllerView> v = weak.lock()) ((*v).*handler)();
        });
    };
    // Two rows above the parameter panel, below the rows the tab lays out from the top.
    const double buttonsY = kPanelHeight + 2, popUpY = buttonsY + kRow;
    Ref<ui::TextField> label = ui::TextField::labelWithString("Presets");
    label->setFrame(gfx::Rect(4, popUpY + 2, kPresetLabelWidth, 20));
    addSubview(label);
    presetPopUpButton_ =
        ui::PopUpButton::initWithFrame(gfx::Rect(kPresetLabelWidth + 8, popUpY, kWidth - kPresetLabelWidth - 12, 24));
    presetPopUpButton_->setAction(act(&CompositeeControllerView::presetChosen));
    addSubview(presetPopUpButton_);

    presetNameField_ = ui::TextField::initWithFrame(gfx::Rect(4, buttonsY + 2, kPresetLabelWidth, 20));
    addSubview(presetNameField_);
    // What is left beside the label column, less two gaps of 4, split in three. With a kWidth of
    // 302 each button would be 66 wide and the last would end at 298, leaving a margin of 4.
    const double buttonWidth = (kWidth - kPresetLabelWidth - 12 - 2 * 4) / 3;
    auto button = [&](int i, const char* title, void (CompositeeControllerView::*handler)()) {
        Ref<ui::Button> b = ui::Button::buttonWithTitle(title, act(handler));
        b->setFrame(gfx::Rect(kPresetLabelWidth + 8 + i * (buttonWidth + 4), buttonsY, buttonWidth, 24));
        addSubview(b);
        return b;
    };
    presetSaveButton_ = button(0, "Save", &CompositeeControllerView::presetSaveUsed);
    presetRenameButton_ = button(1, "Rename", &CompositeeControllerView::presetRenameUsed);
    presetDeleteButton_ = button(2, "Delete", &CompositeeControllerView::presetDeleteUsed);

    // The strip is built on the list itself, so it is made only when the controller can supply
    // one.
    if (Ref<CompositeeController> c = controller(); c && c->localPresetItem()) {
        presetStrip_ = LocalPresetUIObjectControl::initWithFrame(
            gfx::Rect(4, popUpY + kRow + 2, kWidth - 8, kStripHeight - 4), c->localPresetItem());
        addSubview(presetStrip_);
    }
}

// y is the bottom of the typed crop row, and coordinates grow upwards: the box's top edge sits 4
// below it. Its height is the title plus four rows of 22. Without an element, the page keeps just
// its typed fields.
void CompositeeControllerView::buildCropElementBox(ui::View& page, double y) {
    Ref<CompositeeController> c = controller();
    Ref<RectangleElement> element = c ? c->rectElement() : nullptr;
    if (!element) return;
    constexpr double kSliderHeight = 20;
    const double height = ElementBoxView::kTitleHeight + 4 * (kSliderHeight + 2);
    cropElementBox_ = rectangleviews::makeRectangleView(gfx::Rect(4, y - 4 - height, kWidth - 14, height), element).box;
    page.addSubview(cropElementBox_);
}

// The refresh runs even if the recall fails, so the pop-up goes back to the preset that was last
// triggered.
void CompositeeControllerView::presetChosen() {
    if (Ref<CompositeeController> c = controller()) c->recallLocalPreset(presetPopUpButton_->titleOfSelectedItem());
    refreshElementControls();
}

void CompositeeControllerView::presetSaveUsed() {
    Ref<CompositeeController> c = controller();
    if (!c) return;
    const std::string name = trimmed(presetNameField_->stringValue());
    if (!name.empty())
        c->saveLocalPreset(name);
    else if (Ref<LocalPresetUIObject> list = c->localPresetItem())
        list->plusButtonUsed();
    refreshElementControls();
}

// The pop-up says which preset to rename and the text field supplies the new name. Nothing happens
// to the list when no preset is selected.
void CompositeeControllerView::presetRenameUsed() {
    const std::string chosen = presetPopUpButton_->titleOfSelectedItem();
    if (Ref<CompositeeController> c = controller(); c && !chosen.empty())
        c->renameLocalPreset(chosen, trimmed(presetNameField_->stringValue()));
    refreshElementControls();
}

void CompositeeControllerView::presetDeleteUsed() {
    const std::string chosen = presetPopUpButton_->titleOfSelectedItem();
    if (Ref<CompositeeController> c = controller(); c && !chosen.empty()) c->deleteLocalPreset(chosen);
    refreshElementControls();
}

// Runs after each preset action and from refresh(), so changes made elsewhere reach the pop-up
// too. It does nothing until the pop-up has been built.
void CompositeeControllerView::refreshElementControls() {
    Ref<CompositeeController> c = controller();
    Ref<LocalPresetUIObject> list = c ? c->localPresetItem() : nullptr;
    if (!list || !presetPopUpButton_) return;
    const std::vector<std::string> names = list->presetNames();
    // The menu is refilled only when the names or their order differ, since refreshes also come
    // from changes unrelated to presets.
    if (presetPopUpButton_->itemTitles() != names) {
        presetPopUpButton_->removeAllItems();
        presetPopUpButton_->addItemsWithTitles(names);
    }
    const std::optional<std::string> last = list->lastTriggeredPresetName();
    // No selection is shown if no preset was triggered or its title is no longer in the menu: with
    // A and B listed and C last triggered, the pop-up is cleared.
    if (!last || !presetPopUpButton_->selectItemWithTitle(*last)) presetPopUpButton_->selectItemAtIndex(kNotFound);
}

// Typed values go through the element, not straight to the controller, so its own controls and the
// crop stay in step. If setRect() refuses them, bang() is skipped and the crop is unchanged;
// cropFieldUsed() notices that and refreshes the fields.
void CompositeeControllerView::cropTyped(const gfx::Rect& crop) {
    Ref<CompositeeController> c = controller();
    Ref<RectangleElement> element = c ? c->rectElement() : nullptr;
    if (element && element->setRect(crop)) element->bang();
}
