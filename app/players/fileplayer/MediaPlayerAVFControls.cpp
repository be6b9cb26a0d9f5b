// The movie player's transport controls in their stored form and the clock picker's items.
#include <algorithm>
#include <type_traits>

#include "app/players/fileplayer/MediaPlayerAVF.h"

namespace {
// The whole list when no clock exists. Its text does not equal "-", and that is how the two index
// methods below recognise a list without clocks.
constexpr const char* kNoClocksTitle = "No clocks- you need to create one if you want to use this!";
}

// The list is never empty, so callers take front() without a check. With clocks A and B it is
// {"-", "A", "B"}: index 0 stands for no clock and the first clock has index 1. Without clocks it
// holds the placeholder alone.
std::vector<std::string> MediaPlayerAVF::clockPickerTitles() {
    std::vector<std::string> names = MovieQuantizer::clockNames();
    if (names.empty()) return {kNoClocksTitle};
    names.insert(names.begin(), "-");
    return names;
}

// The quantizer stores a clock's name, not its place, so the index is looked up afresh on each
// call. In {"-", "A", "B"} the name "B" gives 2, an empty name 0, and the name of a clock that is
// gone -1. With the placeholder list the answer is -1 for any name.
long MediaPlayerAVF::clockPickerIndex() const {
    const std::vector<std::string> titles = clockPickerTitles();
    const std::string name = quantizer_ ? quantizer_->desiredClockName() : std::string();
    if (name.empty()) return titles.front() == "-" ? 0 : -1;
    // The search starts after the separator, so a name can't match index 0, which is kept for "no
    // clock".
    auto hit = std::find(titles.begin() + 1, titles.end(), name);
    return titles.front() == "-" && hit != titles.end() ? long(hit - titles.begin()) : -1;
}

// The list is built again here, so an index is judged against the clocks that exist now.
// Out-of-range indexes and a click on the placeholder change nothing. Index 0 stores the empty
// name, which clockPickerIndex reads back as 0.
void MediaPlayerAVF::selectClockPickerIndex(long index) {
    const std::vector<std::string> titles = clockPickerTitles();
    if (titles.front() != "-" || index < 0 || size_t(index) >= titles.size()) return;
    setQuantizeClockName(index == 0 ? std::string() : titles[size_t(index)]);
}

