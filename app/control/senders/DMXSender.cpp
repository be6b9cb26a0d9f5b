/*
 * Turns the values items send into channel bytes for a DMX output. sendValue picks a sendItemValue
 * overload by the type held; that applies the invert and scale settings and ends in sendInt or
 * sendColor, which find the target through output() and write from the start channel. The settings
 * are atomics that can change between sends, while the chosen port is a compound value guarded by
 * portLock_. Range limits are applied last, in bytesForValue, so the mapping code may produce
 * numbers outside the bit depth.
 */
#include "app/control/senders/DMXSender.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/control/ground/ControlClock.h"
#include "platform/ui/Color.h"

using namespace senderfields;

Ref<DMXSender> DMXSender::make() { return makeObject<DMXSender>(); }

// The port is saved as the output's present index, not the number once chosen: if output 2 has
// moved to index 1, the snapshot holds 1.
Value DMXSender::createSnapshot() const {
    Value snap = MIDIOSCDMXSender::createSnapshot();
    snap.set("channel", channel());
    snap.set("portNumber", static_cast<int32_t>(portNumber()));
    snap.set("bitDepth", bitDepth());
    snap.set("lowIntVal", lowIntVal());
    snap.set("highIntVal", highIntVal());
    snap.set("intInvertFlag", intInvertFlag());
    snap.set("intNormalizeAndScaleFlag", intNormalizeAndScaleFlag());
    snap.set("colorMode", colorMode());
    snap.set("colorAlphaMode", colorAlphaMode());
    return snap;
}

// Fields that are absent or of the wrong type keep their present values. The fields are stored
// directly and reported together at the end; going through setBitDepth would also replace
// highIntVal, even when the snapshot has no value for it.
void DMXSender::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary() || objectDeleted()) return;
    MIDIOSCDMXSender::loadSnapshot(snap);
    if (auto v = intField(snap, "portNumber")) {
        // Every negative number becomes -1, no output. The empty output reference marks the number
        // as still to be resolved by output().
        setPort(Port{nullptr, *v < 0 ? -1 : *v, 0});
        output();  // resolved now where the outputs exist, else once they do
    }
    if (auto v = intField(snap, "channel"); v && *v >= 1 && *v <= 512) channel_.store(static_cast<int32_t>(*v));
    if (auto v = intField(snap, "bitDepth")) bitDepth_.store(*v);
    if (auto v = boolField(snap, "intInvertFlag")) intInvertFlag_.store(*v);
    if (auto v = boolField(snap, "intNormalizeAndScaleFlag")) intNormalizeAndScaleFlag_.store(*v);
    if (auto v = intField(snap, "lowIntVal")) lowIntVal_.store(static_cast<int32_t>(*v));
    if (auto v = intField(snap, "highIntVal")) highIntVal_.store(static_cast<int32_t>(*v));
    if (auto v = intField(snap, "colorMode")) colorMode_.store(*v);
    if (auto v = intField(snap, "colorAlphaMode")) colorAlphaMode_.store(*v);
    detailsChanged();
}

// A channel outside 1 to 512 is refused, not clamped, so the old one stays.
void DMXSender::setChannel(int32_t v) {
    if (v < 1 || v > 512) return;
    setAndReport(channel_, v);
}

// The limit follows the current bit depth: at depth 0, 300 becomes 255 and -5 becomes 0.
void DMXSender::setLowIntVal(int32_t v) {
    if (objectDeleted()) return;
    setAndReport(lowIntVal_, std::clamp<int64_t>(v, 0, largestValue(bitDepth())));
}

void DMXSender::setHighIntVal(int32_t v) {
    if (objectDeleted()) return;
    setAndReport(highIntVal_, std::clamp<int64_t>(v, 0, largestValue(bitDepth())));
}

void DMXSender::setBitDepth(int64_t v) {
    if (objectDeleted() || v == bitDepth()) return;
    // Stored before the depth so that the report made by setAndReport already finds both new
    // values. Going from depth 0 to 1 moves the upper bound to 65535.
    if (v >= 0 && v <= 2) highIntVal_.store(static_cast<int32_t>(largestValue(v)));
    setAndReport(bitDepth_, v);
}

int64_t DMXSender::largestValue(int64_t depth) {
    // One byte more than the depth number: depth 1 shifts by 16 and gives 65536 - 1 = 65535.
    return (int64_t{1} << (8 * (std::clamp<int64_t>(depth, 0, 2) + 1))) - 1;
}

