/*
 * Describes how a fixture's channels are made up and where its copies lie in a universe. A mode
 * holds an ordered list of channel descriptions, and a description's position follows from the
 * widths of those before it. A layout gives the output, the first channel and the number of
 * fixtures. Loading a snapshot goes through the same setters as editing, so stored values meet the
 * same limits. Strings and lists are handed out as copies made under a lock, so callers can go
 * through them while another thread edits.
 */
#include "app/devices/DMXFixtureModel.h"

#include <algorithm>
#include <cmath>

#include "app/devices/J5DMXManager.h"
#include "app/devices/TypedInteger.h"
#include "app/foundation/additions/StringAdditions.h"
#include "platform/foundation/Log.h"

namespace {
// Values in range pass silently; others are logged and moved to the nearer limit, so a repeat
// count of -3 becomes 0.
int64_t clampLogged(int64_t v, int64_t lo, int64_t hi, const char* what) {
    if (v >= lo && v <= hi) return v;
    KXLog("\t\terr: %s %lld out of %lld-%lld, clamped", what, static_cast<long long>(v), static_cast<long long>(lo),
          static_cast<long long>(hi));
    return std::clamp(v, lo, hi);
}

// A stored integer: numbers only, finite, rounded toward zero; nullopt otherwise.
std::optional<int64_t> storedInt(const Value& v) {
    if (!v.isNumber()) return std::nullopt;
    const double d = v.toDouble();
    // Below this bound a double still represents every integer exactly and the cast cannot
    // overflow. The cast drops the fraction: -2.9 gives -2.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e15) return std::nullopt;
    return int64_t(d);
}
}  // namespace

// ---- data types

namespace dmxfixture {
namespace {
// Indexed by data type: 0 and 1 make no item and write nothing, 2 is a value of the panel.
constexpr const char* kDataTypeNames[] = {"None",  "Unused",   "Value", "Button",        "Pop-Up",
                                          "Color", "Position", "Tap",   "Audio Spectrum"};
}  // namespace

std::string dataTypeName(int64_t type) {
    // The sign is tested before the cast to size_t, which would turn a negative type into a huge
    // index. Types without a name come back as digits, so 12 gives "12".
    if (type >= 0 && size_t(type) < std::size(kDataTypeNames)) return kDataTypeNames[type];
    return std::to_string(type);
}

std::optional<int64_t> dataTypeFromText(const std::string& text) {
    const std::string typed = strings::clearedWhitespaces(text);
    // The search skips one leading minus sign. Finding no other character means the text is a
    // number such as "-5"; an empty text or a lone "-" also takes this path, and typedInteger
    // decides. "5a" goes on to the names and matches none.
    const size_t digits = typed.find_first_not_of("0123456789", typed.rfind('-', 0) == 0 ? 1 : 0);
    if (digits == std::string::npos) return typedInteger(typed);
    for (size_t i = 0; i < std::size(kDataTypeNames); ++i)
        if (strings::equalsCaseInsensitive(typed, strings::clearedWhitespaces(kDataTypeNames[i]))) return int64_t(i);
    return std::nullopt;
}
}  // namespace dmxfixture

// ---- channel description

Ref<DMXChannelDescription> DMXChannelDescription::createWithKey(const std::string& key) {
    auto d = makeObject<DMXChannelDescription>();
    d->setKey(key);
    return d;
}

std::string DMXChannelDescription::key() const {
    // The send pass reads keys while they may be edited, hence the lock and the copy.
    std::lock_guard lk(keyLock_);
    return key_;
}

void DMXChannelDescription::setKey(const std::string& key) {
    std::lock_guard lk(keyLock_);
    key_ = key;
}

void DMXChannelDescription::setRepeatCount(int64_t count) {
    // Zero is allowed: the description then takes no channels.
    repeatCount_.store(clampLogged(count, 0, dmxfixture::kMaxChannels, "repeatCount"));
}

int DMXChannelDescription::channelsPerRepeat(int64_t dataType, int64_t colorMode) {
    using namespace dmxfixture;
    // A width of 0 marks a data type or colour mode that is not known here; such a description
    // does not move the ones after it.
    switch (dataType) {
        case kNone0:
        case kNone1:
        case kValue:
        case kButton:
        case kPopUp:
        case kSpectrum: return 1;
        case kPosition: return 2;
        case kColor:
        case kTap:
            if (colorMode == 0) return 1;
            if (colorMode == 1 || colorMode == 2) return 3;
            return 0;
        default: return 0;
    }
}

