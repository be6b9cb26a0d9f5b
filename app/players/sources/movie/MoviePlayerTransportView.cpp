/*
 * Builds the strip's controls once over the models of a movie player and a file player, then keeps
 * them current. initWithPlayers() creates the view, build() lays out fixed rows with the add
 * helpers, and refresh() has the movie player update its models and copies the quantizer's
 * measures into the text field. Both players are held weakly, so code that runs after construction
 * locks them first and skips the work for one that is gone. The measures field is the one control
 * given an action here; the others work through the models they show.
 */
#include "app/players/sources/movie/MoviePlayerTransportView.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/foundation/additions/MathExpression.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/foundation/Log.h"

namespace {
// The measures as the field shows them: whole numbers without a fraction.
std::string measuresText(double measures) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros: 4.0 gives "4" and 2.5 gives "2.5".
    // Its longest output is far shorter than the 32 bytes.
    std::snprintf(text, sizeof text, "%g", measures);
    return text;
}
}  // namespace

// The order of steps matters: the players are stored before build(), which locks them to find the
// models, and refresh() follows because it uses the measures field and sources pop-up that build()
// creates. The caller's reference keeps the movie alive meanwhile, so build() uses its lock
// without a test.
Ref<MoviePlayerTransportView> MoviePlayerTransportView::initWithPlayers(const Ref<FilePlayer>& filePlayer,
                                                                        const Ref<MediaPlayerAVF>& movie) {
    if (!movie) return nullptr;
    Ref<MoviePlayerTransportView> view = makeObject<MoviePlayerTransportView>();
    view->filePlayer_ = filePlayer;
    view->movie_ = movie;
    view->build();
    if (filePlayer) {
        // A strong reference in the observer would keep the view alive for as long as the observer
        // itself is kept.
        WeakRef<MoviePlayerTransportView> weak = view;
        filePlayer->setSourcesMenuObserver([weak] {
            if (Ref<MoviePlayerTransportView> v = weak.lock()) v->refresh();
        });
    }
    view->refresh();
    return view;
}

// The lock yields a strong reference for the length of the call, so the player cannot go away
// while fn works on it.
void MoviePlayerTransportView::withMovie(const std::function<void(MediaPlayerAVF&)>& fn) const {
    if (Ref<MediaPlayerAVF> movie = movie_.lock()) fn(*movie);
}

// fn is a plain function pointer, so a lambda passed here must capture nothing and reach the view
// through its argument. The weak reference keeps a control's action from owning the view that owns
// the control.
ui::Action MoviePlayerTransportView::act(void (*fn)(MoviePlayerTransportView&)) {
    WeakRef<MoviePlayerTransportView> weak = selfRef<MoviePlayerTransportView>();
    return ui::Action([weak, fn](Object*) {
        if (Ref<MoviePlayerTransportView> v = weak.lock()) fn(*v);
    });
}

Ref<ButtonUIObjectControl> MoviePlayerTransportView::addButton(gfx::Rect frame, const Ref<ButtonUIObject>& model) {
    Ref<ButtonUIObjectControl> b = ButtonUIObjectControl::initWithFrame(frame, model);
    addSubview(b);
    return b;
}

Ref<PopUpButtonUIObjectControl> MoviePlayerTransportView::addPopUp(gfx::Rect frame,
                                                                   const Ref<PopUpButtonUIObject>& model) {
    Ref<PopUpButtonUIObjectControl> control = PopUpButtonUIObjectControl::initWithFrame(frame);
    // A pop-up may stay without a model for now; build() relies on this for the sources row, whose
    // model refresh() attaches later.
    if (model) control->showModel(model);
    addSubview(control);
    return control;
}

void MoviePlayerTransportView::build() {
    // Rows from the bottom up, each within the width of the layer's source tab: the play
    // buttons and loop mode; quantizing; the time slider over the whole width; then the jump,
    // in/out, sound, level and sources rows.
    Ref<MediaPlayerAVF> movie = movie_.lock();
    timeSlider_ = addModelSlider(gfx::Rect(4, 60, kWidth - 8, 20), movie->timeSlider());

    // The file player's own eject model (it ejects as the user).
    Ref<FilePlayer> fp = filePlayer_.lock();
    ejectButton_ = addButton(gfx::Rect(4, 4, 52, 24), fp ? fp->ejectButton() : nullptr);
    playPauseButton_ = addButton(gfx::Rect(60, 4, 56, 24), movie->transportButton("playPauseButton"));
    reverseButton_ = addButton(gfx::Rect(120, 4, 64, 24), movie->transportButton("reverseButton"));
    // Starting at 188 with a width of kWidth - 192, the pop-up ends at kWidth - 4, the same margin
    // as on the left.
    loopModePopUpButton_ = addPopUp(gfx::Rect(188, 4, kWidth - 192, 24), movie->loopModePopUpButton());

    quantizedPlaybackButton_ = addButton(gfx::Rect(4, 32, 28, 24), movie->transportButton("quantizedPlaybackButton"));
    clockPickerButton_ = addPopUp(gfx::Rect(36, 32, 96, 24), movie->clockPickerButton());
    durationInMeasuresTextField_ = ui::TextField::initWithFrame(gfx::Rect(136, 32, kWidth - 140, 24));
    durationInMeasuresTextField_->setAction(
        act([](MoviePlayerTransportView& v) { v.durationInMeasuresTextFieldUsed(); }));
    addSubview(durationInMeasuresTextField_);
    buildJumpRow(*movie);
    buildSoundRow(*movie);
    buildLevelRow(*movie);
    // Top row: the file player's built-in sources (its model, from the first refresh).
    sourcesPopUpButton_ = addPopUp(gfx::Rect(4, 216, kWidth - 8, 20), nullptr);
}

