#pragma once
// The time-based source: plays movies through a movie holder, turns the holder's current image
// into one frame per pass and keeps the transport (time with an in/out span, rate, pause,
// reverse, loop mode, volume, mute) and the holder in step. The end of the in/out span is
// announced with "KXMovieEndedNotification" carrying the layer's name.
//
// Locks: renderLock_ (recursive) guards holder swaps, seeks, span updates and the frame pull
// (which only tries it); fileLock_ guards the current item and the attributes of the load under
// way and is never held while another lock is taken. Transport calls take a strong reference to
// the holder under renderLock_ and call through it, so a load swapping holders cannot pull it
// away mid-call.

#include <array>
#include <functional>
#include <mutex>

#include "app/players/fileplayer/MediaPlayer.h"
#include "app/players/holders/AVFPlayerHolder.h"
#include "app/players/holders/AVFPlayerHolderDelegate.h"
#include "app/players/holders/PictureSequenceHolder.h"
#include "app/players/holders/TimeBasedMediaPlayerProtocol.h"
#include "app/players/sources/movie/MovieAudioRouting.h"
#include "app/players/sources/movie/MovieChapterList.h"
#include "app/players/sources/movie/MovieJumps.h"
#include "app/players/sources/movie/MovieQuantizer.h"
#include "app/players/sources/movie/ScratchSliderControl.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "kits/audiokit/KXAudioConnection.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/TextureCache.h"

class KXAudioOutputNode;

inline constexpr const char* kKXMovieEndedNotification = "KXMovieEndedNotification";

