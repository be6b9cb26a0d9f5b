#pragma once
// Art-Net's merge of the sources that send one universe (port-address): the first two sources
// (told apart by IP address) are merged, the highest value winning on each channel; a third is
// ignored while both are live, and a source silent for kSourceTimeout leaves. The log says when
// a universe starts merging.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace artnet {
class ArtNetMerge {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds kSourceTimeout{10};
    static constexpr size_t kMaxSources = 2;

    // Without a clock, the steady clock.
    explicit ArtNetMerge(Clock clock = nullptr);
    ArtNetMerge(const ArtNetMerge&) = delete;
    ArtNetMerge& operator=(const ArtNetMerge&) = delete;

    struct Output {
        std::array<uint8_t, 512> channels{};
        size_t length = 0;  // the channels (from the first) the live sources fill
        bool merging = false;
    };
    // One ArtDmx's data (at most 512 bytes) from a source: the universe's channels now, or
    // nullopt for a third source while two are live.
    std::optional<Output> take(uint16_t portAddress, uint32_t source, const std::vector<uint8_t>& data);
    // The live sources of a universe now.
    size_t sourceCount(uint16_t portAddress);

private:
    struct Source {
        uint32_t address = 0;
        std::chrono::steady_clock::time_point last{};
        std::array<uint8_t, 512> data{};
        size_t length = 0;
    };
    // Drops the universe's sources silent for kSourceTimeout (lock_ held).
    void expireLocked(std::vector<Source>& sources, std::chrono::steady_clock::time_point now);

    Clock clock_;
    std::mutex lock_;
    std::map<uint16_t, std::vector<Source>> universes_;
};
}  // namespace artnet
