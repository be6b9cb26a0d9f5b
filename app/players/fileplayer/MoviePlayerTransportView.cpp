/*
 * A strip of controls that drives a movie player and shows its state. User actions go straight to
 * the movie or the file player through weak references, and refresh() reads the state back into
 * the controls; nothing here observes the movie, so changes made elsewhere show at the next
 * refresh. build() must run before refresh(), which uses the controls unchecked.
 */
#include "app/players/fileplayer/MoviePlayerTransportView.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/foundation/additions/MathExpression.h"
#include "platform/foundation/Log.h"

namespace {
bool on(const ui::Button& b) { return b.state() == ui::ControlState::On; }
ui::ControlState state(bool flag) { return flag ? ui::ControlState::On : ui::ControlState::Off; }

// The measures as the field shows them: whole numbers without a fraction.
std::string measuresText(double measures) {
    char text[32];
    // %g turns 4.0 into "4" and 2.5 into "2.5". It keeps six significant digits, so 1234567 shows
    // as "1.23457e+06".
    std::snprintf(text, sizeof text, "%g", measures);
    return text;
}
}  // namespace

// A movie is required, and null gives no view. The file player may be null, which leaves the eject
// button disabled.
Ref<MoviePlayerTransportView> MoviePlayerTransportView::initWithPlayers(const Ref<FilePlayer>& filePlayer,
                                                                        const Ref<MediaPlayerAVF>& movie) {
    if (!movie) return nullptr;
    Ref<MoviePlayerTransportView> view = makeObject<MoviePlayerTransportView>();
    view->filePlayer_ = filePlayer;
    view->movie_ = movie;
    view->build();
    view->refresh();
    return view;
}

// Does nothing once the movie is gone, so the actions need no check of their own.
void MoviePlayerTransportView::withMovie(const std::function<void(MediaPlayerAVF&)>& fn) const {
    if (Ref<MediaPlayerAVF> movie = movie_.lock()) fn(*movie);
}

void MoviePlayerTransportView::build() {
    Ref<MoviePlayerTransportView> self = selfRef<MoviePlayerTransportView>();
    WeakRef<MoviePlayerTransportView> weak = self;
    // The view owns its controls and they own their actions, so the view is captured weakly to
    // avoid a cycle. Taking a plain function pointer admits only lambdas without captures, which
    // keeps a handler from holding the view by mistake.
    auto act = [weak](void (*fn)(MoviePlayerTransportView&)) {
        return ui::Action([weak, fn](Object*) {
            if (Ref<MoviePlayerTransportView> v = weak.lock()) fn(*v);
        });
    };
    // Adds the button to the view itself; the controls made without this helper each need their
    // own addSubview.
    auto toggle = [&](const char* title, gfx::Rect frame) {
        Ref<ui::Button> b = ui::Button::initWithFrame(frame, ui::ButtonType::PushOnPushOff);
        b->setTitle(title);
        addSubview(b);
        return b;
    };
    // Top row: the time slider over the whole width; bottom row: the buttons and pop-ups.
    timeSlider_ = ui::Slider::initWithFrame(gfx::Rect(4, 32, kWidth - 8, 20));
    timeSlider_->setAction(act([](MoviePlayerTransportView& v) {
        const double t = v.timeSlider_->value();
        // Only the time moves here. The movie's own timeSlider_ control also sets the in and out
        // points when it is written.
        v.withMovie([t](MediaPlayerAVF& m) { m.seekToTime(t); });
    }));
    addSubview(timeSlider_);

    ejectButton_ = ui::Button::initWithFrame(gfx::Rect(4, 4, 52, 24));
    ejectButton_->setTitle("Eject");
    ejectButton_->setAction(act([](MoviePlayerTransportView& v) {
        if (Ref<FilePlayer> fp = v.filePlayer_.lock()) fp->ejectButtonUsed();
        // The file player's current file may have changed, and the button's enabled state depends
        // on it.
        v.refresh();
    }));
    addSubview(ejectButton_);

    playPauseButton_ = toggle("Pause", gfx::Rect(60, 4, 56, 24));
    playPauseButton_->setAction(act([](MoviePlayerTransportView& v) {
        // The button has already flipped when its action runs, so its state is the wanted one: On
        // means paused.
        const bool paused = on(*v.playPauseButton_);
        v.withMovie([paused](MediaPlayerAVF& m) { m.setPaused(paused); });
    }));
    reverseButton_ = toggle("Reverse", gfx::Rect(120, 4, 64, 24));
    reverseButton_->setAction(act([](MoviePlayerTransportView& v) {
        const bool reversed = on(*v.reverseButton_);
        v.withMovie([reversed](MediaPlayerAVF& m) { m.setReversed(reversed); });
    }));

    loopModePopUpButton_ = ui::PopUpButton::initWithFrame(gfx::Rect(188, 4, 110, 24));
    // The selected index is passed as the loop mode, so this order must stay the same as in
    // MediaPlayerAVF::makeControls.
    loopModePopUpButton_->addItemsWithTitles({"Cut to Black", "Hold On End", "Loop", "Reversing Loop"});
    loopModePopUpButton_->setAction(act([](MoviePlayerTransportView& v) {
        const long index = v.loopModePopUpButton_->indexOfSelectedItem();
        // A negative index means nothing is selected and is not a loop mode.
        if (index >= 0) v.withMovie([index](MediaPlayerAVF& m) { m.setLoopMode(index); });
    }));
    addSubview(loopModePopUpButton_);

    quantizedPlaybackButton_ = toggle("Q", gfx::Rect(302, 4, 28, 24));
    quantizedPlaybackButton_->setAction(act([](MoviePlayerTransportView& v) {
        const bool q = on(*v.quantizedPlaybackButton_);
        v.withMovie([q](MediaPlayerAVF& m) { m.setQuantizedPlayback(q); });
    }));

    clockPickerButton_ = ui::PopUpButton::initWithFrame(gfx::Rect(334, 4, 96, 24));
    clockPickerButton_->setAction(act([](MoviePlayerTransportView& v) {
        const long index = v.clockPickerButton_->indexOfSelectedItem();
        // Passed on unchecked, as selectClockPickerIndex ignores -1 and the placeholder shown when
        // there are no clocks.
        v.withMovie([index](MediaPlayerAVF& m) { m.selectClockPickerIndex(index); });
    }));
    addSubview(clockPickerButton_);

    // x 434 plus the width kWidth - 438 ends 4 short of the right edge, in line with the time
    // slider.
    durationInMeasuresTextField_ = ui::TextField::initWithFrame(gfx::Rect(434, 4, kWidth - 438, 24));
    durationInMeasuresTextField_->setAction(
        act([](MoviePlayerTransportView& v) { v.durationInMeasuresTextFieldUsed(); }));
    addSubview(durationInMeasuresTextField_);
}