void DMXSender::switchToOutPortAtIndex(long index) {
    if (objectDeleted()) return;
    // Read before the list is fetched. If the outputs are replaced in between, the port carries
    // the older generation and output() resolves its number again instead of trusting the
    // reference.
    const uint64_t generation = SenderOutputs::sharedGeneration();
    auto outputs = SenderOutputs::shared();
    auto list = outputs ? outputs->dmxDedicatedOutputs() : std::vector<Ref<DMXOutput>>();
    // An index outside the list leaves the present choice alone.
    if (index >= 0 && static_cast<size_t>(index) < list.size()) setPort(Port{list[size_t(index)], index, generation});
    detailsChanged();
}

void DMXSender::setPort(Port port) {
    std::lock_guard lock(portLock_);
    std::swap(port_, port);  // the previous output is released after the lock
}

// The list is fetched before portLock_ is taken, so the shared outputs are not queried under the
// lock. The first call, or the first after a new generation, resolves by number; later calls
// search by identity. If number 2 was resolved and output 0 is then deleted, the same output is
// found at index 1. While a number is beyond the list it stays pending and is tried again on the
// next call.
Ref<DMXOutput> DMXSender::output() const {
    const uint64_t generation = SenderOutputs::sharedGeneration();
    auto outputs = SenderOutputs::shared();
    if (!outputs) return nullptr;
    const auto list = outputs->dmxDedicatedOutputs();
    Ref<DMXOutput> previous;  // released after the lock
    std::lock_guard lock(portLock_);
    if (port_.number < 0) return nullptr;
    if (!port_.output || port_.generation != generation) {
        // The number is resolved where it was given: a loaded snapshot, or outputs installed anew.
        if (static_cast<size_t>(port_.number) >= list.size()) return nullptr;
        previous = std::exchange(port_.output, list[size_t(port_.number)]);
        port_.generation = generation;
        return port_.output;
    }
    for (const Ref<DMXOutput>& candidate : list)
        if (candidate->isSameOutput(*port_.output)) return candidate;
    return nullptr;  // the chosen output was deleted
}

int64_t DMXSender::portNumber() const {
    Port port;
    {
        // Copied out so that the search below runs without the lock.
        std::lock_guard lock(portLock_);
        port = port_;
    }
    // An unresolved or outdated port reports its number, which is also what output() would resolve
    // it from.
    if (!port.output || port.generation != SenderOutputs::sharedGeneration()) return port.number;
    auto outputs = SenderOutputs::shared();
    auto list = outputs ? outputs->dmxDedicatedOutputs() : std::vector<Ref<DMXOutput>>();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->isSameOutput(*port.output)) return static_cast<int64_t>(i);
    return -1;
}

// The most significant byte comes first. At depth 1, 1000 (0x03E8) gives 3 and 232, and 70000 is
// limited to 65535, giving 255 and 255.
std::vector<uint8_t> DMXSender::bytesForValue(int64_t v) const {
    const int64_t bytes = std::clamp<int64_t>(bitDepth(), 0, 2) + 1;
    v = std::clamp<int64_t>(v, 0, largestValue(bitDepth()));
    std::vector<uint8_t> out;
    for (int64_t b = bytes - 1; b >= 0; --b) out.push_back(static_cast<uint8_t>((v >> (8 * b)) & 0xFF));
    return out;
}

// Without an output the value is dropped, not queued.
void DMXSender::sendInt(int64_t v) {
    if (objectDeleted()) return;
    if (auto out = output()) out->writeChannels(channel(), bytesForValue(v));
}

// Each component is scaled to the full range of the bit depth and takes that many bytes, all
// written in one call. At 8 bits, RGB 1, 0.5, 0 gives 255, 128, 0; alpha mode 1 with alpha 1
// appends 255. The low and high bounds and the invert flag play no part here.
void DMXSender::sendColor(const OSCColor& color) {
    if (objectDeleted()) return;
    auto out = output();
    if (!out) return;
    const int64_t largest = largestValue(bitDepth());
    const int64_t alphaMode = colorAlphaMode();
    const double scale = alphaMode == 2 ? color.alpha : 1.0;
    ui::Color c{color.red, color.green, color.blue, color.alpha};
    std::vector<double> components;
    switch (colorMode()) {
        case 0: components = {c.brightness() * scale}; break;
        // Only brightness is multiplied by alpha; scaling hue or saturation would change the
        // colour itself.
        case 2: components = {c.hue(), c.saturation(), c.brightness() * scale}; break;
        default: components = {c.red * scale, c.green * scale, c.blue * scale}; break;
    }
    if (alphaMode == 1) components.push_back(color.alpha);
    std::vector<uint8_t> bytes;
    for (double component : components) {
        // The finite test has to come first, because clamp lets NaN through and llround has no
        // defined result for it.
        const double unit = std::isfinite(component) ? std::clamp(component, 0.0, 1.0) : 0.0;
        auto value = bytesForValue(std::llround(unit * static_cast<double>(largest)));
        bytes.insert(bytes.end(), value.begin(), value.end());
    }
    out->writeChannels(channel(), bytes);
}

