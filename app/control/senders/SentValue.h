#pragma once
// What an item hands its data senders: its value, normalised and ranged, and the kind of item
// it comes from. Each protocol sender maps every kind to its output in its own source, so an
// item kind sends through DataSender::sendValue and copies no protocol code.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/osc/OSCValue.h"

// A slider's value: normalised 0...1, and the slider's display range applied to it and to its
// inverse (1 - normalised), for the senders that send ranged numbers.
struct SliderSentValue {
    double normalised = 0;
    double ranged = 0;
    double rangedInverted = 0;
};

// A pop-up's selection: the position of the selected item among count (at least 2) items, and
// the text the pop-up shows.
struct PopUpSentValue {
    int32_t index = 0;
    int32_t count = 2;
    const std::string& display;
};

// A cue value's output between two cues. An event cue's value is 1 on the tick it fires; a
// DMX channel then goes high and falls back once the output refreshed twice, which the latch
// (one per cue value, shared by its DMX senders) remembers.
struct CueSentValue {
    struct EventLatch {
        std::atomic<double> start{0};
        std::atomic<bool> finish{false};
    };
    double value = 0;
    bool event = false;
    bool fired = false;
    const std::optional<OSCColor>& colour;
    const std::optional<std::string>& string;
    EventLatch& latch;
};

// A button's state. A momentary button sends every press (on, forced past the senders'
// repeat filters); a toggle sends its state.
struct ButtonSentValue {
    bool value = false;
    bool momentary = false;
};

// A local preset list's triggered preset: its position among count presets (a single preset
// is full scale) and its name.
struct LocalPresetSentValue {
    int32_t index = 0;
    int32_t count = 1;
    const std::string& name;
    double position() const { return count <= 1 ? 1.0 : double(index) / double(count - 1); }
};

// A media bin's triggered clip: its index in the page (at least 0), that index over the page's
// last index (0 for a page of one), and its file name (empty for none).
struct ClipSentValue {
    int32_t index = 0;
    double normalised = 0;
    const std::string& name;
};

using SentValue =
    std::variant<SliderSentValue, PopUpSentValue, CueSentValue, ButtonSentValue, LocalPresetSentValue, ClipSentValue>;

namespace sentvalue {
// Truncation toward zero, saturated: to the 32-bit range with 0 for a value that is not finite
// (a slider's outputs), to the 64-bit range or to the 32-bit range with 0 for NaN (a cue's).
int64_t truncatedFinite32(double v);
int64_t truncated64(double v);
int32_t truncated32(double v);
// A MIDI data byte or channel, clamped.
int clamped(int64_t v, int lo, int hi);
}  // namespace sentvalue
