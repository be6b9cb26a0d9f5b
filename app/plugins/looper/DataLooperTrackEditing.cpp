#include "app/plugins/looper/DataLooperTrackEditing.h"

#include <algorithm>
#include <cmath>

#include "app/foundation/containers/KXPasteboard.h"
#include "platform/basics/ReleaseAfterUnlock.h"
#include "platform/foundation/Log.h"

namespace {
bool byTime(const DataLooperTrackValue& a, const DataLooperTrackValue& b) { return a.time < b.time; }

void sortByTime(DataLooperTrackValues& v) { std::stable_sort(v.begin(), v.end(), byTime); }

bool inside(double t, double from, double to) { return t >= from && t < to; }
}  // namespace

namespace trackediting {
double roundedLength(const DataLooperTrackValues& values) {
    return values.empty() ? 0.0 : std::round(values.back().time);
}

void insertValueAtTime(DataLooperTrackValues& values, double t) {
    if (!std::isfinite(t)) return;
    const int64_t i = indexOfValueLessThanOrEqualToTime(values, t);
    if (i == kLooperNotFound) {
        values.insert(values.begin(), {t, values.empty() ? 0.0 : values.front().value});
        return;
    }
    const DataLooperTrackValue& at = values[size_t(i)];
    if (at.time == t) return;
    double v = at.value;
    if (size_t(i) + 1 < values.size()) {
        const DataLooperTrackValue& next = values[size_t(i) + 1];
        if (next.time != at.time) v = at.value + (next.value - at.value) * (t - at.time) / (next.time - at.time);
    }
    values.insert(values.begin() + i + 1, {t, v});
}

void wholeMeasureEnding(DataLooperTrackValues& values) {
    if (values.empty()) return;
    const DataLooperTrackValue last = values.back();
    const double whole = std::ceil(last.time);
    if (whole != last.time) values.push_back({whole, last.value});
}

DataLooperTrackValues warp(const DataLooperTrackValues& in, double P, double W, double W2, double N) {
    DataLooperTrackValues values = in;
    if (W2 == W || values.empty() || !(P <= W && W <= N)) return values;
    if (N != values.back().time) insertValueAtTime(values, N);
    insertValueAtTime(values, W);
    if (P != 0) insertValueAtTime(values, P);
    DataLooperTrackValues out;
    out.reserve(values.size());
    for (DataLooperTrackValue v : values) {
        const double t = v.time;
        if (W2 == P) {
            if (t < P || t >= N) {
            } else if (t < W) {
                continue;
            } else {
                v.time = W2 + (t - W) / (N - W) * (N - W2);
            }
        } else if (W2 == N) {
            if (t < P || t >= N) {
            } else if (t >= W) {
                continue;
            } else {
                v.time = P + (t - P) / (W - P) * (W2 - P);
            }
        } else if (t <= P || t >= N) {
        } else if (t < W) {
            v.time = P + (t - P) / (W - P) * (W2 - P);
        } else {
            v.time = W2 + (t - W) / (N - W) * (N - W2);
        }
        out.push_back(v);
    }
    sortByTime(out);
    return out;
}

double snappedTime(const DataLooperTrackValues& values, double t, double window) {
    const double R = roundedLength(values);
    const double lo = std::clamp(t - window, 0.0, R), hi = std::clamp(t + window, 0.0, R);
    const int64_t i = indexOfValueLessThanOrEqualToTime(values, lo);
    const int64_t e = indexOfValueLessThanOrEqualToTime(values, hi);
    if (i == kLooperNotFound || e == kLooperNotFound || e - i < 5) return t;
    std::vector<double> slopes;
    for (int64_t k = i; k <= e; ++k) {
        if (k == i) {
            slopes.push_back(0);
            continue;
        }
        const DataLooperTrackValue &a = values[size_t(k - 1)], &b = values[size_t(k)];
        slopes.push_back(b.time != a.time ? (b.value - a.value) / (b.time - a.time) : 0.0);
    }
    // A change of sign marks the turning point.
    for (size_t j = 1; j < slopes.size(); ++j)
        if (slopes[j] != 0 && slopes[j - 1] != 0 && (slopes[j] > 0) != (slopes[j - 1] > 0)) slopes[j - 1] = 0;
    const int64_t n = e - i, mid = n / 2, last = int64_t(slopes.size()) - 1;
    for (int64_t k = 1; k <= (n + 1) / 2; ++k)
        for (int64_t pos : {mid + (k - 1), mid - (k - 1)}) {
            pos = std::clamp<int64_t>(pos, 0, last);
            if (slopes[size_t(pos)] == 0) return values[size_t(i + pos)].time;
        }
    return t;
}

Edit moveSection(const Edit& in, double start, double end, double delta, bool copy) {
    Edit out = in;
    const double R = roundedLength(in.values);
    if (in.values.empty() || !(end > start) || !std::isfinite(delta)) return out;
    delta = std::min(R - end, std::max(delta, -start));
    if (delta == 0) return out;
    const double len = end - start, newStart = start + delta, newEnd = end + delta;
    DataLooperTrackValues v = in.values;
    for (double t : {start, end, newStart, newEnd}) insertValueAtTime(v, t);
    DataLooperTrackValues moved;
    moved.reserve(v.size() * 2);
    if (copy) {
        for (const auto& p : v)
            if (!inside(p.time, newStart, newEnd)) moved.push_back(p);
        for (const auto& p : v)
            if (inside(p.time, start, end)) moved.push_back({p.time + delta, p.value});
    } else {
        for (DataLooperTrackValue p : v) {
            if (inside(p.time, start, end))
                p.time += delta;
            else if (delta > 0 && inside(p.time, end, newEnd))
                p.time -= len;
            else if (delta < 0 && inside(p.time, newStart, start))
                p.time += len;
            moved.push_back(p);
        }
    }
    sortByTime(moved);
    out.values = std::move(moved);
    for (auto& w : out.warps) {
        if (w.time == start || w.time == end)
            w.time += delta;
        else if (!copy && delta > 0 && w.time > end && w.time <= newEnd)
            w.time -= len;
        else if (!copy && delta < 0 && w.time >= newStart && w.time < start)
            w.time += len;
    }
    sortByTime(out.warps);
    return out;
}

Edit changeLength(const Edit& in, double len, bool atStart) {
    Edit out;
    if (in.values.empty() || !std::isfinite(len)) return in;
    len = std::max(1.0, len);
    const double L = in.values.back().time;
    if (atStart && len >= L) {
        const double shift = len - L;
        if (shift != 0) out.values.push_back({0, in.values.front().value});
        for (auto v : in.values) out.values.push_back({v.time + shift, v.value});
        for (auto w : in.warps) out.warps.push_back({w.time + shift, w.value});
    } else if (atStart) {
        const double shift = L - len;
        for (auto v : in.values) {
            if (v.time < shift) continue;
            if (out.values.empty() && v.time != shift) out.values.push_back({0, v.value});
            out.values.push_back({v.time - shift, v.value});
        }
        for (auto w : in.warps) out.warps.push_back({w.time - shift, w.value});
    } else {
        out.warps = in.warps;
        for (auto v : in.values) {
            if (v.time > len) {
                out.values.push_back({len, v.value});
                break;
            }
            out.values.push_back(v);
            if (v.time == len) break;
        }
        if (len > L) out.values.push_back({len, in.values.back().value});
    }
    sortByTime(out.values);
    return out;
}

std::vector<uint8_t> blockOfSection(const DataLooperTrackValues& values, double start, double end) {
    if (values.empty()) return {};
    const int64_t n = int64_t(values.size());
    int64_t a = indexOfValueLessThanOrEqualToTime(values, start);
    int64_t b = indexOfValueLessThanOrEqualToTime(values, end);
    if (a == kLooperNotFound || a >= n) a = 0;
    if (b == kLooperNotFound || b >= n) b = n - 1;
    if (b < a) return {};
    return looperdata::encode(DataLooperTrackValues(values.begin() + a, values.begin() + b + 1));
}

void storeBlock(const std::vector<uint8_t>& block) {
    if (block.empty()) return;
    KXPasteboard::storeObject(Value(block), kPasteboardKey, kPasteboardName);
}

std::optional<DataLooperTrackValues> storedBlock() {
    const Value stored = KXPasteboard::objectForKey(kPasteboardKey, kPasteboardName);
    if (!stored.isData() || stored.size() < looperdata::kRecordBytes) return std::nullopt;
    DataLooperTrackValues block = looperdata::decode(stored.asData(), "the looper's pasteboard block");
    if (block.empty()) return std::nullopt;
    return block;
}

std::optional<Edit> pasteByInserting(const Edit& in, const DataLooperTrackValues& block) {
    if (block.empty()) return std::nullopt;
    const double first = block.front().time, span = block.back().time - first;
    if (!(span > 0)) return std::nullopt;
    Edit out;
    for (const auto& v : block) out.values.push_back({v.time - first, v.value});
    for (const auto& v : in.values) out.values.push_back({v.time + span, v.value});
    for (const auto& w : in.warps) out.warps.push_back({w.time + span, w.value});
    insertValueAtTime(out.warps, 0);
    insertValueAtTime(out.warps, span);
    for (auto& w : out.warps) w.value = 0;
    sortByTime(out.values);
    wholeMeasureEnding(out.values);
    return out;
}

std::optional<Edit> pasteByReplacingSection(const Edit& in, const DataLooperTrackValues& block, double S, double E) {
    if (block.empty()) return std::nullopt;
    const double first = block.front().time, span = block.back().time - first;
    if (!(span > 0) || !(E - S > 0)) return std::nullopt;
    Edit out = in;
    insertValueAtTime(out.values, S);
    insertValueAtTime(out.values, E);
    const int64_t i = indexOfValueLessThanOrEqualToTime(out.values, S);
    const int64_t j = indexOfValueLessThanOrEqualToTime(out.values, E);
    if (i == kLooperNotFound || j == kLooperNotFound || j >= int64_t(out.values.size()) || j < i) {
        KXLog("\t\terr: index is NSNotFound, %ld/%ld", long(i), long(j));
        return std::nullopt;
    }
    DataLooperTrackValues fitted;
    for (const auto& v : block) fitted.push_back({S + (v.time - first) / span * (E - S), v.value});
    out.values.erase(out.values.begin() + i, out.values.begin() + j + 1);
    out.values.insert(out.values.begin() + i, fitted.begin(), fitted.end());
    sortByTime(out.values);
    wholeMeasureEnding(out.values);
    return out;
}

std::optional<Edit> pasteByReplacingTrack(const DataLooperTrackValues& block) {
    if (block.empty()) return std::nullopt;
    Edit out;
    const double first = block.front().time;
    for (const auto& v : block) out.values.push_back({v.time - first, v.value});
    wholeMeasureEnding(out.values);
    return out;
}
}  // namespace trackediting

