/*
 * Translates between a player's live control state and a stored dictionary. A factory sets the
 * kind and the matching callbacks, and the other methods branch on that kind, so the callbacks of
 * the other two kinds stay empty and must not be called. Slider values are in display units in the
 * callbacks and 0 to 1 in the dictionary. Keys that are not the control's own pass through kept_,
 * the one state the mutex guards; the player's callbacks run outside the lock.
 */
#include "app/players/sources/movie/MovieTransportControl.h"

#include <algorithm>
#include <cmath>

namespace {

// On failure *out is left as it was; loadSnapshot() relies on this to keep its envelope defaults
// of 0 and 1.
bool finite(const Value& v, double* out) {
    if (!v.isNumber() || !std::isfinite(v.toDouble())) return false;
    *out = v.toDouble();
    return true;
}

// False for an empty, reversed, infinite or NaN range, which keeps normalised() from dividing by
// zero.
bool hasSpan(const MovieTransportControl::Range& r) { return r.hi - r.lo > 0 && std::isfinite(r.hi - r.lo); }

// Display units to 0...1: in a range of -2 to 2, the value 1 gives 3 / 4 = 0.75. Values outside
// are clamped, and a range without a span gives 0.
double normalised(double ranged, const MovieTransportControl::Range& r) {
    return hasSpan(r) ? std::clamp((ranged - r.lo) / (r.hi - r.lo), 0.0, 1.0) : 0;
}

// The inverse of normalised(): 0.75 in -2 to 2 gives 1 again. Without a span the answer is the
// lower end.
double ranged(double n, const MovieTransportControl::Range& r) {
    return hasSpan(r) ? r.lo + std::clamp(n, 0.0, 1.0) * (r.hi - r.lo) : r.lo;
}

}  // namespace

Ref<MovieTransportControl> MovieTransportControl::slider(SliderFns fns) {
    Ref<MovieTransportControl> c = makeObject<MovieTransportControl>();
    c->kind_ = Kind::Slider;
    c->slider_ = std::move(fns);
    return c;
}

Ref<MovieTransportControl> MovieTransportControl::button(ButtonFns fns) {
    Ref<MovieTransportControl> c = makeObject<MovieTransportControl>();
    c->kind_ = Kind::Button;
    c->button_ = std::move(fns);
    return c;
}

Ref<MovieTransportControl> MovieTransportControl::popUp(PopUpFns fns) {
    Ref<MovieTransportControl> c = makeObject<MovieTransportControl>();
    c->kind_ = Kind::PopUp;
    c->popUp_ = std::move(fns);
    return c;
}

std::string MovieTransportControl::selectedTitle() const {
    if (kind_ != Kind::PopUp) return {};
    const std::vector<std::string> titles = popUp_.titles();
    const long i = popUp_.get();
    // An index of -1 or one past the current titles gives an empty title, which ownKeys() leaves
    // out of the snapshot.
    return i >= 0 && size_t(i) < titles.size() ? titles[size_t(i)] : std::string();
}

Value MovieTransportControl::ownKeys() {
    Value snap = Value::dictionary();
    switch (kind_) {
        case Kind::Slider: {
            const Range r = slider_.range();
            const SliderState s = slider_.get();
            snap.set("val", Value(normalised(s.value, r)));
            // Without a range the envelope is the whole of it.
            if (slider_.hasEnvelope && hasSpan(r)) {
                const double lo = normalised(s.minEnv, r), hi = normalised(s.maxEnv, r);
                // Ends at their default are left out, and loadSnapshot() fills in 0 and 1 for
                // missing ones, so the envelope survives the round trip.
                if (lo != 0) snap.set("minEnv", Value(lo));
                if (hi != 1) snap.set("maxEnv", Value(hi));
            }
            break;
        }
        case Kind::Button: snap.set("val", Value(button_.get())); break;
        case Kind::PopUp: {
            const std::string title = selectedTitle();
            if (!title.empty()) snap.set("selectedItemName", Value(title));
            break;
        }
    }
    return snap;
}

