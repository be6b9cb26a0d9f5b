#include "app/players/sources/movie/MoviePlayerTransportView.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <shared_mutex>
#include <utility>

#include "app/foundation/additions/MathExpression.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/foundation/Log.h"

namespace {
// A model's state as the players have it, without output.
void showState(const ButtonUIObjectControl& control, bool on) {
    if (Ref<ButtonUIObject> b = control.button(); b && b->boolValue() != on) b->setBoolValueAndOutput(on, false);
}

// The top-level titles of a pop-up model, a separator as the empty title.
std::vector<std::string> itemTitles(const PopUpButtonUIObject& popUp) {
    std::vector<std::string> titles;
    std::shared_lock lock(popUp.menuLock());
    const Ref<KXMenuRep> menu = popUp.buttonMenuRep();
    for (long i = 0; menu && i < menu->numberOfItems(); ++i) {
        const Ref<KXMenuItemRep> item = menu->itemAtIndex(i);
        titles.push_back(item && !item->isSeparatorItem() ? item->title().value_or("") : std::string());
    }
    return titles;
}

// The player's items (the empty title a separator) and its selection (-1: none), without output.
void showItems(const PopUpButtonUIObjectControl& control, const std::vector<std::string>& titles, long selected) {
    Ref<PopUpButtonUIObject> popUp = control.popUp();
    if (!popUp) return;
    const bool changed = itemTitles(*popUp) != titles;
    if (changed) {
        popUp->removeAllItems();
        for (const std::string& title : titles) {
            if (title.empty())
                popUp->addItem(PUBMenuItem::initSeparator());
            else
                popUp->addItemWithTitle(title);
        }
    }
    if (!changed && popUp->selectedItemIndex() == selected) return;
    // A disabled pop-up takes no choice: it shows the player's all the same.
    const bool enabled = popUp->enabled();
    if (!enabled) popUp->setEnabled(true);
    popUp->selectItemAtIndex(int32_t(selected), false);
    if (!enabled) popUp->setEnabled(false);
}

// The measures as the field shows them: whole numbers without a fraction.
std::string measuresText(double measures) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", measures);
    return text;
}
}  // namespace

Ref<MoviePlayerTransportView> MoviePlayerTransportView::initWithPlayers(const Ref<FilePlayer>& filePlayer,
                                                                        const Ref<MediaPlayerAVF>& movie) {
    if (!movie) return nullptr;
    Ref<MoviePlayerTransportView> view = makeObject<MoviePlayerTransportView>();
    view->filePlayer_ = filePlayer;
    view->movie_ = movie;
    view->build();
    if (filePlayer) {
        WeakRef<MoviePlayerTransportView> weak = view;
        filePlayer->setSourcesMenuObserver([weak] {
            if (Ref<MoviePlayerTransportView> v = weak.lock()) v->refresh();
        });
    }
    view->refresh();
    return view;
}

void MoviePlayerTransportView::withMovie(const std::function<void(MediaPlayerAVF&)>& fn) const {
    if (Ref<MediaPlayerAVF> movie = movie_.lock()) fn(*movie);
}

ui::Action MoviePlayerTransportView::act(void (*fn)(MoviePlayerTransportView&)) {
    WeakRef<MoviePlayerTransportView> weak = selfRef<MoviePlayerTransportView>();
    return ui::Action([weak, fn](Object*) {
        if (Ref<MoviePlayerTransportView> v = weak.lock()) fn(*v);
    });
}

Ref<ButtonUIObjectControl> MoviePlayerTransportView::addButton(const char* title, gfx::Rect frame, bool toggles,
                                                               ButtonUsed used) {
    Ref<ButtonUIObject> model = ButtonUIObject::make();
    model->setButtonType(toggles ? ButtonUIObject::kToggle : ButtonUIObject::kMomentary);
    model->setTitle(title);
    model->setTitle2(title);
    bindModelAction(model, selfRef<MoviePlayerTransportView>(), used);
    ownModels_.push_back(model);
    Ref<ButtonUIObjectControl> b = ButtonUIObjectControl::initWithFrame(frame, model);
    // The strip's models are not stored: a click must not inspect them for receivers.
    b->setPreventClickInspect(true);
    addSubview(b);
    return b;
}

