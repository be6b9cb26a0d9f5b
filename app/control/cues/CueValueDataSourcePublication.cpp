// CueValueDataSource: turning the current cue, the next cue and the time into output.

#include <algorithm>
#include <cmath>

#include "app/control/cues/CueValueDataSource.h"
#include "app/control/ground/ControlClock.h"
#include "app/foundation/additions/ColorAdditions.h"

namespace {

// Holding publishes the current cue's own value. It also covers a missing next cue, a fade curve
// of 0, two cues with the same start time and strings before the next cue begins.
enum class Phase { Holding, Fading, Reached };

// Maps the elapsed share p of a fade to the share of the next cue's value. Each curve keeps 0 at 0
// and 1 at 1. At p = 0.25, curve 2 gives 0.0625, curve 3 gives 0.5, curve 4 gives 0.0625 / 0.625 =
// 0.1, and other curves stay linear.
double mixPoint(int64_t curve, double p) {
    switch (curve) {
        case 2: return p * p;
        case 3: return std::sqrt(p);
        case 4: return p * p / ((1 - p) * (1 - p) + p * p);
        default: return p;
    }
}

ui::Color toUI(const OSCColor& c) { return ui::Color{c.red, c.green, c.blue, c.alpha}; }
OSCColor fromUI(const ui::Color& c) { return OSCColor{c.red, c.green, c.blue, c.alpha}; }

}  // namespace

void CueValueDataSource::publishInterpolatedFromCueValue(const CueValueProtocol* from, const CueValueProtocol* to,
                                                         double t) {
    if (!from) return;
    // Held until the senders are done, so the time notes read here and written further down belong
    // to one publication. The deletion test comes after the wait for the lock, to notice a
    // deletion that happened meanwhile.
    std::lock_guard publishing(publishLock_);
    if (objectDeleted()) return;
    // One copy serves the whole publication, so a type or range edited meanwhile can't mix with
    // the old one.
    const Settings s = settings();
    if (s.type == kCueTypeNone || !s.node) return;
    auto msg = OSCMessage::createWithAddress(s.node->fullName());
    if (!msg) return;

    const double a = from->startTime();
    const double b = to ? to->startTime() : 0;
    const double last = s.lastTime;
    // Seconds since the previous publication finished. The event case uses it as the window in
    // which a cue's start counts as just passed.
    const double since = controlclock::now() - lastUpdateStart_.load();

    const bool listMode =
        (s.type == kCueTypeFloat || s.type == kCueTypeIndex || s.type == kCueTypeString) && s.usePossibleVals;
    std::optional<OSCValue> A, B;
    // If A or B stays empty, the cases below fall back on the cue's own value.
    if (listMode) {
        A = possibleValAt(from->possibleValIndex());
        if (to) B = possibleValAt(to->possibleValIndex());
    }

    Phase phase = Phase::Holding;
    // Testing for the next cue's start first means that a fade has a < t < b, so b - a is positive
    // and the share stays between 0 and 1. With a = 10, b = 14, t = 11 and curve 2, the share is
    // 0.25 and m is 0.0625.
    if (to && t >= b) {
        phase = Phase::Reached;
    } else if (a < t && to && s.fadeCurve != 0 && a != b && s.type != kCueTypeString) {
        phase = Phase::Fading;
    }
    const double m = phase == Phase::Fading ? mixPoint(s.fadeCurve, (t - a) / (b - a)) : 0;

    // Values picked from the list are exempt from the range. Otherwise the limit applies after
    // mixing: with a maximum of 1, a fade from 0 to 2 stops rising at m = 0.5.
    auto clamp = [&](double x) {
        if (listMode) return x;
        if (s.hasMin && x < s.minVal) return s.minVal;
        if (s.hasMax && x > s.maxVal) return s.maxVal;
        return x;
    };
    // A limit that takes effect is rounded down to a whole number: with a maximum of 7.5, an index
    // of 9 becomes 7.
    auto indexClamp = [&](double x) {
        if (listMode) return x;
        if (s.hasMin && x < s.minVal) return std::floor(s.minVal);
        if (s.hasMax && x > s.maxVal) return std::floor(s.maxVal);
        return x;
    };

    double v = 0;
    bool fired = false;
    std::optional<OSCColor> colour;
    std::optional<std::string> string;
    switch (s.type) {
        // For example, a fade from 2 to 10 at m = 0.0625 gives 0.625 + 1.875 = 2.5.
        case kCueTypeFloat: {
            const double cur = A ? A->calculateFloatValue() : from->doubleValue();
            const double next = B ? B->calculateFloatValue() : (to ? to->doubleValue() : 0);
            if (phase == Phase::Holding)
                v = clamp(cur);
            else if (phase == Phase::Reached)
                v = clamp(next);
            else
                v = clamp(static_cast<float>(next) * m + (1 - m) * static_cast<float>(cur));
            break;
        }
        case kCueTypeIndex: {
            const double cur = A ? A->calculateIntValue() : from->intValue();
            const double next = B ? B->calculateIntValue() : (to ? to->intValue() : 0);
            if (phase == Phase::Holding)
                v = indexClamp(cur);
            else if (phase == Phase::Reached)
                v = indexClamp(next);
            else
                v = indexClamp(next * m + (1 - m) * cur);
            break;
        }
        // During a fade this is a number between 0 and 1: from false to true at m = 0.25 it is
        // 0.25.
        case kCueTypeBool: {
            const double cur = from->boolValue() ? 1 : 0;
            const double next = to && to->boolValue() ? 1 : 0;
            if (phase == Phase::Holding)
                v = cur;
            else if (phase == Phase::Reached)
                v = next;
            else
                v = (1 - m) * cur + m * next;
            break;
        }
        case kCueTypeColor:
            if (phase == Phase::Holding) {
                colour = from->colorValue();
            } else if (phase == Phase::Reached) {
                colour = to->colorValue();
            } else {
                auto fc = from->colorValue(), tc = to->colorValue();
                // If either cue has no colour, the fade yields none, and the sub-nodes are skipped
                // below.
                if (fc && tc) {
                    if (auto mixed = colors::interpolatedColorFrom(toUI(*fc), toUI(*tc), m)) colour = fromUI(*mixed);
                }
            }
            break;
        case kCueTypeString:
            if (phase == Phase::Reached)
                string = B ? std::optional(B->calculateStringValue()) : to->stringValue();
            else
                string = A ? std::optional(A->calculateStringValue()) : from->stringValue();
            break;
        // An event fires when time has moved since the last publication and the cue's start lies
        // within the window. With since = 0.04, a start at 10 and a previous time of 9.98, t =
        // 10.02 fires, but the next tick at 10.06 is too far away. A fade also requires a current
        // cue with another start time than last time, so one cue doesn't fire twice.
        case kCueTypeEvent:
            if (phase == Phase::Holding)
                fired = std::abs(t - last) > 0.0001 && std::abs(a - t) <= since;
            else if (phase == Phase::Reached)
                fired = t != last && std::abs(b - t) <= since;
            else
                fired = t != last && std::abs(a - t) <= since && a != s.lastStartTime;
            v = fired ? 1 : 0;
            break;
        default: break;
    }

    // Index and bool also go out as floats. A colour, string or event without a value leaves the
    // message without an argument, and it is still dispatched.
    switch (s.type) {
        case kCueTypeFloat:
        case kCueTypeIndex:
        case kCueTypeBool: msg->addFloat(static_cast<float>(v)); break;
        case kCueTypeColor:
            if (colour) msg->addColor(*colour);
            break;
        case kCueTypeString:
            if (string) msg->addString(*string);
            break;
        case kCueTypeEvent:
            if (fired) msg->addFloat(1.0f);
            break;
        default: break;
    }

    {
        // The next publication compares its time and start with these. The lock is released before
        // the dispatch because it isn't recursive: a receiver reading a setting on this thread
        // would block.
        std::lock_guard lk(propLock_);
        props_.lastTime = t;
        props_.lastStartTime = a;
    }
    s.node->dispatchMessage(msg);

    if (s.type == kCueTypeColor && colour) {
        const ui::Color c = toUI(*colour);
        auto publish = [&](const char* letter, double component) {
            // A component whose sub-node doesn't exist is skipped.
            auto sub = nodeDict_->lockObjectForKey(letter);
            auto subMsg = sub ? OSCMessage::createWithAddress(sub->fullName()) : nullptr;
            if (!subMsg) return;
            subMsg->addFloat(static_cast<float>(component));
            sub->dispatchMessage(subMsg);
        };
        if (s.colorMode & 1) {
            publish("R", c.red);
            publish("G", c.green);
            publish("B", c.blue);
            publish("A", c.alpha);
        }
        if (s.colorMode & 2) {
            publish("H", c.hue());
            publish("S", c.saturation());
            publish("V", c.brightness());
            // With both modes on, alpha has already gone out with R, G and B.
            if (!(s.colorMode & 1)) publish("A", c.alpha);
        }
    }

    sendToDataSenders(v, fired, colour, string, s.type);
    lastUpdateStart_.store(controlclock::now());
}

