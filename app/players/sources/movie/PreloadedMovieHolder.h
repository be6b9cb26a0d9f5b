#pragma once
// The movie holder a movie item pre-rolls for its clips, as the library sees it. A movie source
// that takes the item over plays through the holder inside.

#include "app/library/kinds/KXPreloadedPlayerHolder.h"
#include "app/players/holders/AVFPlayerHolder.h"

class PreloadedMovieHolder : public Object, public KXPreloadedPlayerHolder {
    friend struct ::ObjectFactory;

public:
    static Ref<PreloadedMovieHolder> make();
    // Movie items pre-roll holders of this kind from now on.
    static void installAsPreloadedHolderFactory();

    const Ref<AVFPlayerHolder>& holder() const { return holder_; }

    void loadAsset(const std::string& moviePath) override { holder_->loadFileAtPath(moviePath); }
    int64_t playerStatus() override { return holder_->playerStatus(); }
    double durationInSeconds() override { return holder_->durationInSeconds(); }
    void setStartTime(double seconds, bool skipSeekAction) override { holder_->setStartTime(seconds, skipSeekAction); }
    void setEndTime(double seconds, bool skipSeekAction) override { holder_->setEndTime(seconds, skipSeekAction); }
    bool prerollWithRate(double rate, double startTimeInSeconds) override {
        return holder_->prerollWithRate(rate, startTimeInSeconds);
    }
    void setSystemSampleRate(double rate) override { holder_->setSystemSampleRate(rate); }
    void setUseDefaultAudioDevice(bool useDefault) override { holder_->setUseDefaultAudioDevice(useDefault); }

protected:
    PreloadedMovieHolder() : holder_(AVFPlayerHolder::init()) {}

private:
    Ref<AVFPlayerHolder> holder_;
};
