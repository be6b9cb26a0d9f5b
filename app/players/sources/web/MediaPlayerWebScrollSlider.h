#pragma once
// A scroll slider of the web source: a normalised position (0 ... 1) with its default, a
// snapshot {"val"} and a default state. Any thread.

#include <atomic>
#include <string>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "platform/foundation/Object.h"

class MediaPlayerWebScrollSlider : public Object, public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<MediaPlayerWebScrollSlider> make(double defaultValue);

    double value() const { return value_.load(); }
    // Non-finite values are ignored; others are clamped to 0 ... 1.
    void setValue(double value);
    bool defaultState() const { return value_.load() == default_; }
    void resetToDefault() { value_ = default_; }

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

protected:
    explicit MediaPlayerWebScrollSlider(double defaultValue) : default_(defaultValue), value_(defaultValue) {}

private:
    const double default_;
    std::atomic<double> value_;
};