Ref<SliderUIObjectControl> MoviePlayerTransportView::addModelSlider(gfx::Rect frame, const Ref<SliderUIObject>& model) {
    Ref<SliderUIObjectControl> slider = SliderUIObjectControl::make(frame);
    // The link goes from the model to the slider. Without a model the slider is still added and
    // keeps its place in the row.
    if (model) model->addView(slider->viewLink());
    addSubview(slider);
    return slider;
}

void MoviePlayerTransportView::buildJumpRow(MediaPlayerAVF& movie) {
    // Fourth row: jump back, distance, jump forward, unit; fifth: the in/out buttons, clock sync.
    jumpBackButton_ = addButton(gfx::Rect(4, 84, 30, 24), movie.transportButton("jumpBackButton"));
    jumpTimeSlider_ = addModelSlider(gfx::Rect(38, 86, 80, 20), movie.jumpTimeSlider());
    jumpFwdButton_ = addButton(gfx::Rect(122, 84, 30, 24), movie.transportButton("jumpFwdButton"));
    jumpTimeUnitButton_ = addPopUp(gfx::Rect(156, 84, kWidth - 160, 24), movie.jumpTimeUnitButton());
    // Each entry ties the player's key for a button to its place in the row and to the member that
    // stores the control. Neighbours are 4 apart: 4 + 30 + 4 = 38, then 38 + 34 + 4 = 76.
    const struct {
        const char* keyPath;
        double x, width;
        Ref<ButtonUIObjectControl> MoviePlayerTransportView::*field;
    } inOut[] = {{"setInBtn", 4, 30, &MoviePlayerTransportView::setInBtn_},
                 {"resetInBtn", 38, 34, &MoviePlayerTransportView::resetInBtn_},
                 {"setOutBtn", 76, 36, &MoviePlayerTransportView::setOutBtn_},
                 {"resetOutBtn", 116, 40, &MoviePlayerTransportView::resetOutBtn_},
                 {"clockSyncButton", 160, kWidth - 164, &MoviePlayerTransportView::clockSyncButton_}};
    for (const auto& b : inOut)
        this->*b.field = addButton(gfx::Rect(b.x, 112, b.width, 24), movie.transportButton(b.keyPath));
}

void MoviePlayerTransportView::buildSoundRow(MediaPlayerAVF& movie) {
    // Sixth row: the output and its channel pair.
    audioOutputsPopUpButton_ = addPopUp(gfx::Rect(4, 140, kWidth - 116, 24), movie.audioOutputsPopUpButton());
    audioChannelsPopUpButton_ = addPopUp(gfx::Rect(kWidth - 108, 140, 104, 24), movie.audioChannelsPopUpButton());
}

void MoviePlayerTransportView::buildLevelRow(MediaPlayerAVF& movie) {
    // Seventh row: the rate, the volume and mute; eighth: the scratch strip.
    const double w = (kWidth - 56) / 2;
    rateSlider_ = addModelSlider(gfx::Rect(4, 168, w, 20), movie.rateSlider());
    volumeSlider_ = addModelSlider(gfx::Rect(8 + w, 168, w, 20), movie.volumeSlider());
    muteButton_ = addButton(gfx::Rect(12 + 2 * w, 166, 40, 24), movie.transportButton("muteButton"));
    scratchSlider_ = ScratchSliderView::initWithFrame(gfx::Rect(4, 192, kWidth - 8, 20), movie.scratchSlider());
    addSubview(scratchSlider_);
}

void MoviePlayerTransportView::durationInMeasuresTextFieldUsed() {
    const std::string text = durationInMeasuresTextField_->stringValue();
    std::optional<double> measures = mathexpr::evaluate(text);
    if (!measures) {
        char* end = nullptr;
        const double d = std::strtod(text.c_str(), &end);
        // The plain decimal must use up the whole text: "12abc" stops at the "a", an empty text
        // converts nothing, and "inf" or "nan" fail the finite test.
        if (end && end != text.c_str() && *end == '\0' && std::isfinite(d)) measures = d;
    }
    if (measures) {
        // A parsed value goes through the movie player, and the field keeps the typed text until
        // the next refresh().
        withMovie([&](MediaPlayerAVF& m) { m.setDurationInMeasures(*measures); });
        return;
    }
    KXLog("\t\terr: %s, can't parse string %s", "-[MediaPlayerAVF durationInMeasuresTextFieldUsed:]", text.c_str());
    refresh();
}

void MoviePlayerTransportView::refresh() {
    // The sources part does not depend on the movie, so it runs even when the movie player is
    // gone. showModel() is called just when the model object differs from the one shown, not on
    // every timer tick.
    if (Ref<FilePlayer> fp = filePlayer_.lock()) {
        // Reading the model keeps its items current.
        if (Ref<PopUpButtonUIObject> sources = fp->sourcesPopUpButton();
            sources && sourcesPopUpButton_->popUp() != sources)
            sourcesPopUpButton_->showModel(sources);
    }
    Ref<MediaPlayerAVF> movie = movie_.lock();
    if (!movie) return;
    movie->refreshControlModels();
    if (const Ref<MovieQuantizer>& q = movie->quantizer())
        durationInMeasuresTextField_->setStringValue(measuresText(q->durationInMeasures()));
}
