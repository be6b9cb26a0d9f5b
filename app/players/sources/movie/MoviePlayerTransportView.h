#pragma once
// The movie source's transport strip: eject, pause, reverse, the time slider, the loop-mode and
// clock pop-ups, the quantised-playback and clock-sync buttons, the measures field, the jump
// controls, the in/out buttons, the sound-routing pop-ups, the rate and volume sliders and the
// scratch strip, and above them the file player's sources pop-up. Every button, pop-up and
// slider is an item control over the players' own models, so a view, a receiver and a snapshot
// move the same value. refresh() makes the models show the players' state (the owner calls it
// from its redraw timer). Main thread.

#include <vector>

#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "app/players/sources/movie/ScratchSliderView.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class MoviePlayerTransportView : public ui::View, public SourceStripView {
    friend struct ::ObjectFactory;

public:
    static constexpr double kWidth = kMaxWidth, kHeight = 240;
    // Nothing without a movie player; the file player (held weakly) takes the eject.
    static Ref<MoviePlayerTransportView> initWithPlayers(const Ref<FilePlayer>& filePlayer,
                                                         const Ref<MediaPlayerAVF>& movie);
    void refresh() override;

    const Ref<ButtonUIObjectControl>& ejectButton() const { return ejectButton_; }
    const Ref<ButtonUIObjectControl>& playPauseButton() const { return playPauseButton_; }
    const Ref<ButtonUIObjectControl>& reverseButton() const { return reverseButton_; }
    const Ref<ButtonUIObjectControl>& muteButton() const { return muteButton_; }
    const Ref<ButtonUIObjectControl>& quantizedPlaybackButton() const { return quantizedPlaybackButton_; }
    const Ref<SliderUIObjectControl>& timeSlider() const { return timeSlider_; }
    const Ref<PopUpButtonUIObjectControl>& loopModePopUpButton() const { return loopModePopUpButton_; }
    const Ref<PopUpButtonUIObjectControl>& clockPickerButton() const { return clockPickerButton_; }
    const Ref<ui::TextField>& durationInMeasuresTextField() const { return durationInMeasuresTextField_; }
    const Ref<ButtonUIObjectControl>& clockSyncButton() const { return clockSyncButton_; }
    const Ref<SliderUIObjectControl>& jumpTimeSlider() const { return jumpTimeSlider_; }
    const Ref<PopUpButtonUIObjectControl>& jumpTimeUnitButton() const { return jumpTimeUnitButton_; }
    const Ref<ButtonUIObjectControl>& jumpFwdButton() const { return jumpFwdButton_; }
    const Ref<ButtonUIObjectControl>& jumpBackButton() const { return jumpBackButton_; }
    const Ref<ButtonUIObjectControl>& setInBtn() const { return setInBtn_; }
    const Ref<ButtonUIObjectControl>& resetInBtn() const { return resetInBtn_; }
    const Ref<ButtonUIObjectControl>& setOutBtn() const { return setOutBtn_; }
    const Ref<ButtonUIObjectControl>& resetOutBtn() const { return resetOutBtn_; }
    const Ref<PopUpButtonUIObjectControl>& audioOutputsPopUpButton() const { return audioOutputsPopUpButton_; }
    const Ref<PopUpButtonUIObjectControl>& audioChannelsPopUpButton() const { return audioChannelsPopUpButton_; }
    const Ref<SliderUIObjectControl>& rateSlider() const { return rateSlider_; }
    const Ref<SliderUIObjectControl>& volumeSlider() const { return volumeSlider_; }
    const Ref<ScratchSliderView>& scratchSlider() const { return scratchSlider_; }
    // The file player's sources pop-up model (filled when the strip shows it); a leaf entry plays
    // its source, and the entry of the source playing shows.
    const Ref<PopUpButtonUIObjectControl>& sourcesPopUpButton() const { return sourcesPopUpButton_; }

    // The field's text as a maths expression or a decimal; without a number the log says so and
    // the field shows the measures again.
    void durationInMeasuresTextFieldUsed();

protected:
    MoviePlayerTransportView() : ui::View(gfx::Rect(0, 0, kWidth, kHeight)) {}

private:
    // An action that runs fn with this view while it lives.
    ui::Action act(void (*fn)(MoviePlayerTransportView&));
    // A control showing the model (held weakly by the control).
    Ref<ButtonUIObjectControl> addButton(gfx::Rect frame, const Ref<ButtonUIObject>& model);
    Ref<PopUpButtonUIObjectControl> addPopUp(gfx::Rect frame, const Ref<PopUpButtonUIObject>& model);
    Ref<SliderUIObjectControl> addModelSlider(gfx::Rect frame, const Ref<SliderUIObject>& model);
    void build();
    void buildJumpRow(MediaPlayerAVF& movie);
    void buildSoundRow(MediaPlayerAVF& movie);
    void buildLevelRow(MediaPlayerAVF& movie);
    // Runs fn with the movie player while it lives.
    void withMovie(const std::function<void(MediaPlayerAVF&)>& fn) const;

    WeakRef<FilePlayer> filePlayer_;
    WeakRef<MediaPlayerAVF> movie_;
    Ref<ButtonUIObjectControl> ejectButton_, playPauseButton_, reverseButton_, muteButton_, quantizedPlaybackButton_;
    Ref<SliderUIObjectControl> timeSlider_;
    Ref<PopUpButtonUIObjectControl> loopModePopUpButton_, clockPickerButton_;
    Ref<ui::TextField> durationInMeasuresTextField_;
    Ref<ButtonUIObjectControl> clockSyncButton_, jumpFwdButton_, jumpBackButton_, setInBtn_, resetInBtn_, setOutBtn_,
        resetOutBtn_;
    Ref<SliderUIObjectControl> jumpTimeSlider_, rateSlider_, volumeSlider_;
    Ref<ScratchSliderView> scratchSlider_;
    Ref<PopUpButtonUIObjectControl> sourcesPopUpButton_, jumpTimeUnitButton_, audioOutputsPopUpButton_,
        audioChannelsPopUpButton_;
};
