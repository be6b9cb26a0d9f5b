#pragma once
// The base of the item-preset inspectors: one switch per part of the item a trigger restores,
// top down, each beside the text of that part of the stored state, and the preset's name in
// the title bar. The kind gives its preset class, the bit of each row, the texts and the text
// fields (Self::kRowBits, Self::texts, Self::textFields). Main thread.

#include <array>
#include <optional>
#include <string>

#include "app/control/inspectors/InspectorSlotHook.h"
#include "app/control/inspectors/MarkingInspector.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/uiobjects/base/KXUIObjectPreset.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

template <class Self, class P, int N>
class PresetRestoreInspector : public MarkingInspector {
public:
    static constexpr int kRows = N;

    // The one inspector, made on first use, registered with the inspector chain and installed
    // in the preset class's slot.
    static Ref<Self> install(ReceiverInspectorSlot& slot) {
        static Ref<Self> instance = [&slot] {
            auto i = makeElement<Self>();
            InspectorChainManager::registerInspectorObject(i);
            slot.set(std::make_shared<InspectorSlotHook<Self>>(i));
            return i;
        }();
        return instance;
    }

    Ref<P> inspectedPreset() const { return std::dynamic_pointer_cast<P>(firstInspectedObject()); }

    // Shows the first inspected preset; answers the base's result.
    bool refresh() override {
        if (deleted()) return false;
        const bool result = InspectorObject::refresh();
        auto preset = inspectedPreset();
        if (!preset) return result;
        const int32_t flag = preset->presetUpdateFlag();
        for (int row = 0; row < N; ++row)
            if (presetRestoreMatrix[row])
                presetRestoreMatrix[row]->setState((flag & Self::kRowBits[row]) ? ui::ControlState::On
                                                                                : ui::ControlState::Off);
        const std::array<std::optional<std::string>, N> texts = Self::texts(*preset);
        const std::array<Ref<ui::TextField>*, N> fields = static_cast<Self&>(*this).textFields();
        for (int row = 0; row < N; ++row)
            if (*fields[row]) (*fields[row])->setStringValue(texts[row].value_or(""));
        const std::string name = preset->presetName();
        if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
            view->setRightJustifiedStringTitle(name.empty() ? std::string() : "(" + name + ")");
        return result;
    }

    // A switch clicked: the preset restores exactly the parts whose switches are on.
    void matrixUsed(Object*) {
        auto preset = inspectedPreset();
        if (!preset) return;
        int32_t flag = 0;
        for (int row = 0; row < N; ++row)
            if (presetRestoreMatrix[row] && presetRestoreMatrix[row]->state() == ui::ControlState::On)
                flag += Self::kRowBits[row];
        preset->setPresetUpdateFlag(flag);
    }

    // Outlets.
    Ref<ui::Button> presetRestoreMatrix[N];

protected:
    explicit PresetRestoreInspector(const char* name) : MarkingInspector(false) { setName(name); }
    void markInspected(const Ref<Object>& object, bool inspected) override {
        if (auto p = std::dynamic_pointer_cast<KXUIObjectPreset>(object)) p->setInspected(inspected);
    }

    // The pane: one row of 24 points per restored part, top down, a switch on the left and the
    // part's text beside it.
    static std::vector<Ref<Object>> buildPane(const Ref<Object>& owner, const std::array<const char*, N>& titles) {
        auto inspector = std::dynamic_pointer_cast<Self>(owner);
        if (!inspector) return {};
        auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 284, 24 * N + 32));
        pane->setObject(inspector);
        inspector->setObjectView(pane);
        const std::array<Ref<ui::TextField>*, N> fields = inspector->textFields();
        for (int row = 0; row < N; ++row) {
            const double y = 24 + 24 * row;  // top down
            auto check = ui::Button::checkboxWithTitle(
                titles[size_t(row)], ui::Action::bind(std::static_pointer_cast<PresetRestoreInspector>(inspector),
                                                      &PresetRestoreInspector::matrixUsed));
            check->setFrame(gfx::Rect(8, y, 96, 20));
            pane->addSubview(check);
            inspector->presetRestoreMatrix[row] = check;
            auto field = ui::TextField::initWithFrame(gfx::Rect(108, y, 168, 20));
            field->setEditable(false);
            pane->addSubview(field);
            *fields[size_t(row)] = field;
        }
        return {pane};
    }
};
