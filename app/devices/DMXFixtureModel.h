#pragma once
// The fixture model of the DMX fixtures plug-in: channel descriptions (a named group of
// channels with a data type), modes (an ordered channel map) and universe layouts (where copies
// of the fixture sit). Plain data; every bound is applied where a value is set or loaded, so the
// writer on the Art-Net thread never meets a value that walks outside a universe.
//
// Scalars are atomics: the main thread edits them while the Art-Net thread reads them.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/DMXOutputChoice.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace dmxfixture {
inline constexpr int kMaxChannels = 512;  // N, repeat counts, fixture counts
inline constexpr int kLastChannelIndex = 511;
// Data types (what a description's channels carry).
enum DataType : int64_t {
    kNone0 = 0,
    kNone1 = 1,
    kValue = 2,
    kButton = 3,
    kPopUp = 4,
    kColor = 5,
    kPosition = 6,
    kTap = 7,
    kSpectrum = 8,
};
// The name a data type is shown under; the number itself for one outside 0-8.
std::string dataTypeName(int64_t type);
// A data type typed by name (any case, blanks ignored) or as a whole number; nullopt for other
// text.
std::optional<int64_t> dataTypeFromText(const std::string& text);
}  // namespace dmxfixture

class DMXChannelDescription : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<DMXChannelDescription> createWithKey(const std::string& key);

    std::string key() const;
    void setKey(const std::string& key);
    int64_t dataType() const { return dataType_.load(); }
    void setDataType(int64_t type) { dataType_.store(type); }
    // 0 grey, 1 RGB, 2 CMY; anything else is stored and gives the description no width.
    int64_t colorMode() const { return colorMode_.load(); }
    void setColorMode(int64_t mode) { colorMode_.store(mode); }
    int64_t byteMode() const { return byteMode_.load(); }
    void setByteMode(int64_t mode) { byteMode_.store(mode); }
    int64_t repeatCount() const { return repeatCount_.load(); }
    // Clamped to 0-512 with a log line.
    void setRepeatCount(int64_t count);
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool flag) { inspected_.store(flag); }

    // Channels of one repeat: 1 for the one-channel types, 2 for a position, 1 or 3 for a colour
    // or tap by colour mode (0 outside 0-2), 0 for unknown types.
    static int channelsPerRepeat(int64_t dataType, int64_t colorMode);
    int numberOfChannels() const;

    Value createSnapshot() const;
    // Nil for anything that is not a dictionary with a string key.
    static Ref<DMXChannelDescription> fromSnapshot(const Value& snap);

protected:
    DMXChannelDescription() = default;

private:
    mutable std::mutex keyLock_;
    std::string key_;
    std::atomic<int64_t> dataType_{dmxfixture::kValue}, colorMode_{1}, byteMode_{0}, repeatCount_{1};
    std::atomic<bool> inspected_{false};
};

class DMXFixtureMode : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<DMXFixtureMode> createWithLabel(const std::string& label);

    std::string label() const;
    void setLabel(const std::string& label);
    std::string modeDescription() const;
    void setModeDescription(const std::string& text);

    // The channel map, in channel order (a copy, taken under the map's lock).
    std::vector<Ref<DMXChannelDescription>> channelDescriptions() const;
    void setChannelDescriptions(std::vector<Ref<DMXChannelDescription>> descriptions);
    void addChannelDescription(const Ref<DMXChannelDescription>& description);
    // n one-channel descriptions "Element 1" ... "Element n" (none for n <= 0).
    void resetToDefault(int n);
    // The descriptions that start at or past location and before location + length.
    std::vector<Ref<DMXChannelDescription>> descriptionsForChannelsInRange(int location, int length) const;
    // The description covering 0-based fixture channel i, or nil.
    Ref<DMXChannelDescription> descriptionForChannelIndex(int i) const;

    Value createSnapshot() const;
    // Nil unless a dictionary with a string label and an array of valid descriptions (at most
    // 512 of them; the rest are refused with a log line).
    static Ref<DMXFixtureMode> fromSnapshot(const Value& snap);

protected:
    DMXFixtureMode() = default;

private:
    mutable std::mutex lock_;
    std::string label_, description_;
    std::vector<Ref<DMXChannelDescription>> descriptions_;
};

class DMXUniverseLayout : public Object {
    friend struct ::ObjectFactory;

public:
    // Out-of-range values are clamped (see the setters).
    static Ref<DMXUniverseLayout> createLayoutWithID(int64_t universeID, int32_t startChannel, int32_t fixtureCount);

    // Index into the DMX manager's dedicated outputs. A layout remembers the output it last
    // resolved, so outputs deleted or moved before it never shift it onto another universe;
    // the stored index is used only while no output has been resolved (a new or loaded layout).
    int64_t universeID() const { return output_.index(); }
    // Negative indices are refused with a log line. A new index drops the resolved output.
    bool setUniverseID(int64_t id);
    int32_t startChannel() const { return startChannel_.load(); }
    // Clamped to 0-511 with a log line.
    void setStartChannel(int64_t channel);
    int32_t fixtureCount() const { return fixtureCount_.load(); }
    // Clamped to 0-512 with a log line.
    void setFixtureCount(int64_t count);
    int32_t offset() const { return offset_.load(); }
    void setOffset(int32_t offset) { offset_.store(offset); }
    bool enabled() const { return enabled_.load(); }
    void setEnabled(bool flag) { enabled_.store(flag); }
    // startChannel + fixtureCount * N, shown as 512 when larger.
    int endChannel(int numberOfChannels) const;

    // The output this layout writes, from the manager's current list (nil when its output
    // was deleted); updates universeID to the output's place in the list.
    Ref<J5DMXPort> resolvePort(const std::vector<Ref<J5DMXPort>>& outputs);

    Value createSnapshot() const;
    static Ref<DMXUniverseLayout> fromSnapshot(const Value& snap);

protected:
    DMXUniverseLayout() = default;

private:
    DMXOutputChoice output_;
    std::atomic<int32_t> startChannel_{0}, fixtureCount_{0}, offset_{0};
    std::atomic<bool> enabled_{true};
};