// Builds the objects that objectAtKeyPath hands out. Until this has run, those key paths answer
// null. The controls get callbacks into the player instead of values of their own, so a read shows
// the transport as it is at that moment.
void MediaPlayerAVF::makeControls() {
    using C = MovieTransportControl;
    // The player owns the controls and the controls own these callbacks. A strong reference
    // captured here would close that circle and keep the player alive for good.
    WeakRef<MediaPlayerAVF> weak = weakSelf<MediaPlayerAVF>();
    // Each control reads and writes the transport through the player it belongs to.
    auto with = [weak](auto fn) {
        // Once the player is gone, setters do nothing and getters answer the default of their
        // type: false, 0 or an empty list.
        return [weak, fn](auto&&... args) {
            Ref<MediaPlayerAVF> self = weak.lock();
            using R = decltype(fn(*self, args...));
            // A void callback has no R{} to return, so the two cases must be split at compile
            // time. The decltype above does not evaluate its operand, so naming *self there is
            // fine even when the lock gave null.
            if constexpr (std::is_void_v<R>) {
                if (self) fn(*self, args...);
            } else {
                return self ? fn(*self, args...) : R{};
            }
        };
    };
    auto button = [&](auto get, auto set) { return C::button({with(get), with(set)}); };
    // For sliders with a fixed range and a single value: the callbacks get and set plain doubles,
    // and minEnv and maxEnv are left out. The time slider needs both and is therefore built by
    // hand.
    auto slider = [&](C::Range range, double defaultValue, auto get, auto set) {
        return C::slider({[range] { return range; }, with([get](MediaPlayerAVF& p) { return C::SliderState{get(p)}; }),
                          with([set](MediaPlayerAVF& p, const C::SliderState& s) { set(p, s.value); }), defaultValue,
                          false});
    };
    // The range is asked for on each read instead of being fixed, since the duration changes with
    // the loaded movie.
    timeSlider_ = C::slider(
        {with([](MediaPlayerAVF& p) {
             // MediaPlayer::duration() answers -1 when there is nothing to measure; the max turns
             // that into the empty range 0...0 instead of one that runs backwards.
             return C::Range{0, std::max(0.0, p.duration())};
         }),
         with([](MediaPlayerAVF& p) {
             const Transport t = p.transport();
             // Without a player holder the out point is taken from the duration, so the selection
             // then ends where the slider's range ends.
             return C::SliderState{t.time, t.inTime, p.playerHolder() ? t.outTime : std::max(0.0, p.duration())};
         }),
         with([](MediaPlayerAVF& p, const C::SliderState& s) {
             // The selection is set before the seek, so the seek already runs with the in and out
             // points that belong to this time.
             p.setSelection(s.minEnv, s.maxEnv);
             p.seekToTime(s.value);
         }),
         0, true});
    // The range is symmetric around 0, so negative rates can be stored as well; the default is
    // normal speed forward.
    rateSlider_ = slider(
        {-kRateSliderRange, kRateSliderRange}, 1.0, [](MediaPlayerAVF& p) { return p.rate(); },
        [](MediaPlayerAVF& p, double v) { p.setRate(v); });
    volumeSlider_ = slider(
        {0, 1}, 1.0, [](MediaPlayerAVF& p) { return p.volume(); }, [](MediaPlayerAVF& p, double v) { p.setVolume(v); });
    // On means paused, not playing.
    playPauseButton_ =
        button([](MediaPlayerAVF& p) { return p.paused(); }, [](MediaPlayerAVF& p, bool on) { p.setPaused(on); });
    reverseButton_ =
        button([](MediaPlayerAVF& p) { return p.reversed(); }, [](MediaPlayerAVF& p, bool on) { p.setReversed(on); });
    muteButton_ =
        button([](MediaPlayerAVF& p) { return p.muted(); }, [](MediaPlayerAVF& p, bool on) { p.setMuted(on); });
    // Reads as off while there is no quantizer. Writes go through the player and not to the
    // quantizer, so they need no such check.
    quantizedPlaybackButton_ = button([](MediaPlayerAVF& p) { return p.quantizer_ && p.quantizer_->enabled(); },
                                      [](MediaPlayerAVF& p, bool on) { p.setQuantizedPlayback(on); });
    // The index is the loop mode itself, cast in both directions, so the order of the titles must
    // follow the mode values. MoviePlayerTransportView::build lists the same titles and has to
    // change together with this list.
    loopModePopUpButton_ =
        C::popUp({[] {
                      return std::vector<std::string>{"Cut to Black", "Hold On End", "Loop", "Reversing Loop"};
                  },
                  with([](MediaPlayerAVF& p) { return long(p.loopMode()); }),
                  with([](MediaPlayerAVF& p, long i) { p.setLoopMode(i); }), kLoopModeLoop});
    // The default of 1 is the first clock. When there are no clocks, selectClockPickerIndex
    // ignores that index, so applying the default is harmless.
    clockPickerButton_ =
        C::popUp({&MediaPlayerAVF::clockPickerTitles, with([](MediaPlayerAVF& p) { return p.clockPickerIndex(); }),
                  with([](MediaPlayerAVF& p, long i) { p.selectClockPickerIndex(i); }), 1});
    // Stored on its own 0...1 scale: the place is kept when the unit (and so the range) changes.
    jumpTimeSlider_ = slider(
        {0, 1}, kJumpDefault, [](MediaPlayerAVF& p) { return p.jumpNormalisedValue(); },
        [](MediaPlayerAVF& p, double v) { p.setJumpNormalisedValue(v); });
    // The index is passed on as a use of the unit button; the slider above keeps its 0...1 value
    // apart from the unit.
    jumpTimeUnitButton_ =
        C::popUp({&MediaPlayerAVF::jumpTimeUnitTitles, with([](MediaPlayerAVF& p) { return p.jumpTimeUnit(); }),
                  with([](MediaPlayerAVF& p, long i) { p.jumpTimeUnitButtonUsed(i); }), kJumpSeconds});
    // Push buttons: only what else they store (their receivers) travels.
    auto momentary = [] { return C::button({[] { return false; }, [](bool) {}}); };
    // The getter answers false and the setter drops its value, so writing a state to one of these
    // does not jump, move a selection point or sync a clock.
    jumpFwdButton_ = momentary();
    jumpBackButton_ = momentary();
    setInBtn_ = momentary();
    resetInBtn_ = momentary();
    setOutBtn_ = momentary();
    resetOutBtn_ = momentary();
    clockSyncButton_ = momentary();
    // Choosing an item re-applies the routing; the separator is never chosen.
    audioOutputsPopUpButton_ = C::popUp(
        {with([](MediaPlayerAVF& p) {
             std::vector<std::string> titles;
             for (const auto& item : p.audioPopUps().outputs) titles.push_back(item.title);
             return titles;
         }),
         with([](MediaPlayerAVF& p) { return long(p.audioPopUps().outputIndex); }), with([](MediaPlayerAVF& p, long i) {
             // One copy of the pop-ups serves both the range check and the title check, so they
             // can't disagree. Index 0 is accepted whatever its title; from 1 on, an empty title
             // marks the separator and is ignored.
             const MovieAudioPopUps ui = p.audioPopUps();
             if (i >= 0 && size_t(i) < ui.outputs.size() && (i == 0 || !ui.outputs[size_t(i)].title.empty()))
                 p.selectAudioOutputAtIndex(int(i));
         }),
         0});
    audioChannelsPopUpButton_ =
        C::popUp({with([](MediaPlayerAVF& p) { return p.audioPopUps().channels; }),
                  with([](MediaPlayerAVF& p) { return long(p.audioPopUps().channelIndex); }),
                  with([](MediaPlayerAVF& p, long i) { p.selectAudioChannelsAtIndex(int(i)); }), 0});
}

