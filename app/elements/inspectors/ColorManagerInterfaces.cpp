// The panels of the slider and button colour managers: the family editor's wells and font
// groups, then the variant check boxes, the family's own switches and sliders, and Copy and
// Paste.

#include "app/elements/inspectors/ButtonColorManager.h"
#include "app/elements/inspectors/SliderColorManager.h"
#include "app/foundation/chains/ColorEditorInterfaces.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
// Adapts an argumentless member function to the callback the view's controls take. The cast is
// checked at run time, so the control does nothing when the manager is not an M.
template <class M, void (M::*Fn)()>
void run(ThemeColorManager& m) {
    if (auto* manager = dynamic_cast<M*>(&m)) (manager->*Fn)();
}

void addVariantControls(ColorEditorView& view) {
    view.addCheckbox(VariantColorManager::kInspected, "Inspected",
                     run<VariantColorManager, &VariantColorManager::stateChanged>);
    view.addCheckbox(VariantColorManager::kSynced, "Synced",
                     run<VariantColorManager, &VariantColorManager::stateChanged>);
}

// Adds nothing, not even Copy and Paste, when the view's manager is no VariantColorManager. Each
// entry of numbers() gets a slider starting at 0: "rounding" runs up to maxRounding, and every
// other outlet is titled "Stroke width" and runs up to 8.
void addNumbersAndCopy(ColorEditorView& view, double maxRounding) {
    auto* manager = dynamic_cast<VariantColorManager*>(view.manager().get());
    if (!manager) return;
    for (const VariantColorManager::Number& n : manager->numbers()) {
        // The callback captures this string by value, because it runs when the slider is used,
        // after the loop and its n are gone.
        const std::string outlet = n.outlet;
        view.addSlider(outlet, n.label, n.outlet == "rounding" ? "Rounding" : "Stroke width", 0,
                       n.outlet == "rounding" ? maxRounding : 8,
                       [outlet](ThemeColorManager& m) { m.colorAttributeChanged(outlet); });
    }
    view.addPushButtons({{"Copy", run<VariantColorManager, &VariantColorManager::copyPressed>},
                         {"Paste", run<VariantColorManager, &VariantColorManager::pastePressed>}});
}

std::vector<Ref<Object>> buildSliderColorEditor(const Ref<Object>& owner) {
    return coloreditor::build(owner, [](ColorEditorView& view) {
        addVariantControls(view);
        view.addCheckbox(SliderColorManager::kMarkLock, "Marks unlocked",
                         run<SliderColorManager, &SliderColorManager::markLockChanged>);
        // With 20 passed here, a rounding slider spans 0 to 20, while a stroke slider keeps its 0
        // to 8.
        addNumbersAndCopy(view, 20);
    });
}

std::vector<Ref<Object>> buildButtonColorEditor(const Ref<Object>& owner) {
    return coloreditor::build(owner, [](ColorEditorView& view) {
        view.addChoice(ButtonColorManager::kStateMatrix, {"On", "Transition", "Off"},
                       run<ButtonColorManager, &ButtonColorManager::buttonStateChanged>);
        // The variant check boxes report to stateChanged, separately from the On, Transition and
        // Off choice, which reports to buttonStateChanged.
        addVariantControls(view);
        addNumbersAndCopy(view, 20);
    });
}
}  // namespace

JEXO_REGISTER_INTERFACE(SliderColorManager, buildSliderColorEditor)
JEXO_REGISTER_INTERFACE(ButtonColorManager, buildButtonColorEditor)
