/*
 * Turns the source array of an older snapshot into a slash-separated path. A two-part MIDI entry
 * is scanned as text and its parts reordered, channel first; other arrays are joined part by part.
 */
#include "app/control/receivers/OlderSnapshotFormats.h"

#include "platform/foundation/TextNumbers.h"

namespace oldformats {
std::optional<std::string> pathFromSyncArray(const Value& sync) {
    if (sync.size() == 2 && sync.at(0).toString() == "MIDI") {
        // The first "<letters> [<number>] ch. <number>" in the entry.
        const std::string entry = sync.at(1).toString();
        auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        // A " [" that does not fit the pattern is skipped and the search goes on behind it.
        for (size_t at = entry.find(" ["); at != std::string::npos; at = entry.find(" [", at + 1)) {
            size_t name = at;
            while (name > 0 && letter(entry[name - 1])) --name;
            const size_t number = at + 2, numberEnd = textnumbers::digitsEnd(entry, number);
            if (name == at || numberEnd == number || entry.compare(numberEnd, 6, "] ch. ") != 0) continue;
            const size_t channel = numberEnd + 6, channelEnd = textnumbers::digitsEnd(entry, channel);
            if (channelEnd == channel) continue;
            // "ctrl [7] ch. 2" has name "ctrl", number "7" and channel "2", giving "/MIDI/ch.
            // 2/ctrl [7]".
            return "/MIDI/ch. " + entry.substr(channel, channelEnd - channel) + "/" + entry.substr(name, at - name) +
                   " [" + entry.substr(number, numberEnd - number) + "]";
        }
        return std::nullopt;
    }
    std::string path;
    for (const auto& part : sync.asArray()) path += "/" + part.toString();
    // An array without parts gives "/", not an empty path.
    return path.empty() ? std::string("/") : path;
}
}  // namespace oldformats
