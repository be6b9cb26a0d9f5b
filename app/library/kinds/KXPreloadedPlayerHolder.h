#pragma once
// What a movie item needs of a movie player holder it pre-rolls for its clips. The players
// subsystem implements it and installs KXAVFFile::playerHolderFactory; without a factory no
// movie is pre-rolled.

#include <string>

#include "platform/foundation/Object.h"

class KXPreloadedPlayerHolder {
public:
    virtual ~KXPreloadedPlayerHolder() = default;
    // Builds the players for the movie file; they become ready some time later.
    virtual void loadAsset(const std::string& moviePath) = 0;
    // 1 when the video player is ready to play.
    virtual int64_t playerStatus() = 0;
    virtual double durationInSeconds() = 0;
    virtual void setStartTime(double seconds, bool skipSeekAction) = 0;
    virtual void setEndTime(double seconds, bool skipSeekAction) = 0;
    virtual bool prerollWithRate(double rate, double startTimeInSeconds) = 0;
    virtual void setSystemSampleRate(double rate) = 0;
    virtual void setUseDefaultAudioDevice(bool useDefault) = 0;
};
