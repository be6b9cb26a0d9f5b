/*
 * Turns changed control values into DMX channel bytes. Each send pass takes the values collected
 * since the last one, matches them by key to the selected mode's channel descriptions, and writes
 * the resulting steps, fixture after fixture, into the port of each enabled layout. passLock_ is
 * held for the whole pass, while lock_ and triggeredLock_ are held only long enough to copy or
 * swap state, so editing and triggering do not wait for port writes. A channel without a new value
 * keeps its byte.
 */
#include "app/devices/DMXFixtureDefinition.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/effects/coreimage/UIBuilder.h"
#include "platform/foundation/Log.h"

namespace {
// v × 255 truncated toward zero, clamped to 0-255; NaN writes 0.
uint8_t byteOfUnit(double v) {
    const float scaled = float(v) * 255.0f;
    // The negated test is what catches NaN, as every ordered comparison with NaN is false. An
    // input of 0.5 scales to 127.5 and is written as 127.
    if (!(scaled > 0)) return 0;
    if (scaled >= 255.0f) return 255;
    return uint8_t(scaled);
}

// A used panel item's value as the writer takes it; nullopt for kinds that write nothing.
std::optional<DMXFixtureValue> valueOfItem(std::optional<UIBuilder::Kind> kind, const CIValue& v) {
    using K = UIBuilder::Kind;
    if (!kind) return std::nullopt;
    switch (*kind) {
        case K::Slider:
        case K::Toggle:
        case K::Momentary:
            if (v.isNumber()) return DMXFixtureValue::ofNumber(v.number());
            return std::nullopt;
        case K::PopUp: {
            const double at = v.number(-1);
            // A fraction is dropped, so 2.7 selects item 2. A negative or non-finite number
            // becomes -1, which writes nothing.
            return DMXFixtureValue::ofIndex(std::isfinite(at) && at >= 0 ? int64_t(at) : -1);
        }
        case K::Color:
            if (v.kind() != CIValue::Kind::Color) return std::nullopt;
            return DMXFixtureValue::ofColor(v.color().red(), v.color().green(), v.color().blue());
        default: return std::nullopt;
    }
}
}  // namespace

Ref<DMXFixtureDefinition> DMXFixtureDefinition::make() {
    auto d = makeObject<DMXFixtureDefinition>();
    d->resetToDefault();
    // Registration comes last, so a send pass cannot meet the definition before it has its default
    // mode and layout. It needs a shared reference to the finished object.
    J5DMXManager::addSendPassWriter(std::static_pointer_cast<DMXSendPassWriter>(d));
    return d;
}

void DMXFixtureDefinition::prepareToBeDeleted() {
    {
        // Taking passLock_ is what waits for a running pass. Nothing here unregisters the writer,
        // so the flag is what turns later passes away.
        std::lock_guard lk(passLock_);
        stopped_ = true;
    }
    Object::prepareToBeDeleted();
}

void DMXFixtureDefinition::resetToDefault() {
    numberOfChannels_.store(4);
    auto mode = DMXFixtureMode::createWithLabel("Default Mode");
    mode->resetToDefault(4);
    std::lock_guard lk(lock_);
    modes_ = {mode};
    layouts_ = {DMXUniverseLayout::createLayoutWithID(0, 0, 2)};
}

bool DMXFixtureDefinition::setNumberOfChannels(int64_t n) {
    if (n < 1 || n > dmxfixture::kMaxChannels) {
        KXLog("\t\terr: %lld channels refused (1-%d), %s", static_cast<long long>(n), dmxfixture::kMaxChannels,
              "-[DMXFixturesController setNumberOfChannels:]");
        return false;
    }
    numberOfChannels_.store(int(n));
    // fixtureModes returns a copy, so lock_ is not held while each mode takes its own lock.
    for (const auto& mode : fixtureModes()) mode->resetToDefault(int(n));
    return true;
}

std::vector<Ref<DMXFixtureMode>> DMXFixtureDefinition::fixtureModes() const {
    std::lock_guard lk(lock_);
    return modes_;
}

void DMXFixtureDefinition::addFixtureMode(const Ref<DMXFixtureMode>& mode) {
    if (!mode) return;
    std::lock_guard lk(lock_);
    modes_.push_back(mode);
}

bool DMXFixtureDefinition::removeFixtureMode(const Ref<DMXFixtureMode>& mode) {
    std::lock_guard lk(lock_);
    // The last mode stays, so the list does not become empty and selectedMode keeps a mode to fall
    // back on.
    if (modes_.size() < 2) return false;
    const auto at = std::find(modes_.begin(), modes_.end(), mode);
    if (at == modes_.end()) return false;
    modes_.erase(at);
    return true;
}