// Lets the attribute descriptors reach the controls by name. "localPresetItem" is absent because
// the base resolves that one itself.
Ref<Object> MediaPlayerAVF::objectAtKeyPath(const std::string& keyPath) {
    if (keyPath == "self") return selfRef<Object>();
    // The pairs hold references to the members, so building the table copies no Ref. The strings
    // must match the key paths used in the descriptors exactly; a new control needs a row here to
    // be reachable.
    const std::pair<const char*, const Ref<MovieTransportControl>&> controls[] = {
        {"timeSlider", timeSlider_},
        {"rateSlider", rateSlider_},
        {"playPauseButton", playPauseButton_},
        {"reverseButton", reverseButton_},
        {"volumeSlider", volumeSlider_},
        {"muteButton", muteButton_},
        {"loopModePopUpButton", loopModePopUpButton_},
        {"quantizedPlaybackButton", quantizedPlaybackButton_},
        {"clockPickerButton", clockPickerButton_},
        {"jumpTimeSlider", jumpTimeSlider_},
        {"jumpTimeUnitButton", jumpTimeUnitButton_},
        {"jumpFwdButton", jumpFwdButton_},
        {"jumpBackButton", jumpBackButton_},
        {"setInBtn", setInBtn_},
        {"resetInBtn", resetInBtn_},
        {"setOutBtn", setOutBtn_},
        {"resetOutBtn", resetOutBtn_},
        {"clockSyncButton", clockSyncButton_},
        {"audioOutputsPopUpButton", audioOutputsPopUpButton_},
        {"audioChannelsPopUpButton", audioChannelsPopUpButton_}};
    for (const auto& [path, control] : controls)
        if (keyPath == path) return control;
    // Null stands for an unknown path; a known path gives null too while its control has not been
    // made.
    return nullptr;
}