bool MovieTransportControl::defaultState() {
    if (objectDeleted()) return false;
    {
        std::lock_guard lock(lock_);
        // Any kept key means there is something to store, even if the value itself is at its
        // default.
        if (!kept_.empty()) return false;
    }
    if (kind_ == Kind::Button) return !button_.get();
    if (kind_ == Kind::PopUp) return popUp_.get() == popUp_.defaultIndex || popUp_.titles().empty();
    const SliderState s = slider_.get();
    // An exact comparison in display units, not in the stored 0...1 form.
    if (s.value != slider_.defaultValue) return false;
    const Range r = slider_.range();
    if (!slider_.hasEnvelope || !hasSpan(r)) return true;
    return normalised(s.minEnv, r) == 0 && normalised(s.maxEnv, r) == 1;
}

Value MovieTransportControl::createSnapshot() {
    if (objectDeleted()) return Value();
    Value snap;
    {
        std::lock_guard lock(lock_);
        snap = kept_;
    }
    const Value own = ownKeys();
    // Own keys are set last, so the live state wins over a kept key of the same name.
    for (const auto& [key, value] : own.asDictionary()) snap.set(key, value);
    return snap;
}

void MovieTransportControl::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    Value kept = snap;
    // The control's keys are dropped for every kind. Otherwise an envelope end that ownKeys()
    // omits at its default would come back from kept_ with its old value.
    for (const char* key : {"val", "minEnv", "maxEnv", "selectedItemName"}) kept.remove(key);
    {
        std::lock_guard lock(lock_);
        kept_ = std::move(kept);
    }
    switch (kind_) {
        case Kind::Slider: {
            const Range r = slider_.range();
            // Without a range (no movie yet) there is nothing to place the value in.
            if (!hasSpan(r)) break;
            // Starting from the current state means a missing "val" keeps the player's value.
            // Missing envelope ends do not: they become the full range.
            SliderState s = slider_.get();
            double v;
            if (slider_.hasEnvelope) {
                double lo = 0, hi = 1;
                finite(snap["minEnv"], &lo);
                finite(snap["maxEnv"], &hi);
                // min and max put swapped ends in order: a stored 0.75 and 0.25 in a range of -2
                // to 2 load as -1 and 1.
                s.minEnv = ranged(std::min(lo, hi), r);
                s.maxEnv = ranged(std::max(lo, hi), r);
            }
            if (finite(snap["val"], &v)) s.value = ranged(v, r);
            slider_.set(s);
            break;
        }
        case Kind::Button:
            if (snap["val"].isNumber()) button_.set(snap["val"].toDouble() != 0);
            break;
        case Kind::PopUp: {
            if (!snap["selectedItemName"].isString()) break;
            const std::vector<std::string> titles = popUp_.titles();
            // Items are matched by title, so a selection survives reordering. The first of equal
            // titles is taken, and an unknown title leaves the selection alone.
            auto hit = std::find(titles.begin(), titles.end(), snap["selectedItemName"].toString());
            if (hit != titles.end()) popUp_.set(long(hit - titles.begin()));
            break;
        }
    }
}

void MovieTransportControl::resetToDefault() {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(lock_);
        kept_ = Value::dictionary();
    }
    switch (kind_) {
        case Kind::Slider: {
            SliderState s = slider_.get();
            s.value = slider_.defaultValue;
            if (slider_.hasEnvelope) {
                const Range r = slider_.range();
                // The range's own ends normalise to 0 and 1, which is what defaultState() tests
                // for.
                s.minEnv = r.lo;
                s.maxEnv = r.hi;
            }
            slider_.set(s);
            break;
        }
        case Kind::Button: button_.set(false); break;
        case Kind::PopUp: popUp_.set(popUp_.defaultIndex); break;
    }
}
