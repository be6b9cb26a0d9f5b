// The NDI® output's window content (the tap menu, black-out, the audio menu and mute) and the
// pane of "NDI® Output Opts".

#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/plugins/ndioutput/NDIOutput.h"
#include "app/render/taps/KXTapSend.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/TextField.h"

namespace {
// Fills one plug-in's window. The four controls are new views on item models that the plug-in made
// and keeps, so what they show comes from the plug-in and not from the window. An owner that is
// not an NDIOutput yields an empty list.
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<NDIOutput>(owner);
    if (!plugin) return {};
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, 394, 36));
    auto popUp = [&](const Ref<PopUpButtonUIObject>& model, const gfx::Rect& frame) {
        Ref<KXPopUpButton> control = KXPopUpButton::initWithFrame(frame);
        // The control's own local model goes first, then the view is linked to the plug-in's
        // model, so one model stands behind the control.
        control->deleteLocalPopUpButtonUIObject();
        model->addView(control->viewLink());
        content->addSubview(control);
    };
    auto button = [&](const Ref<ButtonUIObject>& model, const gfx::Rect& frame) {
        Ref<KXButton> control = KXButton::initWithFrame(frame);
        control->deleteLocalButtonUIObject();
        model->addView(control->viewLink());
        content->addSubview(control);
    };
    popUp(plugin->tapPopUpButton(), gfx::Rect(4, 6, 160, 24));
    button(plugin->blackOutButton(), gfx::Rect(168, 6, 60, 24));
    popUp(plugin->audioRxrPopUpButton(), gfx::Rect(232, 6, 100, 24));
    button(plugin->muteButton(), gfx::Rect(336, 6, 54, 24));
    // Runs once both pop-ups are linked, so the freshly filled menus and current choices are there
    // when the content view is handed over.
    plugin->updateMenus();
    plugin->setContentView(content);
    return {content};
}

// Lays out the options pane from the top row down and stores each control in the inspector's
// outlets. The handlers compare their sender with those outlets, so a field that is not stored
// there would change nothing.
std::vector<Ref<Object>> buildOptionsPane(const Ref<Object>& owner) {
    using I = NDIOutputOptionsInspector;
    auto inspector = std::dynamic_pointer_cast<I>(owner);
    if (!inspector) return {};
    // Six rows of 26 plus 8 make 164. Row 0 sits at y = 138 and row 5 at y = 8, so a further row
    // needs a larger factor here.
    constexpr double kWidth = 284, kRow = 26, height = kRow * 6 + 8;
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kWidth, height));
    // The inspector holds the buttons through its outlets; a strong reference inside their actions
    // would close a cycle and keep both alive.
    WeakRef<I> weak = inspector;
    double row = 0;
    // Reads row by reference, so each ++row below moves whatever box() and field() place next.
    auto y = [&] { return height - kRow * (row + 1); };
    auto box = [&](const std::string& title, double x, double w, void (I::*h)()) {
        auto b = ui::Button::checkboxWithTitle(title, ui::Action([weak, h](Object*) {
                                                   if (auto i = weak.lock()) (i.get()->*h)();
                                               }));
        b->setFrame(gfx::Rect(x, y(), w, 22));
        pane->addSubview(b);
        return b;
    };
    auto field = [&](const std::string& label, double x, void (I::*h)(Object*)) {
        auto l = ui::TextField::labelWithString(label);
        l->setFrame(gfx::Rect(x, y() + 2, 52, 18));
        pane->addSubview(l);
        auto f = ui::TextField::initWithFrame(gfx::Rect(x + 54, y(), 70, 22));
        f->setAction(ui::Action::bind(inspector, h));
        f->setSendsActionOnEndEditing(true);
        pane->addSubview(f);
        return f;
    };
    inspector->rgbToggle = box("RGB", 8, 120, &I::rgbToggleUsed);
    inspector->alphaButton = box("Alpha", 140, 120, &I::alphaButtonUsed);
    ++row;
    inspector->cropLeftField = field("Left", 8, &I::cropFieldUsed);
    inspector->cropRightField = field("Right", 140, &I::cropFieldUsed);
    ++row;
    inspector->cropTopField = field("Top", 8, &I::cropFieldUsed);
    inspector->cropBottomField = field("Bottom", 140, &I::cropFieldUsed);
    ++row;
    inspector->resizeButton = box("Resize", 8, 120, &I::resizeButtonUsed);
    ++row;
    inspector->resizeWidthField = field("Width", 8, &I::resizeFieldUsed);
    inspector->resizeHeightField = field("Height", 140, &I::resizeFieldUsed);
    ++row;
    inspector->throttleFPSButton = box("Pace", 8, 80, &I::throttleFPSButtonUsed);
    // targetFPSFieldUsed takes no sender and does not fit field()'s handler type, so a null
    // handler is passed and the action is replaced right after, before the pane is returned.
    inspector->targetFPSField = field("FPS", 110, nullptr);
    inspector->targetFPSField->setAction(ui::Action([weak](Object*) {
        if (auto i = weak.lock()) i->targetFPSFieldUsed();
    }));
    pane->setObject(inspector);
    inspector->setObjectView(pane);
    return {pane};
}
}  // namespace

JEXO_REGISTER_INTERFACE(NDIOutput, buildPanel)
JEXO_REGISTER_INTERFACE(NDIOutputOptionsInspector, buildOptionsPane)