// ---- session

Ref<DataLooperEditSession> DataLooperEditSession::forTrack(const Ref<DataLooperTrack>& track) {
    if (!track) return make();
    static std::mutex lock;
    static std::vector<std::pair<WeakRef<DataLooperTrack>, Ref<DataLooperEditSession>>> sessions;
    // A dropped session may hold the last reference to its track, whose teardown may ask for a
    // session again: every reference taken or dropped here is released after the unlock.
    ReleaseAfterUnlock later;
    std::lock_guard guard(lock);
    for (auto it = sessions.begin(); it != sessions.end();) {
        if (Ref<DataLooperTrack> t = later.lock(it->first); t && !t->deleted()) {
            ++it;
            continue;
        }
        later.keep(std::move(it->second));
        it = sessions.erase(it);
    }
    for (const auto& [t, session] : sessions)
        if (later.lock(t) == track) return session;
    Ref<DataLooperEditSession> session = make();
    session->setTrack(track);
    sessions.emplace_back(track, session);
    return session;
}

void DataLooperEditSession::reload() {
    std::lock_guard guard(lock_);
    edit_ = {track_ ? track_->values() : DataLooperTrackValues{}, {}};
}

void DataLooperEditSession::setTrack(const Ref<DataLooperTrack>& track) {
    std::lock_guard guard(lock_);
    track_ = track;
    edit_ = {track ? track->values() : DataLooperTrackValues{}, {}};
    undo_.clear();
    redo_.clear();
}

