#pragma once
// The movie source's transport strip: eject, pause, reverse, the time slider, the loop-mode and
// clock pop-ups, the quantised-playback and clock-sync buttons, the measures field, the jump
// controls, the in/out buttons, the sound-routing pop-ups, the rate and volume sliders and the
// scratch strip, and above them the file player's sources pop-up. The
// controls act on the players; the sliders set the movie player's slider models (which drive the
// player), so a view, a receiver and a snapshot move the same value. refresh() makes the controls
// show the players' state (the owner calls it from its redraw timer). Main thread.

#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "app/players/sources/movie/ScratchSliderView.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class MoviePlayerTransportView : public ui::View, public SourceStripView {
    friend struct ::ObjectFactory;

public:
    static constexpr double kWidth = 480, kHeight = 168;
    // Nothing without a movie player; the file player (held weakly) takes the eject.
    static Ref<MoviePlayerTransportView> initWithPlayers(const Ref<FilePlayer>& filePlayer,
                                                         const Ref<MediaPlayerAVF>& movie);
    void refresh() override;

    const Ref<ui::Button>& ejectButton() const { return ejectButton_; }
    const Ref<ui::Button>& playPauseButton() const { return playPauseButton_; }
    const Ref<ui::Button>& reverseButton() const { return reverseButton_; }
    const Ref<ui::Button>& quantizedPlaybackButton() const { return quantizedPlaybackButton_; }
    const Ref<SliderUIObjectControl>& timeSlider() const { return timeSlider_; }
    const Ref<PopUpButtonUIObjectControl>& loopModePopUpButton() const { return loopModePopUpButton_; }
    const Ref<ui::PopUpButton>& clockPickerButton() const { return clockPickerButton_; }
    const Ref<ui::TextField>& durationInMeasuresTextField() const { return durationInMeasuresTextField_; }
    const Ref<ui::Button>& clockSyncButton() const { return clockSyncButton_; }
    const Ref<SliderUIObjectControl>& jumpTimeSlider() const { return jumpTimeSlider_; }
    const Ref<ui::PopUpButton>& jumpTimeUnitButton() const { return jumpTimeUnitButton_; }
    const Ref<ui::Button>& jumpFwdButton() const { return jumpFwdButton_; }
    const Ref<ui::Button>& jumpBackButton() const { return jumpBackButton_; }
    const Ref<ui::Button>& setInBtn() const { return setInBtn_; }
    const Ref<ui::Button>& resetInBtn() const { return resetInBtn_; }
    const Ref<ui::Button>& setOutBtn() const { return setOutBtn_; }
    const Ref<ui::Button>& resetOutBtn() const { return resetOutBtn_; }
    const Ref<ui::PopUpButton>& audioOutputsPopUpButton() const { return audioOutputsPopUpButton_; }
    const Ref<ui::PopUpButton>& audioChannelsPopUpButton() const { return audioChannelsPopUpButton_; }
    const Ref<SliderUIObjectControl>& rateSlider() const { return rateSlider_; }
    const Ref<SliderUIObjectControl>& volumeSlider() const { return volumeSlider_; }
    const Ref<ScratchSliderView>& scratchSlider() const { return scratchSlider_; }
    // The file player's sources menu (built when the strip first shows it); a leaf entry plays
    // its source. Shows the top-level entry that holds the source playing, if one of them does.
    const Ref<ui::PopUpButton>& sourcesPopUpButton() const { return sourcesPopUpButton_; }

    // The field's text as a maths expression or a decimal; without a number the log says so and
    // the field shows the measures again.
    void durationInMeasuresTextFieldUsed();

protected:
    MoviePlayerTransportView() : ui::View(gfx::Rect(0, 0, kWidth, kHeight)) {}

private:
    // An action that runs fn with this view while it lives.
    ui::Action act(void (*fn)(MoviePlayerTransportView&));
    Ref<ui::Button> addButton(const char* title, gfx::Rect frame, bool toggles);
    void build();
    void buildJumpRow();
    void buildSoundRow();
    void buildLevelRow();
    void buildSourcesRow();
    void refreshSources(FilePlayer& fp);
    // A slider of the strip that sets the movie player's model of that name, in its display range.
    Ref<SliderUIObjectControl> addModelSlider(gfx::Rect frame);
    // The control shows the movie's model (it follows a new movie's).
    static void showModel(SliderUIObjectControl& view, const Ref<SliderUIObject>& model);
    // The buttons draw the image tiles their models carry (the plain look without).
    void refreshImageTiles(FilePlayer* fp, MediaPlayerAVF* movie);
    void refreshJumps(const MediaPlayerAVF& movie);
    void refreshSound(const MediaPlayerAVF& movie);
    // Runs fn with the movie player while it lives.
    void withMovie(const std::function<void(MediaPlayerAVF&)>& fn) const;

    WeakRef<FilePlayer> filePlayer_;
    WeakRef<MediaPlayerAVF> movie_;
    Ref<ui::Button> ejectButton_, playPauseButton_, reverseButton_, quantizedPlaybackButton_;
    Ref<SliderUIObjectControl> timeSlider_;
    Ref<PopUpButtonUIObjectControl> loopModePopUpButton_;
    Ref<ui::PopUpButton> clockPickerButton_;
    Ref<ui::TextField> durationInMeasuresTextField_;
    Ref<ui::Button> clockSyncButton_, jumpFwdButton_, jumpBackButton_, setInBtn_, resetInBtn_, setOutBtn_, resetOutBtn_;
    Ref<SliderUIObjectControl> jumpTimeSlider_, rateSlider_, volumeSlider_;
    Ref<ScratchSliderView> scratchSlider_;
    Ref<ui::PopUpButton> sourcesPopUpButton_;
    Ref<KXMenuRep> shownSourcesMenu_;
    Ref<ui::PopUpButton> jumpTimeUnitButton_, audioOutputsPopUpButton_, audioChannelsPopUpButton_;
};