int DMXChannelDescription::numberOfChannels() const {
    // A colour in mode 1 repeated 4 times takes 3 × 4 = 12 channels. The clamped repeat count
    // keeps the product well inside int.
    return channelsPerRepeat(dataType(), colorMode()) * int(repeatCount());
}

Value DMXChannelDescription::createSnapshot() const {
    return Value::dictionary({{"key", Value(key())},
                              {"dataType", Value(dataType())},
                              {"colorMode", Value(colorMode())},
                              {"byteMode", Value(byteMode())},
                              {"repeatCount", Value(repeatCount())}});
}

Ref<DMXChannelDescription> DMXChannelDescription::fromSnapshot(const Value& snap) {
    // The key is the one required field, as values are matched by it. Any other field that is
    // missing or not a usable number keeps its default.
    if (!snap.isDictionary() || !snap["key"].isString()) return nullptr;
    auto d = createWithKey(snap["key"].asString());
    if (auto v = storedInt(snap["dataType"])) d->setDataType(*v);
    if (auto v = storedInt(snap["colorMode"])) d->setColorMode(*v);
    if (auto v = storedInt(snap["byteMode"])) d->setByteMode(*v);
    if (auto v = storedInt(snap["repeatCount"])) d->setRepeatCount(*v);
    return d;
}

// ---- mode

Ref<DMXFixtureMode> DMXFixtureMode::createWithLabel(const std::string& label) {
    auto m = makeObject<DMXFixtureMode>();
    m->setLabel(label);
    return m;
}

std::string DMXFixtureMode::label() const {
    std::lock_guard lk(lock_);
    return label_;
}

void DMXFixtureMode::setLabel(const std::string& label) {
    std::lock_guard lk(lock_);
    label_ = label;
}

std::string DMXFixtureMode::modeDescription() const {
    std::lock_guard lk(lock_);
    return description_;
}

void DMXFixtureMode::setModeDescription(const std::string& text) {
    std::lock_guard lk(lock_);
    description_ = text;
}

std::vector<Ref<DMXChannelDescription>> DMXFixtureMode::channelDescriptions() const {
    std::lock_guard lk(lock_);
    return descriptions_;
}

void DMXFixtureMode::setChannelDescriptions(std::vector<Ref<DMXChannelDescription>> descriptions) {
    // Dropping null entries here lets the loops over the list use each description unchecked.
    std::erase(descriptions, nullptr);
    std::lock_guard lk(lock_);
    descriptions_ = std::move(descriptions);
}

void DMXFixtureMode::addChannelDescription(const Ref<DMXChannelDescription>& description) {
    if (!description) return;
    std::lock_guard lk(lock_);
    descriptions_.push_back(description);
}

void DMXFixtureMode::resetToDefault(int n) {
    std::vector<Ref<DMXChannelDescription>> fresh;
    // Keys count from 1, so n = 4 gives "Element 1" to "Element 4"; zero or a negative n gives an
    // empty list.
    for (int i = 1; i <= std::min(n, dmxfixture::kMaxChannels); ++i)
        fresh.push_back(DMXChannelDescription::createWithKey("Element " + std::to_string(i)));
    // The list is complete before it is stored, so a reader gets the old one or the new one, never
    // a partial one.
    setChannelDescriptions(std::move(fresh));
}

std::vector<Ref<DMXChannelDescription>> DMXFixtureMode::descriptionsForChannelsInRange(int location, int length) const {
    std::vector<Ref<DMXChannelDescription>> out;
    // The sum is made in 64 bits, so a large location plus length cannot overflow.
    const int64_t end = int64_t(location) + length;
    int64_t position = 0;
    for (const auto& d : channelDescriptions()) {
        if (position >= end) break;
        // A description counts by its first channel only. With widths 1, 3 and 1, the range of 3
        // channels from 2 gives just the third, at position 4; the second starts at 1 and is left
        // out although it reaches into the range.
        if (position >= location) out.push_back(d);
        position += d->numberOfChannels();
    }
    return out;
}

Ref<DMXChannelDescription> DMXFixtureMode::descriptionForChannelIndex(int i) const {
    if (i < 0) return nullptr;
    // Index of the last channel covered so far. With widths 1 and 3 it goes from -1 to 0 to 3, so
    // channel 2 belongs to the second description. A description of width 0 does not move it and
    // is never returned.
    int64_t last = -1;
    for (const auto& d : channelDescriptions()) {
        last += d->numberOfChannels();
        if (last >= i) return d;
    }
    return nullptr;
}

