#pragma once
// Where a movie player's sound goes: the holder's own output (the system default or one device)
// or, through the player's audio connection, a channel pair of an output node. The choice comes
// from the player's outputs and channels pop-ups in layer mode and from the audio preferences
// otherwise (and whenever a layer is left on "<Default Output>").

#include <cstdint>
#include <string>

class AVFPlayerHolder;
class UserDefaults;

inline constexpr const char* kQTAudioDefaultDevice = "QTAudioDefaultDevice";
inline constexpr const char* kQTAudioPreviewDevice = "QTAudioPreviewDevice";
inline constexpr const char* kQTAudioDefaultChannel = "QTAudioDefaultChannel";
inline constexpr const char* kQTAudioPreviewChannel = "QTAudioPreviewChannel";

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

// deviceFound: the choice's device has an output node the connection can target. The holder
// leaves its own output only for a pair above the first on a device the connection reaches;
// otherwise it plays to the device (or the default) itself, so the sound is never lost.
MovieAudioRoute resolveMovieAudioRoute(const MovieAudioOutputChoice& choice, bool deviceFound);

void applyMovieAudioRoute(AVFPlayerHolder& holder, const MovieAudioRoute& route);
