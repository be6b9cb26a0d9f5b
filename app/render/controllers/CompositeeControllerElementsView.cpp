// The composition tab's local preset controls and the way typed crops reach the crop element.

#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "app/render/controllers/CompositeeControllerView.h"

namespace {
constexpr double kRowHeight = 28, kPresetLabelWidth = 84;

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}
}  // namespace

void CompositeeControllerView::buildElementControls() {
    WeakRef<CompositeeControllerView> weak = selfRef<CompositeeControllerView>();
    auto act = [weak](void (*fn)(CompositeeControllerView&, CompositeeController&)) {
        return ui::Action([weak, fn](Object*) {
            Ref<CompositeeControllerView> v = weak.lock();
            Ref<CompositeeController> c = v ? v->controller() : nullptr;
            if (c) fn(*v, *c);
        });
    };
    // Two rows along the bottom edge, below the rows the tab lays out from the top.
    const double popUpY = 4 + kRowHeight, buttonsY = 4;
    Ref<ui::TextField> label = ui::TextField::labelWithString("Presets");
    label->setFrame(gfx::Rect(4, popUpY + 2, kPresetLabelWidth, 20));
    addSubview(label);
    presetPopUpButton_ =
        ui::PopUpButton::initWithFrame(gfx::Rect(kPresetLabelWidth + 8, popUpY, kWidth - kPresetLabelWidth - 12, 24));
    presetPopUpButton_->setAction(act([](CompositeeControllerView& v, CompositeeController& c) {
        c.recallLocalPreset(v.presetPopUpButton_->titleOfSelectedItem());
        v.refreshElementControls();
    }));
    addSubview(presetPopUpButton_);

    presetNameField_ = ui::TextField::initWithFrame(gfx::Rect(4, buttonsY + 2, kPresetLabelWidth, 20));
    addSubview(presetNameField_);
    const double buttonWidth = (kWidth - kPresetLabelWidth - 12 - 2 * 4) / 3;
    auto button = [&](int i, const char* title, void (*fn)(CompositeeControllerView&, CompositeeController&)) {
        Ref<ui::Button> b = ui::Button::buttonWithTitle(title, act(fn));
        b->setFrame(gfx::Rect(kPresetLabelWidth + 8 + i * (buttonWidth + 4), buttonsY, buttonWidth, 24));
        addSubview(b);
        return b;
    };
    presetSaveButton_ = button(0, "Save", [](CompositeeControllerView& v, CompositeeController& c) {
        const std::string name = trimmed(v.presetNameField_->stringValue());
        if (name.empty()) {
            if (Ref<LocalPresetUIObject> list = c.localPresetItem()) list->plusButtonUsed();
        } else {
            c.saveLocalPreset(name);
        }
        v.refreshElementControls();
    });
    presetRenameButton_ = button(1, "Rename", [](CompositeeControllerView& v, CompositeeController& c) {
        const std::string chosen = v.presetPopUpButton_->titleOfSelectedItem();
        if (!chosen.empty()) c.renameLocalPreset(chosen, trimmed(v.presetNameField_->stringValue()));
        v.refreshElementControls();
    });
    presetDeleteButton_ = button(2, "Delete", [](CompositeeControllerView& v, CompositeeController& c) {
        const std::string chosen = v.presetPopUpButton_->titleOfSelectedItem();
        if (!chosen.empty()) c.deleteLocalPreset(chosen);
        v.refreshElementControls();
    });
}

void CompositeeControllerView::refreshElementControls() {
    Ref<CompositeeController> c = controller();
    Ref<LocalPresetUIObject> list = c ? c->localPresetItem() : nullptr;
    if (!list || !presetPopUpButton_) return;
    const std::vector<std::string> names = list->presetNames();
    if (presetPopUpButton_->itemTitles() != names) {
        presetPopUpButton_->removeAllItems();
        presetPopUpButton_->addItemsWithTitles(names);
    }
    const std::optional<std::string> last = list->lastTriggeredPresetName();
    if (!last || !presetPopUpButton_->selectItemWithTitle(*last)) presetPopUpButton_->selectItemAtIndex(kNotFound);
}

void CompositeeControllerView::cropTyped(const gfx::Rect& crop) {
    Ref<CompositeeController> c = controller();
    Ref<RectangleElement> element = c ? c->rectElement() : nullptr;
    if (element && element->setRect(crop)) element->bang();
}
