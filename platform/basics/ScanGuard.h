#pragma once
// Keeps a file that crashed a scan from crashing every launch after it. While a scan of the
// user's folders reads a file (or loads a library), a marker in the state folder
// ("reading/<pid>.<n>") names it; when the process crashes on the thread that reads it, the
// crash handler marks it as the culprit ("<pid>.<n>.crashed") through crashedHere, which whoever
// installs the handler hands it (platform/crash sits above this floor). The first use in a later run
// turns each culprit marker of a process no longer running into an entry of the skip list
// ("SkippedFiles.plist": path, size and modification time), logs it and shows an alert after
// the launch naming the files; the other markers such a process left (it was killed, or crashed
// elsewhere while it read them) are dropped. A scan leaves a listed file out while it has not
// changed; a changed file is read again (and leaves the list).
//
// A quit stops the scans: stop() makes stopped() true, and a scan asks before each file.
//
// All of it is safe on any thread; markers are written without syncing, since they only have to
// outlive the process, not the machine.

#include <cstddef>
#include <string>
#include <vector>

namespace scanguard {
// Entries the skip list keeps; the oldest leave first.
inline constexpr size_t kMaxSkipped = 64;

// While it lives, a marker names the file as being read.
class Reading {
public:
    explicit Reading(const std::string& path);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

private:
    friend void crashedHere();
    std::string marker_;              // empty: none was written
    std::string culprit_;             // the marker's name once its reader crashed
    const Reading* outer_ = nullptr;  // the one this thread read before (innermost first)
};

// The crash handler's hand-off (signal context, on the crashing thread): the file this thread
// reads is the culprit.
void crashedHere();

// Whether a scan leaves the file out: listed and unchanged since (logged once a run per file).
bool skips(const std::string& path);
// The listed files, in the order they were added.
std::vector<std::string> skippedPaths();

// Stops every scan at its next file, for the rest of the run (the quit).
void stop();
bool stopped();

// Reads the markers and the list again, as the next launch does, and lets scans run (for tests).
void relaunch();
}  // namespace scanguard
