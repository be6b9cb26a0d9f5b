#include "app/players/sources/movie/MoviePlayerTransportView.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/foundation/additions/MathExpression.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "app/library/items/KXFilePathObject.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Menu.h"

namespace {
bool on(const ui::Button& b) { return b.state() == ui::ControlState::On; }
ui::ControlState state(bool flag) { return flag ? ui::ControlState::On : ui::ControlState::Off; }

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

Ref<ui::Button> MoviePlayerTransportView::addButton(const char* title, gfx::Rect frame, bool toggles) {
    Ref<ui::Button> b =
        ui::Button::initWithFrame(frame, toggles ? ui::ButtonType::PushOnPushOff : ui::ButtonType::MomentaryPushIn);
    b->setTitle(title);
    addSubview(b);
    return b;
}

void MoviePlayerTransportView::build() {
    auto toggle = [this](const char* title, gfx::Rect frame) { return addButton(title, frame, true); };
    // Top row: the time slider over the whole width; bottom row: the buttons and pop-ups.
    timeSlider_ = addModelSlider(gfx::Rect(4, 32, kWidth - 8, 20));

    ejectButton_ = ui::Button::initWithFrame(gfx::Rect(4, 4, 52, 24));
    ejectButton_->setTitle("Eject");
    ejectButton_->setAction(act([](MoviePlayerTransportView& v) {
        if (Ref<FilePlayer> fp = v.filePlayer_.lock()) fp->ejectButtonUsed();
        v.refresh();
    }));
    addSubview(ejectButton_);

    playPauseButton_ = toggle("Pause", gfx::Rect(60, 4, 56, 24));
    playPauseButton_->setAction(act([](MoviePlayerTransportView& v) {
        const bool paused = on(*v.playPauseButton_);
        v.withMovie([paused](MediaPlayerAVF& m) { m.setPaused(paused); });
    }));
    reverseButton_ = toggle("Reverse", gfx::Rect(120, 4, 64, 24));
    reverseButton_->setAction(act([](MoviePlayerTransportView& v) {
        const bool reversed = on(*v.reverseButton_);
        v.withMovie([reversed](MediaPlayerAVF& m) { m.setReversed(reversed); });
    }));

    // Shows the movie's loop-mode model (from the first refresh with a movie).
    loopModePopUpButton_ = PopUpButtonUIObjectControl::initWithFrame(gfx::Rect(188, 4, 110, 24));
    addSubview(loopModePopUpButton_);

    quantizedPlaybackButton_ = toggle("Q", gfx::Rect(302, 4, 28, 24));
    quantizedPlaybackButton_->setAction(act([](MoviePlayerTransportView& v) {
        const bool q = on(*v.quantizedPlaybackButton_);
        v.withMovie([q](MediaPlayerAVF& m) { m.setQuantizedPlayback(q); });
    }));

    clockPickerButton_ = ui::PopUpButton::initWithFrame(gfx::Rect(334, 4, 96, 24));
    clockPickerButton_->setAction(act([](MoviePlayerTransportView& v) {
        const long index = v.clockPickerButton_->indexOfSelectedItem();
        v.withMovie([index](MediaPlayerAVF& m) { m.selectClockPickerIndex(index); });
    }));
    addSubview(clockPickerButton_);

    durationInMeasuresTextField_ = ui::TextField::initWithFrame(gfx::Rect(434, 4, kWidth - 438, 24));
    durationInMeasuresTextField_->setAction(
        act([](MoviePlayerTransportView& v) { v.durationInMeasuresTextFieldUsed(); }));
    addSubview(durationInMeasuresTextField_);
    buildJumpRow();
    buildSoundRow();
    buildLevelRow();
    buildSourcesRow();
}

void MoviePlayerTransportView::buildSourcesRow() {
    // Top row: the file player's built-in sources.
    sourcesPopUpButton_ = ui::PopUpButton::initWithFrame(gfx::Rect(4, 144, kWidth - 8, 20));
    addSubview(sourcesPopUpButton_);
}

namespace {
// The path an entry of the sources menu stands for, empty for none.
std::string entryPath(const Ref<ui::MenuItem>& item) {
    auto path = item ? std::dynamic_pointer_cast<KXFilePathObject>(item->representedObject()) : nullptr;
    return path ? path->path() : std::string();
}

// Every entry with a path plays it when chosen.
void wireSourceEntries(const Ref<ui::Menu>& menu, const WeakRef<FilePlayer>& player) {
    for (long i = 0; menu && i < menu->numberOfItems(); ++i) {
        Ref<ui::MenuItem> item = menu->itemAtIndex(i);
        if (!item) continue;
        if (item->hasSubmenu()) wireSourceEntries(item->submenu(), player);
        if (entryPath(item).empty()) continue;
        item->setAction(ui::Action([player, entry = item->representedObject()](Object*) {
            if (Ref<FilePlayer> fp = player.lock()) fp->sourcesPopUpEntryChosen(entry);
        }));
    }
}

// Whether the entry, or one below it, stands for the path.
bool holdsPath(const Ref<ui::MenuItem>& item, const std::string& path) {
    if (!item || path.empty()) return false;
    if (entryPath(item) == path) return true;
    const Ref<ui::Menu>& sub = item->submenu();
    for (long i = 0; sub && i < sub->numberOfItems(); ++i)
        if (holdsPath(sub->itemAtIndex(i), path)) return true;
    return false;
}
}  // namespace

void MoviePlayerTransportView::refreshSources(FilePlayer& fp) {
    Ref<KXMenuRep> menu = fp.sourcesMenu();
    if (menu != shownSourcesMenu_) {
        shownSourcesMenu_ = menu;
        Ref<ui::Menu> shown = menu ? menu->createNSMenuFromMe() : ui::Menu::initWithTitle("");
        wireSourceEntries(shown, filePlayer_);
        sourcesPopUpButton_->setMenu(shown);
    }
    const std::string playing = fp.sourcesMenuSelection();
    long selected = -1;
    for (long i = 0; selected < 0 && i < sourcesPopUpButton_->numberOfItems(); ++i)
        if (holdsPath(sourcesPopUpButton_->itemAtIndex(i), playing)) selected = i;
    sourcesPopUpButton_->selectItemAtIndex(selected);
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
    // Third row: jump back, distance, jump forward, unit; the in/out buttons; clock sync.
    jumpBackButton_ = addButton("<<", gfx::Rect(4, 60, 30, 24), false);
    jumpBackButton_->setAction(act([](MoviePlayerTransportView& v) {
        v.withMovie([](MediaPlayerAVF& m) { m.jumpButtonUsed(false); });
        v.refresh();
    }));
    jumpTimeSlider_ = addModelSlider(gfx::Rect(38, 62, 80, 20));
    jumpFwdButton_ = addButton(">>", gfx::Rect(122, 60, 30, 24), false);
    jumpFwdButton_->setAction(act([](MoviePlayerTransportView& v) {
        v.withMovie([](MediaPlayerAVF& m) { m.jumpButtonUsed(true); });
        v.refresh();
    }));
    jumpTimeUnitButton_ = ui::PopUpButton::initWithFrame(gfx::Rect(156, 60, 104, 24));
    jumpTimeUnitButton_->addItemsWithTitles(MediaPlayerAVF::jumpTimeUnitTitles());
    jumpTimeUnitButton_->setAction(act([](MoviePlayerTransportView& v) {
        const long index = v.jumpTimeUnitButton_->indexOfSelectedItem();
        v.withMovie([index](MediaPlayerAVF& m) { m.jumpTimeUnitButton()->selectItemAtIndex(int32_t(index), true); });
        v.refresh();
    }));
    addSubview(jumpTimeUnitButton_);

    using B = MediaPlayerAVF::InOutButton;
    const struct {
        const char* title;
        double x, width;
        Ref<ui::Button> MoviePlayerTransportView::*field;
        void (*fn)(MoviePlayerTransportView&);
    } inOut[] = {
        {"In", 264, 30, &MoviePlayerTransportView::setInBtn_,
         [](MoviePlayerTransportView& v) { v.withMovie([](MediaPlayerAVF& m) { m.inOutBtnUsed(B::SetIn); }); }},
        {"|In", 296, 34, &MoviePlayerTransportView::resetInBtn_,
         [](MoviePlayerTransportView& v) { v.withMovie([](MediaPlayerAVF& m) { m.inOutBtnUsed(B::ResetIn); }); }},
        {"Out", 332, 36, &MoviePlayerTransportView::setOutBtn_,
         [](MoviePlayerTransportView& v) { v.withMovie([](MediaPlayerAVF& m) { m.inOutBtnUsed(B::SetOut); }); }},
        {"Out|", 370, 40, &MoviePlayerTransportView::resetOutBtn_,
         [](MoviePlayerTransportView& v) { v.withMovie([](MediaPlayerAVF& m) { m.inOutBtnUsed(B::ResetOut); }); }},
    };
    for (const auto& b : inOut) {
        this->*b.field = addButton(b.title, gfx::Rect(b.x, 60, b.width, 24), false);
        (this->*b.field)->setAction(act(b.fn));
    }
    clockSyncButton_ = addButton("Sync", gfx::Rect(414, 60, kWidth - 418, 24), false);
    clockSyncButton_->setAction(
        act([](MoviePlayerTransportView& v) { v.withMovie([](MediaPlayerAVF& m) { m.quantizeSyncButtonUsed(); }); }));
}

void MoviePlayerTransportView::buildSoundRow() {
    // Fourth row: the output and its channel pair.
    audioOutputsPopUpButton_ = ui::PopUpButton::initWithFrame(gfx::Rect(4, 88, 360, 24));
    audioOutputsPopUpButton_->setAction(act([](MoviePlayerTransportView& v) {
        const long index = v.audioOutputsPopUpButton_->indexOfSelectedItem();
        v.withMovie([index](MediaPlayerAVF& m) { m.selectAudioOutputAtIndex(int(index)); });
        v.refresh();
    }));
    addSubview(audioOutputsPopUpButton_);
    audioChannelsPopUpButton_ = ui::PopUpButton::initWithFrame(gfx::Rect(368, 88, kWidth - 372, 24));
    audioChannelsPopUpButton_->setAction(act([](MoviePlayerTransportView& v) {
        const long index = v.audioChannelsPopUpButton_->indexOfSelectedItem();
        v.withMovie([index](MediaPlayerAVF& m) { m.selectAudioChannelsAtIndex(int(index)); });
    }));
    addSubview(audioChannelsPopUpButton_);
}

void MoviePlayerTransportView::buildLevelRow() {
    // Fifth row: the rate, the volume and the scratch strip.
    const double w = (kWidth - 16) / 3;
    rateSlider_ = addModelSlider(gfx::Rect(4, 116, w, 20));
    volumeSlider_ = addModelSlider(gfx::Rect(8 + w, 116, w, 20));
    Ref<MediaPlayerAVF> movie = movie_.lock();
    scratchSlider_ =
        ScratchSliderView::initWithFrame(gfx::Rect(12 + 2 * w, 116, w, 20), movie ? movie->scratchSlider() : nullptr);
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
    ejectButton_->setEnabled(fp && fp->currentFile());
    if (fp) refreshSources(*fp);
    refreshImageTiles(fp.get(), movie.get());
    if (!movie) return;
    playPauseButton_->setState(state(movie->paused()));
    reverseButton_->setState(state(movie->reversed()));
    if (const Ref<PopUpButtonUIObject>& loop = movie->loopModePopUpButton();
        loop && loopModePopUpButton_->popUp() != loop)
        loopModePopUpButton_->showModel(loop);
    showModel(*timeSlider_, movie->timeSlider());
    showModel(*rateSlider_, movie->rateSlider());
    showModel(*volumeSlider_, movie->volumeSlider());
    const std::vector<std::string> titles = MediaPlayerAVF::clockPickerTitles();
    if (clockPickerButton_->itemTitles() != titles) {
        clockPickerButton_->removeAllItems();
        clockPickerButton_->addItemsWithTitles(titles);
    }
    clockPickerButton_->selectItemAtIndex(movie->clockPickerIndex());
    const Ref<MovieQuantizer>& q = movie->quantizer();
    quantizedPlaybackButton_->setState(state(q && q->enabled()));
    if (q) durationInMeasuresTextField_->setStringValue(measuresText(q->durationInMeasures()));
    refreshJumps(*movie);
    refreshSound(*movie);
}

void MoviePlayerTransportView::refreshImageTiles(FilePlayer* fp, MediaPlayerAVF* movie) {
    auto show = [](ui::Button& view, const ButtonImageTiles::Shown& tile) {
        if (view.imageTile() != tile.strip || view.imageTileSize() != tile.tileSize)
            view.setImageTile(tile.strip, tile.tileSize);
    };
    if (fp && fp->ejectButton()) show(*ejectButton_, fp->ejectButton()->imageTile());
    if (!movie) return;
    // The movie's buttons draw the look of an uninspected button without receivers.
    const std::pair<const Ref<ui::Button>*, const char*> buttons[] = {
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
        Ref<MovieTransportControl> control = movie->transportControl(keyPath);
        show(**button, control ? control->imageTiles().shown(false, false) : ButtonImageTiles::Shown{});
    }
}

void MoviePlayerTransportView::refreshJumps(const MediaPlayerAVF& movie) {
    jumpTimeUnitButton_->selectItemAtIndex(movie.jumpTimeUnit());
    showModel(*jumpTimeSlider_, movie.jumpTimeSlider());
}

void MoviePlayerTransportView::refreshSound(const MediaPlayerAVF& movie) {
    const MovieAudioPopUps ui = movie.audioPopUps();
    std::vector<std::string> outputs;
    for (const MovieAudioPopUps::Item& item : ui.outputs) outputs.push_back(item.title);
    if (audioOutputsPopUpButton_->itemTitles() != outputs) {
        // The empty title is the separator under "<Default Output>".
        Ref<ui::Menu> menu = ui::Menu::initWithTitle("");
        for (const std::string& title : outputs) {
            if (title.empty())
                menu->addItem(ui::MenuItem::separatorItem());
            else
                menu->addItemWithTitle(title);
        }
        audioOutputsPopUpButton_->setMenu(menu);
    }
    audioOutputsPopUpButton_->selectItemAtIndex(ui.outputIndex);
    if (audioChannelsPopUpButton_->itemTitles() != ui.channels) {
        audioChannelsPopUpButton_->removeAllItems();
        audioChannelsPopUpButton_->addItemsWithTitles(ui.channels);
    }
    audioChannelsPopUpButton_->selectItemAtIndex(ui.channelIndex);
    audioChannelsPopUpButton_->setEnabled(ui.channelsEnabled);
}