Value DMXFixtureMode::createSnapshot() const {
    Value list = Value::array();
    for (const auto& d : channelDescriptions()) list.push_back(d->createSnapshot());
    return Value::dictionary({{"label", Value(label())}, {"descriptions", list}});
}

Ref<DMXFixtureMode> DMXFixtureMode::fromSnapshot(const Value& snap) {
    if (!snap.isDictionary() || !snap["label"].isString()) return nullptr;
    auto mode = createWithLabel(snap["label"].asString());
    const Value& list = snap["descriptions"];
    // A label alone makes a valid mode, with no descriptions.
    if (!list.isArray()) return mode;
    std::vector<Ref<DMXChannelDescription>> descriptions;
    for (const Value& d : list.asArray()) {
        // Only accepted descriptions count toward the limit; invalid entries are skipped without
        // using a place.
        if (descriptions.size() >= size_t(dmxfixture::kMaxChannels)) {
            KXLog("\t\terr: a fixture mode holds more than %d descriptions, the rest are dropped",
                  dmxfixture::kMaxChannels);
            break;
        }
        if (auto description = DMXChannelDescription::fromSnapshot(d)) descriptions.push_back(description);
    }
    mode->setChannelDescriptions(std::move(descriptions));
    return mode;
}

// ---- layout

Ref<DMXUniverseLayout> DMXUniverseLayout::createLayoutWithID(int64_t universeID, int32_t startChannel,
                                                             int32_t fixtureCount) {
    auto l = makeObject<DMXUniverseLayout>();
    // A refused negative ID falls back to output 0, so a new layout has a valid one.
    if (!l->setUniverseID(universeID)) l->setUniverseID(0);
    l->setStartChannel(startChannel);
    l->setFixtureCount(fixtureCount);
    return l;
}

bool DMXUniverseLayout::setUniverseID(int64_t id) {
    // Refused rather than clamped, unlike the start channel and fixture count; the earlier ID
    // stays.
    if (id < 0) {
        KXLog("\t\terr: universeID %lld refused", static_cast<long long>(id));
        return false;
    }
    output_.setIndex(id);
    return true;
}

void DMXUniverseLayout::setStartChannel(int64_t channel) {
    startChannel_.store(int32_t(clampLogged(channel, 0, dmxfixture::kLastChannelIndex, "startChannel")));
}

void DMXUniverseLayout::setFixtureCount(int64_t count) {
    fixtureCount_.store(int32_t(clampLogged(count, 0, dmxfixture::kMaxChannels, "fixtureCount")));
}

int DMXUniverseLayout::endChannel(int numberOfChannels) const {
    // The result is one past the last channel used. Start 0 with 2 fixtures of 4 channels gives 8;
    // start 500 with 10 of them gives 540, cut to 512.
    const int64_t end = int64_t(startChannel()) + int64_t(fixtureCount()) * numberOfChannels;
    return int(std::min<int64_t>(end, 512));
}

Ref<J5DMXPort> DMXUniverseLayout::resolvePort(const std::vector<Ref<J5DMXPort>>& outputs) {
    return output_.resolve(outputs);
}

Value DMXUniverseLayout::createSnapshot() const {
    return Value::dictionary({{"universeID", Value(universeID())},
                              {"startChannel", Value(startChannel())},
                              {"fixtureCount", Value(fixtureCount())},
                              {"enabled", Value(enabled())}});
}

Ref<DMXUniverseLayout> DMXUniverseLayout::fromSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return nullptr;
    const auto id = storedInt(snap["universeID"]);
    // Checked before the layout is made, because createLayoutWithID would turn a negative ID into
    // output 0 instead of dropping the layout.
    if (!id || *id < 0) {
        KXLog("\t\terr: a DMX layout without a valid universeID is dropped");
        return nullptr;
    }
    // The zeros are what missing fields leave behind: without a stored fixture count the layout
    // writes no fixtures.
    auto l = createLayoutWithID(*id, 0, 0);
    if (auto v = storedInt(snap["startChannel"])) l->setStartChannel(*v);
    if (auto v = storedInt(snap["fixtureCount"])) l->setFixtureCount(*v);
    l->setEnabled(snap["enabled"].toBool(true));
    return l;
}
