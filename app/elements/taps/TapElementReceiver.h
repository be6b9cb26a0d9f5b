#pragma once
// The consumer of one named video tap that a tap element's pop-up chooses. The render layer's
// tap receiver implements it: it fills the pop-up with the taps its mode offers, follows
// renames and deletions of taps, and binds itself to the tap of the item the user picks (the
// item's tool tip, else its title). Hosts pull frames from it on their render threads.
//
// Its snapshot is {"name": the tap name when one is set, "pop": the pop-up's snapshot when a
// pop-up is attached}; loading renames and rebinds, and loads "pop" into the pop-up quietly.

#include <cstdint>
#include <optional>
#include <string>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "platform/bufferpool/KXBuffer.h"

class PopUpButtonUIObject;

class TapElementReceiver : public Object, public KXSnapshotProtocol {
public:
    // Pop-up modes: every tap, the audio-analysis waveform taps, their spectrum taps.
    static constexpr int64_t kAllTaps = 0;
    static constexpr int64_t kAudioWaveTaps = 4096;
    static constexpr int64_t kAudioFFTTaps = 8192;

    virtual void setTapName(const std::optional<std::string>& name) = 0;
    virtual std::optional<std::string> tapName() const = 0;
    // The pop-up model it keeps filled (nullptr detaches); its action is the receiver's.
    virtual void setPopUpButton(const Ref<PopUpButtonUIObject>& popUp) = 0;
    // Which kinds of tap the pop-up offers; rebuilds its menu.
    virtual void setPopUpButtonMode(int64_t mode) = 0;
    virtual int64_t popUpButtonMode() const = 0;
    // The tap's latest frame as a rectangle texture (a copy when a hardware decoder holds it);
    // nullptr without a tap or a frame.
    virtual Ref<KXBuffer> allocSafelyGetRectNonH264Buffer() = 0;
    // The tap's latest frame as the tap holds it; nullptr without a tap or a frame.
    virtual Ref<KXBuffer> allocAndSafelyGetBuffer() = 0;
};