void DMXFixtureDefinition::removeUniverseLayout(const Ref<DMXUniverseLayout>& layout) {
    std::lock_guard lk(lock_);
    // Unlike modes, layouts may all be removed; a pass then writes no bytes but still uses up the
    // collected values.
    std::erase(layouts_, layout);
}

std::vector<Ref<DMXUniverseLayout>> DMXFixtureDefinition::universeLayouts() const {
    std::lock_guard lk(lock_);
    return layouts_;
}

void DMXFixtureDefinition::addUniverseLayout(const Ref<DMXUniverseLayout>& layout) {
    if (!layout) return;
    std::lock_guard lk(lock_);
    layouts_.push_back(layout);
}

Ref<DMXFixtureMode> DMXFixtureDefinition::selectedMode() const {
    std::lock_guard lk(lock_);
    if (modes_.empty()) return nullptr;
    // Removing a mode does not adjust the stored index, so it may point past the end. With two
    // modes, both 5 and -1 give the first.
    const int at = selectedMode_.load();
    return at >= 0 && size_t(at) < modes_.size() ? modes_[size_t(at)] : modes_.front();
}

void DMXFixtureDefinition::trigger(const std::string& key, const DMXFixtureValue& value) {
    std::lock_guard lk(triggeredLock_);
    // Several triggers of one key between passes leave just the last value.
    triggered_[key] = value;
}

void DMXFixtureDefinition::setUIBuilder(const Ref<UIBuilder>& builder) {
    std::lock_guard lk(triggeredLock_);
    uiBuilder_ = builder;
}

void DMXFixtureDefinition::portsWillSend(J5DMXManager& manager) { pushValuesToPorts(manager.dedicatedOutputs()); }

void DMXFixtureDefinition::pushValuesToPorts(const std::vector<Ref<J5DMXPort>>& outputs) {
    std::lock_guard passLk(passLock_);
    if (stopped_) return;
    std::map<std::string, DMXFixtureValue> values;
    Ref<UIBuilder> builder;
    {
        std::lock_guard lk(triggeredLock_);
        // The swap takes the values and empties the map in one step: each is written in one pass
        // only, and a trigger from now on waits for the next.
        values.swap(triggered_);
        builder = uiBuilder_.lock();
    }
    // Panel items come second and so replace a triggered value with the same key. The panel is
    // drained after triggeredLock_ is released, so its code does not run under that lock.
    if (builder && !builder->objectDeleted())
        for (const auto& [key, v] : builder->takeTriggeredItems())
            if (auto value = valueOfItem(builder->kindForKey(key), v)) values[key] = *value;
    const Ref<DMXFixtureMode> mode = selectedMode();
    const int n = numberOfChannels();
    std::vector<Step> steps;
    if (mode)
        for (const auto& d : mode->channelDescriptions()) {
            // The step points into values, which must stay unchanged until the layouts are
            // written. Descriptions sharing a key share the value; one without a value still gets
            // a step, because it takes up channel positions.
            const auto at = values.find(d->key());
            steps.push_back(
                {d->dataType(), d->colorMode(), d->repeatCount(), at == values.end() ? nullptr : &at->second});
        }
    for (const auto& layout : universeLayouts()) {
        if (!layout->enabled()) continue;
        Ref<J5DMXPort> port = layout->resolvePort(outputs);
        if (!port) continue;
        const int start = layout->startChannel();
        const int count = layout->fixtureCount();
        port->editChannels([&](std::array<uint8_t, 512>& bytes) { writeFixtures(bytes, start, count, n, steps); });
    }
}