class MediaPlayerAVF : public MediaPlayer,
                       public AVFPlayerHolderDelegate,
                       public TimeBasedMediaPlayerDelegateProtocol,
                       public KXSliderDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    // Told after the user edited the chapter marks of a movie outside layer mode (an inspected
    // item): the file inspector's attribute views refresh.
    static Hook<void()> chaptersEditedInPreview;
    static Ref<MediaPlayerAVF> make();
    // The highest rate magnitude the transport takes.
    static constexpr double kMaxRate = 100.0;
    // The rate slider's display range (its stored value is normalised over it).
    static constexpr double kRateSliderRange = 4.0;

    void prepareToBeDeleted() override;
    void loadFile(const Ref<KXFile>& item, const Value& attributes) override;
    void eject() override;
    bool isLoading() const override { return isLoading_.load(); }
    void setPlayerSize(gfx::Size) override {}
    Ref<KXFrame> allocAndRenderFrame() override;
    void renderUpkeep() override;
    void resetToDefault() override;
    void setLayerMode(bool flag) override;
    double duration() override;
    double currentTime() override;
    double timeRemaining() override;
    double normalizedAdjustedCurrentTime() override;
    double nativeFPS() const;
    std::optional<double> ownFPS() const override { return nativeFPS(); }
    // The movie holder's tags (null for another holder); the values for now are kept as the
    // last received, across loads.
    Value synopsisMetadataKeys() override;
    Value allocSynopsisDataDict() override;
    Value allocLastSynopsisDataDict() override;

    std::vector<Ref<FileAttributeDescriptor>> fileAttributes() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    // Transport (any thread). Rates are finite and at most kMaxRate in magnitude; volumes in 0...1.
    void setRate(double rate);
    double rate() const;
    void setPaused(bool paused);
    bool paused() const;
    void setReversed(bool reversed);
    bool reversed() const;
    void setLoopMode(int64_t mode);
    int64_t loopMode() const;
    void setVolume(double volume);
    double volume() const;
    void setMuted(bool muted);
    bool muted() const;
    void seekToTime(double seconds);
    // The in/out span in seconds (clamped into the movie; the smaller value first).
    void setSelection(double inTime, double outTime);
    bool selection(double* inTime, double* outTime) const;

    Ref<TimeBasedMediaPlayerProtocol> playerHolder() const;

    // The slider models of the transport. They show the player's state (set without output) and
    // drive it: a value arriving at one of them (a receiver, a view, a snapshot loaded with
    // output) acts on the player on the thread that set it. The time slider's range is the
    // movie's length, its envelope the in/out span; the rate slider spans -4 ... 4, the volume
    // slider 0 ... 1 and the jump slider the jump unit's range.
    const Ref<SliderUIObject>& timeSlider() const { return timeSlider_; }
    const Ref<SliderUIObject>& rateSlider() const { return rateSlider_; }
    const Ref<SliderUIObject>& volumeSlider() const { return volumeSlider_; }
    const Ref<SliderUIObject>& jumpTimeSlider() const { return jumpTimeSlider_; }
    // Scrubs the time slider while it holds the pause button.
    const Ref<ScratchSliderControl>& scratchSlider() const { return scratchSlider_; }
    // The loop-mode pop-up's model: its item index is the loop mode; a choice (a view, a
    // receiver) sets it, and the player's mode shows in it.
    const Ref<PopUpButtonUIObject>& loopModePopUpButton() const { return loopModePopUpButton_; }
    // The jump-unit pop-up's model, likewise for the jump unit.
    const Ref<PopUpButtonUIObject>& jumpTimeUnitButton() const { return jumpTimeUnitButton_; }
    void setUIItemDescription(const std::string& description) override;
    // The transport strip (MoviePlayerTransportView).
    Ref<ui::View> makeStripView() override;
    // The time slider's envelope moved: the in/out span follows.
    void sliderPropertyDidChange(SliderUIObject* slider, int property) override;
    bool isReceiverPathSafeForSlider(FloatNodeReceiver*, const std::string&, SliderUIObject*) override {
        return !deleted();
    }

    // Clock-quantised playback (MediaPlayerAVFQuantize.cpp). Switching it, choosing a clock, a
    // new tempo or new measures push the rate to the holder again.
    const Ref<MovieQuantizer>& quantizer() const { return quantizer_; }
    void setQuantizedPlayback(bool on);
    void setQuantizeClockName(const std::string& name);
    void setDurationInMeasures(double measures);
    // The signed rate the holder plays at (0 while paused), as the drift check sees it.
    double actualRate() const;
    // Render thread: seeks the holder back to its ideal time when it drifted.
    void checkMovieLoopAndForceOutput(bool force);
    // Puts the playhead at the clock's phase inside one pass.
    void quantizeSyncButtonUsed();
    // The clock picker's items: "-" and the clocks' names, or the single no-clocks item.
    static std::vector<std::string> clockPickerTitles();
    // The picker's selected index (-1 when the chosen clock is not listed); choosing 0 chooses
    // no clock, an index past "-" the clock of that title.
    long clockPickerIndex() const;
    void selectClockPickerIndex(long index);

    // Jumps (MediaPlayerAVFJumps.cpp, kept by a MovieJumps): the jump slider's distance in the
    // unit of the jump-unit pop-up moves the playhead forward or back, wrapping inside the in/out
    // span; the mark unit goes to the next or previous chapter mark instead (wrapping round the
    // marks).
    using JumpUnit = MovieJumps::Unit;
    static constexpr JumpUnit kJumpFrames = MovieJumps::kJumpFrames;
    static constexpr JumpUnit kJumpSeconds = MovieJumps::kJumpSeconds;
    static constexpr JumpUnit kJumpBeats = MovieJumps::kJumpBeats;
    static constexpr JumpUnit kJumpTimeSliderMark = MovieJumps::kJumpTimeSliderMark;
    static std::vector<std::string> jumpTimeUnitTitles();
    // How the jump slider shows for the unit (the frames range follows the movie's rate).
    using JumpSlider = MovieJumps::Slider;
    JumpSlider jumpSlider() const;
    long jumpTimeUnit() const;
    // Selects a unit (indices past the list are ignored).
    void jumpTimeUnitButtonUsed(long index);
    // The jump slider's value: normalised (it keeps its place when the unit changes) or in the unit.
    double jumpNormalisedValue() const;
    void setJumpNormalisedValue(double n);
    double jumpValue() const;
    void setJumpValue(double value);
    // Only while this player is its file player's current source.
    void jumpButtonUsed(bool forward);
    // The in/out buttons: take the current time as the in or out point, or return it to the
    // movie's start or end.
    enum class InOutButton { SetIn, SetOut, ResetIn, ResetOut };
    void inOutBtnUsed(InOutButton button);

    // Chapters (MediaPlayerAVFChapters.cpp, kept by a MovieChapterList): {"time": seconds,
    // "title": string} dictionaries, the "chapters" attribute. A list set here is checked against
    // the movie (finite times within it, string titles, capped, sorted); the time slider shows one
    // mark per chapter, and a mark added, moved or deleted on it edits the list. A rebuilt mark
    // keeps the settings (its receiver) of the mark at its place in the order before.
    Value chapters() const;
    void setChapters(const Value& list);
    std::vector<double> chapterMarks() const;
    // The user moved, added or deleted marks: a moved mark keeps its chapter's title (matched by
    // position among the marks that lost their chapter), a new one is titled "New Chapter".
    // Nothing while no movie is loaded.
    void chapterMarksChanged(const std::vector<double>& marks);
    // The chapter at exactly that time, or null.
    Value chapterClosestToTime(double seconds) const;
    // Applies stored attributes in the movie's fixed key order, then the remaining keys.
    void loadMovieAttributes(const Value& dict);

    // Button images (MediaPlayerAVFButtonImages.cpp): one process-wide cache of tile
    // dictionaries, one per image resource (PNG in the resources folder) of buttonImageNames(),
    // guarded by one lock and shared by every player.
    static constexpr size_t kButtonImageCount = 10;
    static const std::array<const char*, kButtonImageCount>& buttonImageNames();
    // Empties the cache, then makes each slot's tile dictionary from its image; a missing or
    // unreadable image leaves its slot empty.
    static void _loadButtonImageResources();
    static Ref<ButtonImageTileDict> buttonImageTileDict(size_t slot);
    // Loads the cache when its first slot is empty; then, when the first slot is filled, gives
    // each button of the image table its dictionary, with a tile one third of the width and the
    // full height of the dictionary's "selected" "sync" image. Run once as the player is made.
    void reloadAVFButtonImagesNotification();
    // A transport button model by its key path ("playPauseButton", "setInBtn", ...), or nullptr.
    Ref<ButtonUIObject> transportButton(const std::string& keyPath);
    // The clock picker's and the sound routing's pop-up models: their items and selection follow
    // the player's (refreshControlModels), and a choice acts on the player.
    const Ref<PopUpButtonUIObject>& clockPickerButton() const { return clockPickerButton_; }
    const Ref<PopUpButtonUIObject>& audioOutputsPopUpButton() const { return audioOutputsPopUpButton_; }
    const Ref<PopUpButtonUIObject>& audioChannelsPopUpButton() const { return audioChannelsPopUpButton_; }
    // Shows the transport in the button models and the clocks and sound routing in the pop-ups,
    // without output.
    void refreshControlModels();

    // Holder callbacks.
    void avfPlayerHolderFinishedLoadingFileAtPath(Object* holder, const std::string& path) override;
    void playerDidReachEnd(Object* holder) override;

    // Sound routing: the holder plays to the system default or one device itself, or hands its
    // converted sound to the audio connection, which carries it to a channel pair of a device's
    // output node. The pop-ups choose in layer mode; the audio preferences otherwise (and for a
    // layer left on "<Default Output>"). Main thread; holder and connection change under the
    // audio lock, which the pull on the device's thread only tries.
    MovieAudioPopUps audioPopUps() const;
    // What a user's choice in the pop-ups does: select, then send the action.
    void selectAudioOutputAtIndex(int index);
    void selectAudioChannelsAtIndex(int index);
    void updateAudioOutputsMenu();
    void updateAudioChannelsMenu();
    void audioOutputMenuUsed(Object* sender);
    void audioChannelsMenuUsed(Object* sender);
    std::string lastSelectedAudioOutput() const;
    Ref<KXAudioConnection> audioConnection() const { return audioConnection_; }
    // The connection's sender side (forwarded by a sender that holds the player weakly).
    void audioConnectionWillBeDisconnected(KXAudioConnection* connection);
    void audioConnectionIsReadyForMoreData(KXAudioConnection* connection, KXAudioBufferList* buffer);