Ref<PopUpButtonUIObjectControl> MoviePlayerTransportView::addPopUp(gfx::Rect frame, PopUpUsed used) {
    Ref<PopUpButtonUIObjectControl> control = PopUpButtonUIObjectControl::initWithFrame(frame);
    control->setPreventClickInspect(true);
    if (used) {
        Ref<PopUpButtonUIObject> model = PopUpButtonUIObject::make();
        bindModelAction(model, selfRef<MoviePlayerTransportView>(), used);
        ownModels_.push_back(model);
        control->showModel(model);
    }
    addSubview(control);
    return control;
}

void MoviePlayerTransportView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    for (const Ref<KXUIObject>& model : std::exchange(ownModels_, {})) model->prepareToBeDeleted();
    ui::View::prepareToBeDeleted();
}

void MoviePlayerTransportView::build() {
    // Rows from the bottom up, each within the width of the layer's source tab: the play
    // buttons and loop mode; quantizing; the time slider over the whole width; then the jump,
    // in/out, sound, level and sources rows.
    timeSlider_ = addModelSlider(gfx::Rect(4, 60, kWidth - 8, 20));

    // The file player's own eject model (it ejects as the user).
    Ref<FilePlayer> fp = filePlayer_.lock();
    ejectButton_ = ButtonUIObjectControl::initWithFrame(gfx::Rect(4, 4, 52, 24), fp ? fp->ejectButton() : nullptr);
    addSubview(ejectButton_);

    playPauseButton_ =
        addButton("Pause", gfx::Rect(60, 4, 56, 24), true, [](MoviePlayerTransportView& v, ButtonUIObject& b) {
            v.withMovie([paused = b.boolValue()](MediaPlayerAVF& m) { m.setPaused(paused); });
        });
    reverseButton_ =
        addButton("Reverse", gfx::Rect(120, 4, 64, 24), true, [](MoviePlayerTransportView& v, ButtonUIObject& b) {
            v.withMovie([reversed = b.boolValue()](MediaPlayerAVF& m) { m.setReversed(reversed); });
        });

    // Shows the movie's loop-mode model (from the first refresh with a movie).
    loopModePopUpButton_ = PopUpButtonUIObjectControl::initWithFrame(gfx::Rect(188, 4, kWidth - 192, 24));
    addSubview(loopModePopUpButton_);

    quantizedPlaybackButton_ =
        addButton("Q", gfx::Rect(4, 32, 28, 24), true, [](MoviePlayerTransportView& v, ButtonUIObject& b) {
            v.withMovie([q = b.boolValue()](MediaPlayerAVF& m) { m.setQuantizedPlayback(q); });
        });

    clockPickerButton_ = addPopUp(gfx::Rect(36, 32, 96, 24), [](MoviePlayerTransportView& v, PopUpButtonUIObject& p) {
        v.withMovie([index = long(p.selectedItemIndex())](MediaPlayerAVF& m) { m.selectClockPickerIndex(index); });
    });

    durationInMeasuresTextField_ = ui::TextField::initWithFrame(gfx::Rect(136, 32, kWidth - 140, 24));
    durationInMeasuresTextField_->setAction(
        act([](MoviePlayerTransportView& v) { v.durationInMeasuresTextFieldUsed(); }));
    addSubview(durationInMeasuresTextField_);
    buildJumpRow();
    buildSoundRow();
    buildLevelRow();
    buildSourcesRow();
}

void MoviePlayerTransportView::buildSourcesRow() {
    // Top row: the file player's built-in sources (its model, from the first refresh).
    sourcesPopUpButton_ = addPopUp(gfx::Rect(4, 216, kWidth - 8, 20), nullptr);
}

Ref<SliderUIObjectControl> MoviePlayerTransportView::addModelSlider(gfx::Rect frame) {
    Ref<SliderUIObjectControl> slider = SliderUIObjectControl::make(frame);
    addSubview(slider);
    return slider;
}

void MoviePlayerTransportView::showModel(SliderUIObjectControl& view, const Ref<SliderUIObject>& model) {
    if (model && view.slider() != model) model->addView(view.viewLink());
}

