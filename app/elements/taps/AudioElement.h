#pragma once
// Tap elements of a host's audio inputs: AudioElement offers the audio-analysis waveform taps
// (an audio input), AudioFFTElement their spectrum taps (an audio-FFT input). Everything else is
// the tap element's.

#include "app/elements/taps/TapElement.h"

class AudioElement : public TapElement {
    friend struct ::ObjectFactory;

public:
    static Ref<AudioElement> initWithReceiver(const Ref<TapElementReceiver>& receiver) {
        return makeWithReceiver<AudioElement>(receiver);
    }

protected:
    AudioElement() = default;
    int64_t popUpMode() const override { return TapElementReceiver::kAudioWaveTaps; }
};

class AudioFFTElement : public TapElement {
    friend struct ::ObjectFactory;

public:
    static Ref<AudioFFTElement> initWithReceiver(const Ref<TapElementReceiver>& receiver) {
        return makeWithReceiver<AudioFFTElement>(receiver);
    }

protected:
    AudioFFTElement() = default;
    int64_t popUpMode() const override { return TapElementReceiver::kAudioFFTTaps; }
};
