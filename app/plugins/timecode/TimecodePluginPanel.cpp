// The timecode panel's window content, built when the panel is first shown: the running time
// (typed into for the generated source), the generated clock's play/pause and reset buttons and
// the reference-time pop-up, and the strip of its local presets. The two buttons are button
// items of the plug-in's models (their state, images and enabling follow the models).

#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/players/fileplayer/ButtonImageResources.h"
#include "app/plugins/clocks/KXTransportControls.h"
#include "app/plugins/timecode/TimecodePlugin.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

// On the main thread the work runs at once, before onMain returns; from any other thread it is
// queued. The queued block holds only a weak reference and checks deleted() again, so a plug-in
// that goes away in the meantime is skipped and not kept alive.
void TimecodePlugin::onMain(std::function<void(TimecodePlugin&)> work) {
    if (dispatch::isMainThread()) {
        if (!deleted()) work(*this);
        return;
    }
    WeakRef<TimecodePlugin> weak = selfRef<TimecodePlugin>();
    dispatch::async(dispatch::main(), [weak, work] {
        if (Ref<TimecodePlugin> self = weak.lock(); self && !self->deleted()) work(*self);
    });
}

// Returns the content view for ensurePanel to keep, and an empty list when the owner is no
// TimecodePlugin. It fills outlets_ on the way and touches views, so it belongs on the main
// thread.
std::vector<Ref<Object>> TimecodePlugin::buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<TimecodePlugin>(owner);
    if (!plugin) return {};
    const gfx::Rect frame(0, 0, 300, 122);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    WeakRef<TimecodePlugin> weak = plugin;
    Outlets o;
    o.smpteField = ui::TextField::initWithFrame(gfx::Rect(4, 4, 292, 34));
    o.smpteField->setStringValue("00:00:00:00");
    // The plug-in owns the field through outlets_, so a strong capture here would form a cycle and
    // keep both alive.
    o.smpteField->setAction(ui::Action([weak](Object*) {
        if (Ref<TimecodePlugin> p = weak.lock()) p->smpteFieldUsed();
    }));
    content->addSubview(o.smpteField);
    // The buttons are button items showing the plug-in's models, whose actions run the plug-in's.
    auto modelButton = [&](const Ref<ButtonUIObject>& model, gfx::Rect r) {
        Ref<KXButton> b = KXButton::initWithFrame(r);
        // The button's own local model goes first, so that the plug-in's model is the one it
        // shows.
        b->deleteLocalButtonUIObject();
        if (model) model->addView(b->viewLink());
        content->addSubview(b);
        return b;
    };
    o.playPauseButton = modelButton(plugin->playPause_, gfx::Rect(4, 44, 80, 22));
    o.resetButton = modelButton(plugin->reset_, gfx::Rect(88, 44, 70, 22));
    // The reference times: an item pop-up showing the plug-in's model.
    o.refTimesPUB = KXPopUpButton::initWithFrame(gfx::Rect(4, 70, 292, 22));
    o.refTimesPUB->deleteLocalPopUpButtonUIObject();
    if (plugin->refTimesPUB_) plugin->refTimesPUB_->addView(o.refTimesPUB->viewLink());
    content->addSubview(o.refTimesPUB);
    o.presetStrip = LocalPresetUIObjectControl::stripAlongTheTopOf(content, plugin->localPresets_);
    // The move empties o, so the controls must all be made and stored in it before this point.
    plugin->outlets_ = std::move(o);
    plugin->setContentView(content);
    plugin->setDefaultViewSize(frame.size);
    plugin->setMinViewSize(frame.size);
    return {content};
}

const TimecodePlugin::Outlets& TimecodePlugin::outlets() {
    ensurePanel();
    return outlets_;
}

void TimecodePlugin::ensurePanel() {
    // A filled panelObjects_ marks the panel as built, which makes repeated calls harmless. Off
    // the main thread nothing is built, so outlets() may then return empty references.
    if (deleted() || !panelObjects_.empty() || !dispatch::isMainThread()) return;
    panelObjects_ = buildPanel(selfRef<Object>());
    // The models may have changed while no view existed, so the pop-up and the enabling are
    // brought up to date right after building.
    populateRefTimesPUB();
    showPanelState();
}

void TimecodePlugin::openInNewWindow() {
    ensurePanel();
    KXPlugin::openInNewWindow();
}

std::string TimecodePlugin::smpteFieldText() const {
    return outlets_.smpteField ? outlets_.smpteField->stringValue() : std::string();
}

void TimecodePlugin::reloadTptButtonImagesNotification() {
    if (deleted()) return;
    using T = KXTransportControls;
    if (!T::buttonImageTileDict(T::kPlayPause)) T::loadButtonImageResources();
    // The table points at the members themselves, so a model that is still null is noticed and
    // passed over in the loop.
    const std::pair<const Ref<ButtonUIObject>*, T::ButtonImage> table[] = {{&playPause_, T::kPlayPause},
                                                                           {&reset_, T::kQuantizeReset}};
    for (const auto& [model, slot] : table) {
        const Ref<ButtonImageTileDict> dict = T::buttonImageTileDict(slot);
        if (*model) (*model)->useThisImageTileDict(dict, buttonimages::tileSizeOf(dict));
    }
    onMain([](TimecodePlugin& self) { self.showPanelState(); });
}

void TimecodePlugin::showPanelState() {
    // Works without a panel too: the field is skipped when missing, while the pop-up's model is
    // still enabled or disabled.
    if (!rxr_) return;
    const bool generated = rxr_->type() == TimecodePluginReceiver::kGenerated;
    // Only the generated clock can be moved by typing, because the receiver's seekToTime ignores
    // the other types.
    if (outlets_.smpteField) outlets_.smpteField->setEditable(generated);
    if (refTimesPUB_) refTimesPUB_->setEnabled(refTimes_->lockCount() > 0);
}