void CueValueDataSource::sendToDataSenders(double v, bool fired, const std::optional<OSCColor>& colour,
                                           const std::optional<std::string>& string, int64_t type) {
    auto list = senderArray();
    if (!list) return;
    const SentValue value = CueSentValue{v, type == kCueTypeEvent, fired, colour, string, dmxEventLatch_};
    // Looping over a copy lets the list change while senders are working.
    for (const auto& sender : list->lockCreateArrayCopy()) sender->sendValue(value);
}

// The cue's own type decides the format here, not the data source's. The time notes stay
// untouched, so this output doesn't shift the event window of the interpolated path.
void CueValueDataSource::publishCueValue(const CueValueProtocol* cue) {
    if (!cue) return;
    std::lock_guard publishing(publishLock_);
    if (objectDeleted()) return;
    auto node = cueNode();
    auto msg = node ? OSCMessage::createWithAddress(node->fullName()) : nullptr;
    if (!msg) return;
    switch (cue->type()) {
        case kCueTypeNone: return;
        case kCueTypeFloat: msg->addFloat(static_cast<float>(cue->doubleValue())); break;
        case kCueTypeIndex: msg->addFloat(static_cast<float>(cue->intValue())); break;
        case kCueTypeBool: msg->addFloat(cue->boolValue() ? 1.0f : 0.0f); break;
        case kCueTypeColor:
            if (auto c = cue->colorValue()) msg->addColor(*c);
            break;
        case kCueTypeString:
            if (auto str = cue->stringValue()) msg->addString(*str);
            break;
        // An event cue sends its 1 on each call, with no timing test.
        case kCueTypeEvent: msg->addFloat(1.0f); break;
        default: break;
    }
    node->dispatchMessage(msg);
}
