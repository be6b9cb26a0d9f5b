// The movie recorder's window content: the tap menu, the record toggle, the still button, the
// audio input, the quantise toggle with its trigger, the page finished files join, and the
// status line.

#include "app/plugins/recorder/VideoCapture.h"
#include "app/plugins/recorder/VideoCaptureStatusView.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<VideoCapture>(owner);
    if (!plugin) return {};
    WeakRef<VideoCapture> weak = plugin;
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, 394, 92));
    // Each control shows the plug-in's own model.
    auto popUp = [&](const Ref<PopUpButtonUIObject>& model, const gfx::Rect& frame) {
        Ref<KXPopUpButton> control = KXPopUpButton::initWithFrame(frame);
        control->deleteLocalPopUpButtonUIObject();
        model->addView(control->viewLink());
        content->addSubview(control);
        return control;
    };
    auto button = [&](const Ref<ButtonUIObject>& model, const gfx::Rect& frame) {
        Ref<KXButton> control = KXButton::initWithFrame(frame);
        control->deleteLocalButtonUIObject();
        model->addView(control->viewLink());
        content->addSubview(control);
        return control;
    };
    popUp(plugin->vidSrcPUB(), gfx::Rect(4, 36, 160, 24));
    button(plugin->vidCapToggle(), gfx::Rect(168, 36, 60, 24));
    button(plugin->imgCapButton(), gfx::Rect(232, 36, 60, 24));
    popUp(plugin->audSrcPUB(), gfx::Rect(296, 36, 60, 24));
    button(plugin->quantToggle(), gfx::Rect(360, 36, 30, 24));
    popUp(plugin->pagePUB(), gfx::Rect(4, 64, 160, 24));
    // Shown while quantising: a press fires the trigger as a downbeat does.
    Ref<KXButton> trigger = button(plugin->quantTrigger(), gfx::Rect(168, 64, 60, 24));
    trigger->setHidden(true);

    auto status = VideoCaptureStatusView::initWithFrame(gfx::Rect(4, 4, 386, 24));
    status->setAutoresizingMask(ui::kViewWidthSizable);
    content->addSubview(status);
    plugin->setStatusView(status);

    WeakRef<KXButton> wq = trigger;
    auto refresh = [weak, wq] {
        auto p = weak.lock();
        auto q = wq.lock();
        if (p && q) q->setHidden(!p->quantizing());
    };
    plugin->updateControls();
    refresh();
    plugin->setPanelRefresh(refresh);
    plugin->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(VideoCapture, buildPanel)
