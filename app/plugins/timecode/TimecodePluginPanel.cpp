// The timecode panel's window content, built when the panel is first shown: the running time
// (typed into for the generated source), the generated clock's play/pause and reset buttons and
// the reference-time pop-up, and the strip of its local presets. The two buttons show the
// transport's images.

#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/players/fileplayer/ButtonImageResources.h"
#include "app/plugins/clocks/KXTransportControls.h"
#include "app/plugins/timecode/TimecodePlugin.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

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

std::vector<Ref<Object>> TimecodePlugin::buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<TimecodePlugin>(owner);
    if (!plugin) return {};
    const gfx::Rect frame(0, 0, 300, 122);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    WeakRef<TimecodePlugin> weak = plugin;
    Outlets o;
    o.smpteField = ui::TextField::initWithFrame(gfx::Rect(4, 4, 292, 34));
    o.smpteField->setStringValue("00:00:00:00");
    o.smpteField->setAction(ui::Action([weak](Object*) {
        if (Ref<TimecodePlugin> p = weak.lock()) p->smpteFieldUsed();
    }));
    content->addSubview(o.smpteField);
    // Each window button presses its model; the model's action runs the plug-in's.
    auto modelButton = [&](const Ref<ButtonUIObject>& model, const std::string& title, gfx::Rect r, bool toggle) {
        WeakRef<ButtonUIObject> weakModel = model;
        auto press = ui::Action([weakModel, toggle](Object* sender) {
            auto* view = dynamic_cast<ui::Button*>(sender);
            if (Ref<ButtonUIObject> b = weakModel.lock())
                b->setBoolValueAndOutput(!toggle || (view && view->state() == ui::ControlState::On), true);
        });
        Ref<ui::Button> b =
            ui::Button::initWithFrame(r, toggle ? ui::ButtonType::PushOnPushOff : ui::ButtonType::MomentaryPushIn);
        b->setTitle(title);
        b->setAction(std::move(press));
        content->addSubview(b);
        return b;
    };
    o.playPauseButton = modelButton(plugin->playPause_, "Pause", gfx::Rect(4, 44, 80, 22), true);
    o.resetButton = modelButton(plugin->reset_, "Reset", gfx::Rect(88, 44, 70, 22), false);
    o.refTimesPUB = ui::PopUpButton::initWithFrame(gfx::Rect(4, 70, 292, 22));
    o.refTimesPUB->setAction(ui::Action([weak](Object*) {
        Ref<TimecodePlugin> p = weak.lock();
        if (!p || !p->outlets_.refTimesPUB) return;
        p->refTimesPUB_->selectItemAtIndex(int32_t(p->outlets_.refTimesPUB->indexOfSelectedItem()), true);
    }));
    content->addSubview(o.refTimesPUB);
    o.presetStrip = LocalPresetUIObjectControl::stripAlongTheTopOf(content, plugin->localPresets_);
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
    if (deleted() || !panelObjects_.empty() || !dispatch::isMainThread()) return;
    panelObjects_ = buildPanel(selfRef<Object>());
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
    const std::pair<const Ref<ButtonUIObject>*, T::ButtonImage> table[] = {{&playPause_, T::kPlayPause},
                                                                           {&reset_, T::kQuantizeReset}};
    for (const auto& [model, slot] : table) {
        const Ref<ButtonImageTileDict> dict = T::buttonImageTileDict(slot);
        if (*model) (*model)->useThisImageTileDict(dict, buttonimages::tileSizeOf(dict));
    }
    onMain([](TimecodePlugin& self) { self.showPanelState(); });
}

void TimecodePlugin::showPanelState() {
    const std::pair<const Ref<ui::Button>*, const Ref<ButtonUIObject>*> tiled[] = {
        {&outlets_.playPauseButton, &playPause_}, {&outlets_.resetButton, &reset_}};
    for (const auto& [view, model] : tiled) {
        if (!*view || !*model) continue;
        const ButtonImageTiles::Shown tile = (*model)->imageTile();
        if ((*view)->imageTile() != tile.strip || (*view)->imageTileSize() != tile.tileSize)
            (*view)->setImageTile(tile.strip, tile.tileSize);
    }
    if (!rxr_) return;
    const bool generated = rxr_->type() == TimecodePluginReceiver::kGenerated;
    if (outlets_.smpteField) outlets_.smpteField->setEditable(generated);
    for (const Ref<ui::Button>& b : {outlets_.playPauseButton, outlets_.resetButton})
        if (b) b->setEnabled(generated);
    if (outlets_.playPauseButton)
        outlets_.playPauseButton->setState(rxr_->paused() ? ui::ControlState::On : ui::ControlState::Off);
    if (outlets_.refTimesPUB) outlets_.refTimesPUB->setEnabled(refTimes_->lockCount() > 0);
}
