#pragma once
// Where a movie player's sound goes: the holder's own output (the system default or one device)
// or, through the player's audio connection, a channel pair of an output node. The choice comes
// from the player's outputs and channels pop-ups in layer mode and from the audio preferences
// otherwise (and whenever a layer is left on "<Default Output>").

#include <cstdint>
#include <string>
#include <vector>

class AVFPlayerHolder;
class UserDefaults;

inline constexpr const char* kQTAudioDefaultDevice = "QTAudioDefaultDevice";
inline constexpr const char* kQTAudioPreviewDevice = "QTAudioPreviewDevice";
inline constexpr const char* kQTAudioDefaultChannel = "QTAudioDefaultChannel";
inline constexpr const char* kQTAudioPreviewChannel = "QTAudioPreviewChannel";
// The device value that stands for the system default output.
inline constexpr const char* kQTAudioDefaultOutputID = "DefaultOutput";
inline constexpr const char* kQTAudioDefaultsChangedNotification = "QTAudioDefaultsChangedNotification";

// The routing pop-ups of a movie player: the outputs ("<Default Output>", a separator, then one
// item per device output node, carrying the node's UID) and the channel pairs of the chosen one.
struct MovieAudioPopUps {
    struct Item {
        std::string title;  // "" for the separator
        std::string uid;
    };
    std::vector<Item> outputs;
    int outputIndex = -1;
    std::vector<std::string> channels;  // "1|2", "3|4", ...
    int channelIndex = -1;
    bool channelsEnabled = false;
    std::string selectedTitle() const;
    std::string selectedUID() const;
};

// One "2k+1|2k+2" title per whole pair of the channels; none below 2.
std::vector<std::string> channelPairTitles(uint32_t channels);

struct MovieAudioOutputChoice {
    std::string deviceUID;  // empty: the system default
    int32_t pair = -1;      // channel-pair index, -1 for none
};

// outputIndex is the outputs pop-up's selection (0 "<Default Output>", -1 none, from 1 a
// particular device whose UID is selectedUID); selectedPair the channels pop-up's.
MovieAudioOutputChoice chooseMovieAudioOutput(bool layerMode, int outputIndex, const std::string& selectedUID,
                                              int32_t selectedPair, const UserDefaults& defaults);

struct MovieAudioRoute {
    bool useDefaultAudioDevice = true;  // the holder plays the sound itself
    std::string deviceUID;              // for the holder's own output (empty: system default)
    uint32_t channelOffset = 0;         // in channels, for the connection
    bool connectionEnabled = false;
};

// deviceChannels: the channels of the output node the connection can target for the choice's
// device (0: none found). The holder leaves its own output only for a pair above the first that
// the device has; otherwise (a missing device, or a stored pair the device has since lost) it
// plays to the device (or the default) itself, so the sound is never lost.
MovieAudioRoute resolveMovieAudioRoute(const MovieAudioOutputChoice& choice, uint32_t deviceChannels);
MovieAudioRoute resolveMovieAudioRoute(const MovieAudioOutputChoice& choice, bool) = delete;  // a count, not a flag

void applyMovieAudioRoute(AVFPlayerHolder& holder, const MovieAudioRoute& route);