// The text is tried as an expression first and as a plain number second. If neither works, the
// movie is left alone and the field is refreshed.
void MoviePlayerTransportView::durationInMeasuresTextFieldUsed() {
    const std::string text = durationInMeasuresTextField_->stringValue();
    std::optional<double> measures = mathexpr::evaluate(text);
    if (!measures) {
        char* end = nullptr;
        const double d = std::strtod(text.c_str(), &end);
        // The whole text must be a number: "2.5 bars" stops before the end, an empty text consumes
        // nothing, and "inf" parses but is not finite, so all three are refused.
        if (end && end != text.c_str() && *end == '\0' && std::isfinite(d)) measures = d;
    }
    if (measures) {
        withMovie([&](MediaPlayerAVF& m) { m.setDurationInMeasures(*measures); });
        return;
    }
    KXLog("\t\terr: %s, can't parse string %s", "-[MediaPlayerAVF durationInMeasuresTextFieldUsed:]", text.c_str());
    // Puts the quantizer's present value back in place of the unreadable text.
    refresh();
}

void MoviePlayerTransportView::refresh() {
    Ref<MediaPlayerAVF> movie = movie_.lock();
    Ref<FilePlayer> fp = filePlayer_.lock();
    // Set before the movie check, because ejecting depends on the file player alone. Without a
    // movie the other controls keep what they last showed.
    ejectButton_->setEnabled(fp && fp->currentFile());
    if (!movie) return;
    playPauseButton_->setState(state(movie->paused()));
    reverseButton_->setState(state(movie->reversed()));
    loopModePopUpButton_->selectItemAtIndex(long(movie->loopMode()));
    // The range goes first, so the time is set against the new movie's length and not the previous
    // one's. A negative duration counts as 0.
    timeSlider_->setRange(0, std::max(0.0, movie->duration()));
    timeSlider_->setValue(movie->currentTime());
    const std::vector<std::string> titles = MediaPlayerAVF::clockPickerTitles();
    // The items are rebuilt only when the clocks have changed. The selection is set in either
    // case, as the chosen clock can change while the list stays the same.
    if (clockPickerButton_->itemTitles() != titles) {
        clockPickerButton_->removeAllItems();
        clockPickerButton_->addItemsWithTitles(titles);
    }
    clockPickerButton_->selectItemAtIndex(movie->clockPickerIndex());
    const Ref<MovieQuantizer>& q = movie->quantizer();
    quantizedPlaybackButton_->setState(state(q && q->enabled()));
    // Without a quantizer the field keeps its text, while the toggle above reads Off.
    if (q) durationInMeasuresTextField_->setStringValue(measuresText(q->durationInMeasures()));
}