void MoviePlayerTransportView::buildJumpRow() {
    // Fourth row: jump back, distance, jump forward, unit; fifth: the in/out buttons, clock sync.
    jumpBackButton_ =
        addButton("<<", gfx::Rect(4, 84, 30, 24), false, [](MoviePlayerTransportView& v, ButtonUIObject&) {
            v.withMovie([](MediaPlayerAVF& m) { m.jumpButtonUsed(false); });
            v.refresh();
        });
    jumpTimeSlider_ = addModelSlider(gfx::Rect(38, 86, 80, 20));
    jumpFwdButton_ =
        addButton(">>", gfx::Rect(122, 84, 30, 24), false, [](MoviePlayerTransportView& v, ButtonUIObject&) {
            v.withMovie([](MediaPlayerAVF& m) { m.jumpButtonUsed(true); });
            v.refresh();
        });
    // Shows the movie's jump-unit model.
    jumpTimeUnitButton_ = addPopUp(gfx::Rect(156, 84, kWidth - 160, 24), nullptr);

    using B = MediaPlayerAVF::InOutButton;
    const struct {
        const char* title;
        double x, width;
        Ref<ButtonUIObjectControl> MoviePlayerTransportView::*field;
        ButtonUsed used;
    } inOut[] = {
        {"In", 4, 30, &MoviePlayerTransportView::setInBtn_,
         [](MoviePlayerTransportView& v, ButtonUIObject&) {
             v.withMovie([](MediaPlayerAVF& m) { m.inOutBtnUsed(B::SetIn); });
         }},
        {"|In", 38, 34, &MoviePlayerTransportView::resetInBtn_,
         [](MoviePlayerTransportView& v, ButtonUIObject&) {
             v.withMovie([](MediaPlayerAVF& m) { m.inOutBtnUsed(B::ResetIn); });
         }},
        {"Out", 76, 36, &MoviePlayerTransportView::setOutBtn_,
         [](MoviePlayerTransportView& v, ButtonUIObject&) {
             v.withMovie([](MediaPlayerAVF& m) { m.inOutBtnUsed(B::SetOut); });
         }},
        {"Out|", 116, 40, &MoviePlayerTransportView::resetOutBtn_,
         [](MoviePlayerTransportView& v, ButtonUIObject&) {
             v.withMovie([](MediaPlayerAVF& m) { m.inOutBtnUsed(B::ResetOut); });
         }},
    };
    for (const auto& b : inOut) this->*b.field = addButton(b.title, gfx::Rect(b.x, 112, b.width, 24), false, b.used);
    clockSyncButton_ = addButton("Sync", gfx::Rect(160, 112, kWidth - 164, 24), false,
                                 [](MoviePlayerTransportView& v, ButtonUIObject&) {
                                     v.withMovie([](MediaPlayerAVF& m) { m.quantizeSyncButtonUsed(); });
                                 });
}

void MoviePlayerTransportView::buildSoundRow() {
    // Sixth row: the output and its channel pair.
    audioOutputsPopUpButton_ =
        addPopUp(gfx::Rect(4, 140, kWidth - 116, 24), [](MoviePlayerTransportView& v, PopUpButtonUIObject& p) {
            v.withMovie([index = int(p.selectedItemIndex())](MediaPlayerAVF& m) { m.selectAudioOutputAtIndex(index); });
            v.refresh();
        });
    audioChannelsPopUpButton_ = addPopUp(gfx::Rect(kWidth - 108, 140, 104, 24), [](MoviePlayerTransportView& v,
                                                                                   PopUpButtonUIObject& p) {
        v.withMovie([index = int(p.selectedItemIndex())](MediaPlayerAVF& m) { m.selectAudioChannelsAtIndex(index); });
    });
}

void MoviePlayerTransportView::buildLevelRow() {
    // Seventh row: the rate and the volume; eighth: the scratch strip.
    const double w = (kWidth - 12) / 2;
    rateSlider_ = addModelSlider(gfx::Rect(4, 168, w, 20));
    volumeSlider_ = addModelSlider(gfx::Rect(8 + w, 168, w, 20));
    Ref<MediaPlayerAVF> movie = movie_.lock();
    scratchSlider_ =
        ScratchSliderView::initWithFrame(gfx::Rect(4, 192, kWidth - 8, 20), movie ? movie->scratchSlider() : nullptr);
    addSubview(scratchSlider_);
}