protected:
    MediaPlayerAVF();
    Value valueAtKeyPath(const std::string& keyPath) override;
    bool setValueAtKeyPath(const Value& value, const std::string& keyPath) override;
    Ref<Object> objectAtKeyPath(const std::string& keyPath) override;

private:
    struct Transport {
        double rate = 1;
        bool paused = false;
        bool reversed = false;
        int64_t loopMode = kLoopModeLoop;
        double volume = 1;
        bool muted = false;
        double time = 0;
        double inTime = 0, outTime = 0;
    };
    enum class Pushed { Rate, LoopMode, Volume };
    void editTransport(const std::function<void(Transport&)>& edit, Pushed pushed);
    void finishLoadingFile();
    // Animated GIFs and PDFs play through a picture-sequence holder.
    void loadPictureSequence(const Ref<KXFile>& item, const Value& attributes);
    void applyTransport(const Ref<TimeBasedMediaPlayerProtocol>& holder);
    double holderRate(const Transport& t) const;
    Transport transport() const;
    void setUpAudio();
    // The holder that plays sound now (a movie holder), or nullptr.
    Ref<AVFPlayerHolder> soundHolder() const;
    // With audioLock_: retargets the connection to node (nullptr: no target) and applies the route.
    void routeHolder(AVFPlayerHolder& holder, const Ref<KXAudioOutputNode>& node, const MovieAudioRoute& route);
    void makeQuantizer();
    void makeControls();
    Ref<SliderUIObject> makeSlider(const char* name, double lo, double hi, double defaultValue,
                                   void (*used)(MediaPlayerAVF&, const SliderUIObject&));
    // Shows the transport in the slider and pop-up models, without output.
    void syncModels();
    // Only the time slider and its in/out envelope: what changes while a movie plays.
    void syncTimeSlider();
    void loopModePopUpButtonUsed(const PopUpButtonUIObject& popUp);
    Ref<ButtonUIObject> makeButton(const char* title, bool toggles, void (*used)(MediaPlayerAVF&, bool on));
    // Every button and pop-up model but the sliders'.
    std::vector<Ref<KXUIObject>> itemModels() const;
    // A button's snapshot loaded without output, or the button reset (apply: its value acts on
    // the player). True when stored.
    bool loadButtonSnapshot(ButtonUIObject& button, const Value& snap, void (*apply)(MediaPlayerAVF&, bool on));
    // A routing pop-up's snapshot loaded, or the pop-up reset to its first item; the choice acts.
    void loadRoutingSnapshot(const Ref<PopUpButtonUIObject>& popUp, const Value& snap);
    Ref<PopUpButtonUIObject> makePopUp(const std::vector<std::string>& titles, int32_t selected,
                                       void (*used)(MediaPlayerAVF&, const PopUpButtonUIObject&));
    // The in/out span as the time slider shows it (its normalised envelope).
    std::pair<double, double> shownSpan(const Transport& t);
    // Loads a slider's snapshot without output (or resets it when the snapshot holds none) and
    // applies its value to the transport.
    void loadSliderSnapshot(const Ref<SliderUIObject>& slider, const Value& snap);
    // Rebuilds the time slider's marks from the chapter list.
    void showChapterMarks();
    static void timeSliderUsed(MediaPlayerAVF& p, const SliderUIObject& s);
    static void rateSliderUsed(MediaPlayerAVF& p, const SliderUIObject& s);
    static void volumeSliderUsed(MediaPlayerAVF& p, const SliderUIObject& s);
    static void jumpSliderUsed(MediaPlayerAVF& p, const SliderUIObject& s);
    // The older snapshot layout: plain values under "rate", "pause", "reverse", "volume", "mute".
    bool loadOlderTransportValue(const Value& snap, const char* key);
    void pushRate();
    double quantizedRateFactor(const Transport& t) const;

    std::atomic<bool> isLoading_{false};
    std::atomic<bool> loadFailed_{false};
    LockedValue<Value> lastSynopsisDataDict_;
    mutable std::recursive_mutex renderLock_;
    Ref<TimeBasedMediaPlayerProtocol> playerHolder_;
    Ref<AVFPlayerHolder> avfHolder_;
    Ref<PictureSequenceHolder> pictureHolder_;
    Ref<KXFile> lentBy_;  // the movie item whose pre-rolled holder plays now, or nullptr
    Ref<media::TextureCache> textureCache_;
    Ref<gl::Context> fetchContext_;
    mutable std::mutex fileLock_;
    Ref<KXFile> currentFile_;
    Value attribDictForFileBeingLoaded_;
    mutable std::mutex stateLock_;
    Transport transport_;
    double durationInSeconds_ = 0;
    double nativeFPS_ = 1;

    mutable std::recursive_mutex audioLock_;  // the connection's target and the sound holder
    Ref<AVFPlayerHolder> audioHolder_;        // under audioLock_: the holder the pull writes from
    Ref<KXAudioConnection> audioConnection_;
    mutable std::mutex popUpsLock_;
    MovieAudioPopUps popUps_;
    std::string lastSelectedAudioOutput_;
    NotificationToken devicesObserver_, defaultsObserver_;
    Ref<MovieQuantizer> quantizer_;
    Ref<SliderUIObject> timeSlider_, rateSlider_, volumeSlider_, jumpTimeSlider_;
    Ref<ScratchSliderControl> scratchSlider_;
    Ref<PopUpButtonUIObject> loopModePopUpButton_, jumpTimeUnitButton_;
    // The toggles show the transport; the push buttons act when pressed.
    Ref<ButtonUIObject> playPauseButton_, reverseButton_, muteButton_, quantizedPlaybackButton_, jumpFwdButton_,
        jumpBackButton_, setInBtn_, resetInBtn_, setOutBtn_, resetOutBtn_, clockSyncButton_;
    Ref<PopUpButtonUIObject> clockPickerButton_, audioOutputsPopUpButton_, audioChannelsPopUpButton_;
    static constexpr double kJumpDefault = MovieJumps::kDefaultNormalised;
    MovieJumps jumps_;
    MovieChapterList chapters_;
    std::atomic<bool> loadingChapters_{false};  // the marks are being rebuilt: their reports are ours
};
