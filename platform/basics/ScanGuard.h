#pragma once
// Keeps a file that crashed a scan from crashing every launch after it. While a scan of the
// user's folders reads a file, a marker in the state folder ("reading/<pid>.<n>") names it; a
// run that dies while reading leaves its marker behind. The first use in a later run turns
// each marker of a process no longer running into an entry of the skip list
// ("SkippedFiles.plist": path, size and modification time), logs it and shows an alert after
// the launch naming the files. A scan leaves a listed file out while it has not changed; a
// changed file is read again (and leaves the list).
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
    std::string marker_;  // empty: none was written
};

// Whether a scan leaves the file out: listed and unchanged since (logged once a run per file).
bool skips(const std::string& path);
// The listed files, in the order they were added.
std::vector<std::string> skippedPaths();

// Reads the markers and the list again, as the next launch does (for tests).
void relaunch();
}  // namespace scanguard