void DMXFixtureDefinition::writeFixtures(std::array<uint8_t, 512>& bytes, int startChannel, int fixtureCount, int n,
                                         const std::vector<Step>& steps) {
    using namespace dmxfixture;
    // p is the index in the universe and runs on across fixtures, while c is the channel number
    // inside the current fixture, from 1 to n. Writing stops when either passes its limit.
    int p = startChannel;
    const auto inside = [&p] { return p >= 0 && p <= kLastChannelIndex; };
    for (int f = 0; f < fixtureCount && inside(); ++f) {
        const int fixtureStart = p;
        int c = 1;
        for (const Step& s : steps) {
            // The count is bounded here too, since steps may come from any caller of this static
            // function.
            const int64_t repeats = std::clamp<int64_t>(s.repeatCount, 0, kMaxChannels);
            const bool writes = s.dataType == kValue || s.dataType == kButton || s.dataType == kPopUp ||
                                (s.dataType == kColor && s.colorMode >= 0 && s.colorMode <= 2);
            if (!writes) continue;  // takes no channel position
            for (int64_t r = 0; r < repeats; ++r) {
                const DMXFixtureValue* v = s.value;
                if (s.dataType == kValue || s.dataType == kButton) {
                    // The position advances even without a value. If only the third of four
                    // sliders moved, the first two must still be stepped over for its byte to land
                    // on the third channel.
                    if (v && v->kind == DMXFixtureValue::Number) bytes[size_t(p)] = byteOfUnit(v->number);
                    ++p, ++c;
                } else if (s.dataType == kPopUp) {
                    // One byte holds the index, so item 300 is written as 255.
                    if (v && v->kind == DMXFixtureValue::Index && v->index >= 0)
                        bytes[size_t(p)] = uint8_t(std::min<int64_t>(v->index, 255));
                    ++p, ++c;
                } else if (s.colorMode == 0) {
                    // A single channel gets the mean of the components: (1, 0.5, 0) averages 0.5
                    // and is written as 127.
                    if (v && v->kind == DMXFixtureValue::Color)
                        bytes[size_t(p)] = byteOfUnit((v->rgb[0] + v->rgb[1] + v->rgb[2]) / 3.0);
                    ++p, ++c;
                } else {
                    // This leaves just the repeat loop, so a later one-channel step can still use
                    // the remaining positions.
                    if (p > kLastChannelIndex - 2) break;  // a colour never fits: no byte, no advance
                    // The colour is cut at the end of the fixture: with n = 4 and c = 3, the width
                    // is 2 and only the first two components are written.
                    const int width = std::min(3, n - c + 1);
                    for (int k = 0; k < width; ++k) {
                        if (v && v->kind == DMXFixtureValue::Color) {
                            // Mode 1 writes the components as they are, mode 2 their complements,
                            // so 0.25 becomes 0.75.
                            const double component = s.colorMode == 1 ? v->rgb[k] : 1.0 - v->rgb[k];
                            bytes[size_t(p + k)] = byteOfUnit(component);
                        }
                    }
                    p += width, c += width;
                }
                if (c > n || !inside()) break;
            }
            // The break above left only the repeats; the same test has to be made again to leave
            // the steps.
            if (c > n || !inside()) break;
        }
        if (p == fixtureStart) break;  // a fixture that takes no channel: the rest would not either
    }
}

Value DMXFixtureDefinition::createSnapshot() const {
    Value modes = Value::array();
    for (const auto& m : fixtureModes()) modes.push_back(m->createSnapshot());
    Value layouts = Value::array();
    for (const auto& l : universeLayouts()) layouts.push_back(l->createSnapshot());
    return Value::dictionary({{"N", Value(numberOfChannels())}, {"modes", modes}, {"layouts", layouts}});
}

bool DMXFixtureDefinition::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return false;
    const Value& nValue = snap["N"];
    // A value that is not a number becomes NAN, so the one finite check below rejects both cases.
    const double n = nValue.isNumber() ? nValue.toDouble() : NAN;
    if (!std::isfinite(n) || n < 1 || n > dmxfixture::kMaxChannels) {
        KXLog("\t\terr: the stored fixture has no valid channel count, the definition is kept");
        return false;
    }
    // Modes and layouts are built in locals and stored only when the checks have passed, so a
    // refused snapshot changes nothing.
    std::vector<Ref<DMXFixtureMode>> modes;
    if (snap["modes"].isArray())
        for (const Value& m : snap["modes"].asArray())
            if (auto mode = DMXFixtureMode::fromSnapshot(m)) modes.push_back(mode);
    if (modes.empty()) {
        KXLog("\t\terr: the stored fixture has no valid mode, the definition is kept");
        return false;
    }
    std::vector<Ref<DMXUniverseLayout>> layouts;
    if (snap["layouts"].isArray())
        for (const Value& l : snap["layouts"].asArray()) {
            if (layouts.size() >= size_t(dmxfixture::kMaxChannels)) break;
            if (auto layout = DMXUniverseLayout::fromSnapshot(l)) layouts.push_back(layout);
        }
    // A fraction is dropped, so 4.7 becomes 4. An empty layout list is accepted, unlike an empty
    // mode list. The selected index is not part of the snapshot and stays as it was.
    numberOfChannels_.store(int(n));
    std::lock_guard lk(lock_);
    modes_ = std::move(modes);
    layouts_ = std::move(layouts);
    return true;
}