// ---- the values items send

void DMXSender::sendValue(const SentValue& value) {
    std::visit([this](const auto& v) { sendItemValue(v); }, value);
}

// A slider's and a pop-up's value go to the channel whatever the sub-type.
void DMXSender::sendItemValue(const SliderSentValue& value) {
    // With scaling, 0.25 between 0 and 255 gives 63.75 before truncation, or 191.25 when inverted.
    // Bounds with low above high simply run backwards. Without scaling, the item's own ranged
    // values are used and the bounds are ignored.
    const double v = value.normalised;
    const bool invert = intInvertFlag();
    if (intNormalizeAndScaleFlag()) {
        const double x = invert ? 1 - v : v;
        const double lo = lowIntVal(), hi = highIntVal();
        sendInt(sentvalue::truncatedFinite32(x * (hi - lo) + lo));
    } else {
        sendInt(sentvalue::truncatedFinite32(invert ? value.rangedInverted : value.ranged));
    }
}

// The index is spread evenly over the bounds: item 1 of 5 is 0.25, so 0 to 255 gives 63.75, cut to
// 63. Unscaled, the index itself is sent, and inverting counts from the end: 5 - 1 - 1 = 3.
void DMXSender::sendItemValue(const PopUpSentValue& value) {
    const int32_t i = value.index, n = value.count;
    const double norm = double(i) / double(n - 1);
    int64_t out;
    if (intNormalizeAndScaleFlag()) {
        const double x = intInvertFlag() ? 1 - norm : norm;
        out = static_cast<int64_t>(lowIntVal() + (double(highIntVal()) - lowIntVal()) * x);
    } else {
        out = intInvertFlag() ? n - 1 - i : i;
    }
    sendInt(out);
}

void DMXSender::sendItemValue(const CueSentValue& value) {
    switch (dmxType()) {
        case DMXSenderType::Color:
            if (value.colour) sendColor(*value.colour);
            break;
        case DMXSenderType::ChannelValue: {
            const double v = value.value;
            const bool invert = intInvertFlag();
            // Widened to 64 bits so that high - low cannot overflow.
            const int64_t low = lowIntVal(), high = highIntVal();
            CueSentValue::EventLatch& latch = value.latch;
            if (value.event) {
                // An event is a pulse: firing writes the active level, and a later call returns
                // the channel to rest once more than two refresh periods, about 45 ms, have
                // passed. The reset therefore depends on values continuing to arrive. It is
                // checked before a new firing, so an expired pulse is closed before the next one
                // opens, and firing again earlier restarts the time.
                if (latch.finish.load() && controlclock::now() - latch.start.load() > 2 * updateRate()) {
                    sendInt(invert ? high : low);
                    latch.finish.store(false);
                }
                if (value.fired) {
                    sendInt(invert ? low : high);
                    latch.finish.store(true);
                    latch.start.store(controlclock::now());
                }
            } else if (intNormalizeAndScaleFlag()) {
                sendInt(sentvalue::truncated64(static_cast<double>(low) +
                                               static_cast<double>(high - low) * (invert ? 1 - v : v)));
            } else {
                sendInt(invert ? sentvalue::truncated64(1 - v) : sentvalue::truncated64(v));
            }
            break;
        }
        default: break;
    }
}

void DMXSender::sendItemValue(const ButtonSentValue& value) {
    // Comparing with the flag flips the state when inverting: an on button with invert set counts
    // as off and sends the low bound, or 0 unscaled.
    const bool v = value.value != intInvertFlag();
    if (intNormalizeAndScaleFlag())
        sendInt(v ? highIntVal() : lowIntVal());
    else
        sendInt(v ? 1 : 0);
}

// A local preset list sends nothing over DMX.
void DMXSender::sendItemValue(const LocalPresetSentValue&) {}

// The low bound serves as an offset: 10 with clip index 3 sends 13. The scale and invert flags do
// not apply, and the sum is widened first so that it cannot overflow.
void DMXSender::sendItemValue(const ClipSentValue& value) { sendInt(int64_t(lowIntVal()) + value.index); }