void MoviePlayerTransportView::durationInMeasuresTextFieldUsed() {
    const std::string text = durationInMeasuresTextField_->stringValue();
    std::optional<double> measures = mathexpr::evaluate(text);
    if (!measures) {
        char* end = nullptr;
        const double d = std::strtod(text.c_str(), &end);
        if (end && end != text.c_str() && *end == '\0' && std::isfinite(d)) measures = d;
    }
    if (measures) {
        withMovie([&](MediaPlayerAVF& m) { m.setDurationInMeasures(*measures); });
        return;
    }
    KXLog("\t\terr: %s, can't parse string %s", "-[MediaPlayerAVF durationInMeasuresTextFieldUsed:]", text.c_str());
    refresh();
}

void MoviePlayerTransportView::refresh() {
    Ref<MediaPlayerAVF> movie = movie_.lock();
    Ref<FilePlayer> fp = filePlayer_.lock();
    if (fp) {
        // Reading the model keeps its items current.
        if (Ref<PopUpButtonUIObject> sources = fp->sourcesPopUpButton();
            sources && sourcesPopUpButton_->popUp() != sources)
            sourcesPopUpButton_->showModel(sources);
    }
    refreshImageTiles(movie.get());
    if (!movie) return;
    showState(*playPauseButton_, movie->paused());
    showState(*reverseButton_, movie->reversed());
    if (const Ref<PopUpButtonUIObject>& loop = movie->loopModePopUpButton();
        loop && loopModePopUpButton_->popUp() != loop)
        loopModePopUpButton_->showModel(loop);
    showModel(*timeSlider_, movie->timeSlider());
    showModel(*rateSlider_, movie->rateSlider());
    showModel(*volumeSlider_, movie->volumeSlider());
    showItems(*clockPickerButton_, MediaPlayerAVF::clockPickerTitles(), movie->clockPickerIndex());
    const Ref<MovieQuantizer>& q = movie->quantizer();
    showState(*quantizedPlaybackButton_, q && q->enabled());
    if (q) durationInMeasuresTextField_->setStringValue(measuresText(q->durationInMeasures()));
    refreshJumps(*movie);
    refreshSound(*movie);
}

void MoviePlayerTransportView::refreshImageTiles(MediaPlayerAVF* movie) {
    if (!movie) return;
    // The movie's buttons draw the player's image tiles.
    const std::pair<const Ref<ButtonUIObjectControl>*, const char*> buttons[] = {
        {&playPauseButton_, "playPauseButton"},
        {&reverseButton_, "reverseButton"},
        {&quantizedPlaybackButton_, "quantizedPlaybackButton"},
        {&clockSyncButton_, "clockSyncButton"},
        {&jumpFwdButton_, "jumpFwdButton"},
        {&jumpBackButton_, "jumpBackButton"},
        {&setInBtn_, "setInBtn"},
        {&resetInBtn_, "resetInBtn"},
        {&setOutBtn_, "setOutBtn"},
        {&resetOutBtn_, "resetOutBtn"}};
    for (const auto& [button, keyPath] : buttons) {
        Ref<ButtonUIObject> model = (*button)->button();
        Ref<MovieTransportControl> control = movie->transportControl(keyPath);
        if (!model || !control) continue;
        const ButtonImageTiles& tiles = control->imageTiles();
        Ref<ButtonImageTileDict> dict = tiles.imageTileDict();
        const gfx::Size size = tiles.tileSize();
        if (model->imageTiles().imageTileDict() != dict || model->imageTiles().tileSize() != size)
            model->useThisImageTileDict(dict, size);
    }
}

void MoviePlayerTransportView::refreshJumps(const MediaPlayerAVF& movie) {
    if (const Ref<PopUpButtonUIObject>& unit = movie.jumpTimeUnitButton(); unit && jumpTimeUnitButton_->popUp() != unit)
        jumpTimeUnitButton_->showModel(unit);
    showModel(*jumpTimeSlider_, movie.jumpTimeSlider());
}

void MoviePlayerTransportView::refreshSound(const MediaPlayerAVF& movie) {
    const MovieAudioPopUps ui = movie.audioPopUps();
    std::vector<std::string> outputs;
    // The empty title is the separator under "<Default Output>".
    for (const MovieAudioPopUps::Item& item : ui.outputs) outputs.push_back(item.title);
    showItems(*audioOutputsPopUpButton_, outputs, ui.outputIndex);
    showItems(*audioChannelsPopUpButton_, ui.channels, ui.channelIndex);
    if (Ref<PopUpButtonUIObject> channels = audioChannelsPopUpButton_->popUp();
        channels && channels->enabled() != ui.channelsEnabled)
        channels->setEnabled(ui.channelsEnabled);
}