Ref<DataLooperTrack> DataLooperEditSession::track() const {
    std::lock_guard guard(lock_);
    return track_;
}

trackediting::Edit DataLooperEditSession::current() const {
    std::lock_guard guard(lock_);
    return edit_;
}

void DataLooperEditSession::refreshWhileRecording() {
    std::lock_guard guard(lock_);
    if (!track_ || track_->status() != DataLooperTrack::kStatusRecording) return;
    edit_.values = track_->values();
    edit_.warps.clear();
}

bool DataLooperEditSession::editable() const {
    Ref<DataLooperTrack> t = track();
    return t && !t->deleted() && t->status() != DataLooperTrack::kStatusRecording && !t->locked();
}

bool DataLooperEditSession::apply(const trackediting::Edit& edit, std::vector<trackediting::Edit>& opposite,
                                  bool clearRedo) {
    Ref<DataLooperTrack> t = track();
    if (t && !t->editCompleteLoadTrackVals(edit.values)) return false;
    std::lock_guard guard(lock_);
    opposite.push_back(edit_);
    if (clearRedo) redo_.clear();
    edit_.values = t ? t->values() : edit.values;
    const double R = trackediting::roundedLength(edit_.values);
    edit_.warps.clear();
    for (const auto& w : edit.warps)
        if (w.time >= 0 && w.time <= R) edit_.warps.push_back({w.time, 0});
    std::stable_sort(edit_.warps.begin(), edit_.warps.end(),
                     [](const DataLooperTrackValue& a, const DataLooperTrackValue& b) { return a.time < b.time; });
    return true;
}

