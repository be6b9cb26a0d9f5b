/*
 * Holds a scroll position within its range and carries it through snapshots.
 */
#include "app/players/sources/web/MediaPlayerWebScrollSlider.h"

#include <algorithm>
#include <cmath>

Ref<MediaPlayerWebScrollSlider> MediaPlayerWebScrollSlider::make(double defaultValue) {
    return makeObject<MediaPlayerWebScrollSlider>(defaultValue);
}

// The finite test comes first because std::clamp would pass a NaN through.
void MediaPlayerWebScrollSlider::setValue(double value) {
    if (std::isfinite(value)) value_ = std::clamp(value, 0.0, 1.0);
}

Value MediaPlayerWebScrollSlider::createSnapshot() { return Value::dictionary({{"val", Value(value())}}); }

// A missing or non-numeric entry restores the default.
void MediaPlayerWebScrollSlider::loadSnapshot(const Value& snap) {
    const Value& val = snap["val"];
    if (val.isNumber())
        setValue(val.toDouble());
    else
        resetToDefault();
}
