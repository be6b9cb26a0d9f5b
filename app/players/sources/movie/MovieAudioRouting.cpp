/*
 * Turns a movie player's pop-up selection or the stored audio preferences into output settings on
 * its holder. The work runs in three steps: choose a device and channel pair, resolve them against
 * the channels the device has, then apply the route. The first two only compute values, and the
 * last is the one that changes the holder. It does not act on connectionEnabled, which stays in
 * the route for the caller to read.
 */
#include "app/players/sources/movie/MovieAudioRouting.h"

#include "app/players/holders/AVFPlayerHolder.h"
#include "platform/foundation/UserDefaults.h"

MovieAudioOutputChoice chooseMovieAudioOutput(bool layerMode, int outputIndex, const std::string& selectedUID,
                                              int32_t selectedPair, const UserDefaults& defaults) {
    MovieAudioOutputChoice c;
    // Index 0 and -1 both fall through to the preferences.
    if (layerMode && outputIndex >= 1) {
        c.deviceUID = selectedUID;
        c.pair = selectedPair;
        return c;
    }
    const std::string device = defaults.stringForKey(layerMode ? kQTAudioDefaultDevice : kQTAudioPreviewDevice);
    if (device.empty() || device == kQTAudioDefaultOutputID) return c;
    c.deviceUID = device;
    const std::string channelKey = layerMode ? kQTAudioDefaultChannel : kQTAudioPreviewChannel;
    // An absent key becomes -1, which keeps it apart from a stored 0, the index of the first pair.
    c.pair = defaults.objectForKey(channelKey).isNull() ? -1 : int32_t(defaults.integerForKey(channelKey));
    return c;
}

MovieAudioRoute resolveMovieAudioRoute(const MovieAudioOutputChoice& choice, uint32_t deviceChannels) {
    MovieAudioRoute r;
    if (choice.deviceUID.empty()) return r;
    r.deviceUID = choice.deviceUID;
    // Pair 1 needs 4 channels and starts at offset 2; pair 3 needs 8 and starts at 6. The sum is
    // made in 64 bits so that a huge stored pair cannot overflow and pass the test.
    if (choice.pair >= 1 && 2 * uint64_t(choice.pair) + 2 <= deviceChannels) {
        r.useDefaultAudioDevice = false;
        r.connectionEnabled = true;
        r.channelOffset = uint32_t(choice.pair) * 2;
    }
    return r;
}

void applyMovieAudioRoute(AVFPlayerHolder& holder, const MovieAudioRoute& route) {
    holder.setAudioOutputDeviceUniqueID(route.deviceUID);
    // The offset only holds away from the default device, so the route is switched first.
    holder.setUseDefaultAudioDevice(route.useDefaultAudioDevice);
    holder.setAudioChannelOffset(route.channelOffset);
}

std::string MovieAudioPopUps::selectedTitle() const {
    // The sign is tested before the cast, as -1 would turn into a huge index.
    return outputIndex >= 0 && size_t(outputIndex) < outputs.size() ? outputs[size_t(outputIndex)].title : "";
}

std::string MovieAudioPopUps::selectedUID() const {
    return outputIndex >= 0 && size_t(outputIndex) < outputs.size() ? outputs[size_t(outputIndex)].uid : "";
}

std::vector<std::string> channelPairTitles(uint32_t channels) {
    std::vector<std::string> out;
    // An odd last channel gets no title: 5 channels give "1|2" and "3|4".
    for (uint32_t k = 0; k < channels / 2; ++k)
        out.push_back(std::to_string(2 * k + 1) + "|" + std::to_string(2 * k + 2));
    return out;
}
