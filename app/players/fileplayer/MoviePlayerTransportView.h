#pragma once
// The movie source's transport strip: eject, pause, reverse, the time slider, the loop-mode and
// clock pop-ups, the quantised-playback button and the measures field. The controls act on the
// players; refresh() makes them show the players' state (the owner calls it from its redraw
// timer). Main thread.

#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/MediaPlayerAVF.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class MoviePlayerTransportView : public ui::View {
    friend struct ::ObjectFactory;

public:
    static constexpr double kWidth = 480, kHeight = 56;
    // Nothing without a movie player; the file player (held weakly) takes the eject.
    static Ref<MoviePlayerTransportView> initWithPlayers(const Ref<FilePlayer>& filePlayer,
                                                         const Ref<MediaPlayerAVF>& movie);
    void refresh();

    const Ref<ui::Button>& ejectButton() const { return ejectButton_; }
    const Ref<ui::Button>& playPauseButton() const { return playPauseButton_; }
    const Ref<ui::Button>& reverseButton() const { return reverseButton_; }
    const Ref<ui::Button>& quantizedPlaybackButton() const { return quantizedPlaybackButton_; }
    const Ref<ui::Slider>& timeSlider() const { return timeSlider_; }
    const Ref<ui::PopUpButton>& loopModePopUpButton() const { return loopModePopUpButton_; }
    const Ref<ui::PopUpButton>& clockPickerButton() const { return clockPickerButton_; }
    const Ref<ui::TextField>& durationInMeasuresTextField() const { return durationInMeasuresTextField_; }

    // The field's text as a maths expression or a decimal; without a number the log says so and
    // the field shows the measures again.
    void durationInMeasuresTextFieldUsed();

protected:
    MoviePlayerTransportView() : ui::View(gfx::Rect(0, 0, kWidth, kHeight)) {}

private:
    void build();
    // Runs fn with the movie player while it lives.
    void withMovie(const std::function<void(MediaPlayerAVF&)>& fn) const;

    WeakRef<FilePlayer> filePlayer_;
    WeakRef<MediaPlayerAVF> movie_;
    Ref<ui::Button> ejectButton_, playPauseButton_, reverseButton_, quantizedPlaybackButton_;
    Ref<ui::Slider> timeSlider_;
    Ref<ui::PopUpButton> loopModePopUpButton_, clockPickerButton_;
    Ref<ui::TextField> durationInMeasuresTextField_;
};