bool DataLooperEditSession::complete(trackediting::Edit edit) {
    if (!editable()) {
        KXLog("\t\terr: %s refused an edit of a track that records or is locked",
              "-[DataLooperTrackEditor editComplete]");
        return false;
    }
    return apply(edit, undo_, true);
}

bool DataLooperEditSession::canUndo() const {
    std::lock_guard guard(lock_);
    return !undo_.empty();
}

bool DataLooperEditSession::canRedo() const {
    std::lock_guard guard(lock_);
    return !redo_.empty();
}

bool DataLooperEditSession::undo() {
    if (!editable()) return false;
    trackediting::Edit step;
    {
        std::lock_guard guard(lock_);
        if (undo_.empty()) return false;
        step = undo_.back();
        undo_.pop_back();
    }
    if (apply(step, redo_, false)) return true;
    std::lock_guard guard(lock_);
    undo_.push_back(step);
    return false;
}

bool DataLooperEditSession::redo() {
    if (!editable()) return false;
    trackediting::Edit step;
    {
        std::lock_guard guard(lock_);
        if (redo_.empty()) return false;
        step = redo_.back();
        redo_.pop_back();
    }
    if (apply(step, undo_, false)) return true;
    std::lock_guard guard(lock_);
    redo_.push_back(step);
    return false;
}

void DataLooperEditSession::recordingEnded() {
    std::lock_guard guard(lock_);
    if (!track_) return;
    undo_.push_back({track_->valuesBeforeRecording(), {}});
    redo_.clear();
    edit_ = {track_->values(), {}};
}

bool DataLooperEditSession::addWarpPoint(double t) {
    trackediting::Edit e = current();
    if (e.values.empty() || !std::isfinite(t)) return false;
    e.warps.push_back({std::clamp(t, 0.0, trackediting::roundedLength(e.values)), 0});
    return complete(e);
}

bool DataLooperEditSession::moveWarpPoint(double from, double to) {
    trackediting::Edit e = current();
    for (auto& w : e.warps)
        if (w.time == from) {
            w.time = to;
            return complete(e);
        }
    return false;
}

bool DataLooperEditSession::removeWarpPoint(double t) {
    trackediting::Edit e = current();
    for (auto it = e.warps.begin(); it != e.warps.end(); ++it)
        if (it->time == t) {
            e.warps.erase(it);
            return complete(e);
        }
    return false;
}
