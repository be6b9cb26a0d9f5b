/*
 * Keeps, for each port-address, the last data of up to two sources and answers each new packet
 * with their merged channels. A call to take drops silent sources, finds or adds the sender,
 * stores its data and then merges what is live. Expiry happens only inside take and sourceCount,
 * as there is no timer. One mutex guards the map, and the clock is read before it is locked.
 */
#include "platform/net/ArtNetMerge.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/net/NetAddress.h"

namespace artnet {
ArtNetMerge::ArtNetMerge(Clock clock) : clock_(std::move(clock)) {}

void ArtNetMerge::expireLocked(std::vector<Source>& sources, std::chrono::steady_clock::time_point now) {
    std::erase_if(sources, [&](const Source& s) { return now - s.last >= kSourceTimeout; });
}

size_t ArtNetMerge::sourceCount(uint16_t portAddress) {
    const auto now = clock_ ? clock_() : std::chrono::steady_clock::now();
    std::lock_guard lk(lock_);
    // Uses find, not [], so asking about an unknown universe adds no entry.
    auto it = universes_.find(portAddress);
    if (it == universes_.end()) return 0;
    expireLocked(it->second, now);
    return it->second.size();
}

std::optional<ArtNetMerge::Output> ArtNetMerge::take(uint16_t portAddress, uint32_t source,
                                                     const std::vector<uint8_t>& data) {
    const auto now = clock_ ? clock_() : std::chrono::steady_clock::now();
    Output out;
    std::lock_guard lk(lock_);
    std::vector<Source>& sources = universes_[portAddress];
    expireLocked(sources, now);
    auto it = std::find_if(sources.begin(), sources.end(), [&](const Source& s) { return s.address == source; });
    if (it == sources.end()) {
        // Expiry has already run, so a newcomer can take the place of a source silent for ten
        // seconds.
        if (sources.size() >= kMaxSources) return std::nullopt;
        // The insertion may move the vector's storage, so the iterator is taken anew from its
        // result.
        it = sources.insert(sources.end(), Source{source, now, {}, 0});
        if (sources.size() == kMaxSources) {
            // Sources that come and go say it again at will: counted per universe.
            static logging::RepeatedLines merging;
            merging.log(std::to_string(portAddress), "\t\tArt-Net universe " + std::to_string(portAddress) +
                                                         ": merging " + net::formatIPv4(sources[0].address) + " and " +
                                                         net::formatIPv4(sources[1].address) +
                                                         ", the highest value wins");
        }
    }
    it->last = now;
    it->length = std::min<size_t>(data.size(), 512);
    // Each packet replaces the source's earlier data whole, so a shorter one also shortens its
    // share of the merge.
    std::copy_n(data.begin(), it->length, it->data.begin());
    std::fill(it->data.begin() + long(it->length), it->data.end(), 0);
    for (const Source& s : sources) {
        // Sources {10, 200} and {50, 100, 7} give {50, 200, 7} with length 3.
        for (size_t i = 0; i < s.length; ++i) out.channels[i] = std::max(out.channels[i], s.data[i]);
        out.length = std::max(out.length, s.length);
    }
    out.merging = sources.size() > 1;
    return out;
}
}  // namespace artnet
