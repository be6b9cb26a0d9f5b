#pragma once
// The edits of the track editor on value lists: splitting a list at a time without changing
// its curve, warping the material between two warp points, moving or copying a section,
// lengthening or trimming the loop, and the copy and paste of blocks of 16-byte records through
// the internal pasteboard "copypasta" (key "DataLooperTrack"), which the application keeps
// across restarts. Every function works on copies and answers new lists; all lists are sorted
// by time.
//
// DataLooperEditSession holds one editor's working copy of a track, its warp points and its
// undo and redo steps ("track edit"); a completed edit hands the values to the track, which
// refuses them while it records.

#include <mutex>
#include <optional>
#include <vector>

#include "app/plugins/looper/DataLooperTrack.h"

namespace trackediting {
inline constexpr const char* kPasteboardName = "copypasta";
inline constexpr const char* kPasteboardKey = "DataLooperTrack";

// The last time rounded half away from zero; 0 for an empty list.
double roundedLength(const DataLooperTrackValues& values);
// Makes sure the list has a value at t without changing its curve.
void insertValueAtTime(DataLooperTrackValues& values, double t);
// A value at the next whole measure after a last value that is not on one.
void wholeMeasureEnding(DataLooperTrackValues& values);

// The warp point at W moved to W2 between its neighbours P and N (P <= W2 <= N).
DataLooperTrackValues warp(const DataLooperTrackValues& values, double P, double W, double W2, double N);

// A warp point dragged to t snaps to the turning point of the curve nearest the middle of the
// window [t - window, t + window] (clipped to 0 and the rounded length), when the window holds
// at least five values; otherwise t stays.
double snappedTime(const DataLooperTrackValues& values, double t, double window);

struct Edit {
    DataLooperTrackValues values;
    DataLooperTrackValues warps;
};
// The section [start, end] (two warp points) moved by delta, clamped to stay inside 0 and the
// rounded length; the material it passes over trades places with it. With copy the section
// stays and its copy overwrites the destination.
Edit moveSection(const Edit& in, double start, double end, double delta, bool copy);
// The loop lengthened or shortened to len measures (at least 1) at its start or its end.
Edit changeLength(const Edit& in, double len, bool atStart);

// Copy and paste. A block read back drops bad records and is sorted; under 16 bytes it is none.
std::vector<uint8_t> blockOfSection(const DataLooperTrackValues& values, double start, double end);
void storeBlock(const std::vector<uint8_t>& block);
std::optional<DataLooperTrackValues> storedBlock();
std::optional<Edit> pasteByInserting(const Edit& in, const DataLooperTrackValues& block);
std::optional<Edit> pasteByReplacingSection(const Edit& in, const DataLooperTrackValues& block, double S, double E);
std::optional<Edit> pasteByReplacingTrack(const DataLooperTrackValues& block);
}  // namespace trackediting

class DataLooperEditSession : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<DataLooperEditSession> make() { return makeObject<DataLooperEditSession>(); }
    // The one session of a track, shared by its editor and its preview (made on first use).
    static Ref<DataLooperEditSession> forTrack(const Ref<DataLooperTrack>& track);

    // Shows a track (or none): a fresh copy, no warp points, no undo steps.
    void setTrack(const Ref<DataLooperTrack>& track);
    Ref<DataLooperTrack> track() const;
    // Takes the track's values afresh (the warp points go, the undo steps stay).
    void reload();
    trackediting::Edit current() const;
    // The working copy follows the track while it records (the edit steps are refused then).
    void refreshWhileRecording();
    bool editable() const;

    // Completes an edit: one undo step, the values to the track, the warp points kept inside
    // 0 and the rounded length. Refused (false) while the track records or is locked.
    bool complete(trackediting::Edit edit);
    bool canUndo() const;
    bool canRedo() const;
    bool undo();
    bool redo();
    // The end of a recording as one undoable edit from the values before it.
    void recordingEnded();

    // The gestures' building blocks.
    bool addWarpPoint(double t);
    bool moveWarpPoint(double from, double to);
    bool removeWarpPoint(double t);

protected:
    DataLooperEditSession() = default;

private:
    bool apply(const trackediting::Edit& edit, std::vector<trackediting::Edit>& opposite, bool clearRedo);

    mutable std::mutex lock_;
    Ref<DataLooperTrack> track_;
    trackediting::Edit edit_;
    std::vector<trackediting::Edit> undo_, redo_;
};
