/*
 * Keeps files that crashed the program while being read from being read again until they change. A
 * Reading writes a marker file with the path, size and modification time before the read and
 * removes it afterwards; crashedHere() renames the crashing thread's marker. The first use of the
 * list in a later run turns renamed markers into entries of a saved list, which skips() checks
 * against the file's present size and time. The list is shared under State::lock, while the chain
 * of open Readings belongs to each thread.
 */
#include "platform/basics/ScanGuard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RegularFile.h"

namespace scanguard {
namespace {
namespace fs = std::filesystem;

// Upper bound for reading one marker, 64 << 10 = 65536 bytes, covering both the number line and
// the path.
constexpr size_t kMaxMarkerBytes = 64 << 10;
// Paths an alert names one by one; the rest are counted.
constexpr size_t kAlertedPaths = 8;

struct Entry {
    std::string path;
    int64_t size = 0;
    int64_t modified = 0;  // nanoseconds since the epoch
};

struct State {
    // Guards the other fields; the disk work of loading and saving the list also runs under it.
    std::mutex lock;
    bool loaded = false;
    std::vector<Entry> list;
    std::set<std::string> logged;  // skips logged in this run
};

State& state() {
    static State* s = new State;  // lives past every static destructor, for a scan still running at exit
    return *s;
}

// Tells this process's markers apart across threads and nested reads: process 4321 writes
// "4321.0", then "4321.1".
std::atomic<uint64_t> nextMarker{0};
std::atomic<bool> stopping{false};
// A scan still running while the process exits ends at its next file.
[[maybe_unused]] const int stopsAtExit = std::atexit([] { stopping.store(true); });
constexpr const char* kCulpritSuffix = ".crashed";

// The innermost file this thread reads; the crash handler reads it in signal context.
thread_local const Reading* tReading [[gnu::tls_model("initial-exec")]] = nullptr;

std::string markerFolder() { return paths::stateFolder() + "/reading"; }
std::string listPath() { return paths::stateFolder() + "/SkippedFiles.plist"; }

// Follows symbolic links, so size and time are the target's. A time of 2 s and 5 ns becomes
// 2000000005; nullopt means stat() failed.
std::optional<Entry> entryOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Entry{path, int64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// A marker's text: "<size> <modified>\n<path>" (the path may hold any byte).
std::string markerText(const Entry& e) {
    return std::to_string(e.size) + " " + std::to_string(e.modified) + "\n" + e.path;
}

// Splits at the first newline, so later ones stay in the path. "120 2000000005\n/a/b" gives size
// 120, that time and "/a/b"; a missing path, or anything after the second number, gives nullopt.
std::optional<Entry> parseMarker(const std::string& text) {
    const size_t newline = text.find('\n');
    if (newline == std::string::npos || newline + 1 >= text.size()) return std::nullopt;
    const std::string head = text.substr(0, newline);
    char* end = nullptr;
    Entry e;
    e.size = std::strtoll(head.c_str(), &end, 10);
    if (end == head.c_str() || *end != ' ') return std::nullopt;
    const char* second = end + 1;
    e.modified = std::strtoll(second, &end, 10);
    if (end == second || *end != '\0') return std::nullopt;
    e.path = text.substr(newline + 1);
    return e;
}

// Whether the marker's process still runs (another instance reading now); this process's own
// markers, as found when it starts, are a dead one's whose number it was given again.
bool runs(const std::string& markerName) {
    // "4321.7" and "4321.7.crashed" both yield 4321; a name without a positive number before a dot
    // counts as not running.
    char* end = nullptr;
    const long pid = std::strtol(markerName.c_str(), &end, 10);
    if (end == markerName.c_str() || *end != '.' || pid <= 0) return false;
    if (pid_t(pid) == ::getpid()) return false;
    // Signal 0 delivers nothing and just tests for the process; EPERM means it exists but may not
    // be signalled by this one.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// An unreadable file or a root that is no array gives an empty list, and a malformed entry is
// passed over without losing the rest.
std::vector<Entry> readList() {
    std::vector<Entry> list;
    std::string error;
    const std::optional<Value> root = plist::readFile(listPath(), &error);
    if (!root || !root->isArray()) return list;
    for (const Value& v : root->asArray()) {
        if (!v["path"].isString() || !v["size"].isNumber() || !v["modified"].isNumber()) continue;
        list.push_back(Entry{v["path"].asString(), v["size"].toInt(), v["modified"].toInt()});
    }
    return list;
}

// Rewrites the whole file. A failed write is logged, and the list in memory stays in force for
// this run.
void writeList(const std::vector<Entry>& list) {
    Value root = Value::array();
    for (const Entry& e : list)
        root.push_back(Value::dictionary({{"path", e.path}, {"size", e.size}, {"modified", e.modified}}));
    paths::ensureFolder(paths::stateFolder());
    std::string error;
    if (!plist::writeFile(listPath(), root, plist::Format::XML, &error))
        KXLog("\t\terr: couldn't write the list of skipped files: %s", error.c_str());
}

void alertAfterLaunch(const std::vector<std::string>& added) {
    std::string message =
        "JEXO5 quit unexpectedly while it read these files at its last launch. They are left out until "
        "they change:\r";
    for (size_t i = 0; i < added.size() && i < kAlertedPaths; ++i) message += "\r" + added[i];
    // With 10 added paths, 8 are named and the last line reads "(and 2 more)".
    if (added.size() > kAlertedPaths) message += "\r(and " + std::to_string(added.size() - kAlertedPaths) + " more)";
    dispatch::async(dispatch::main(), [message] {
        alertpanel::whenShown([message] { KXRunAlertPanel("Files Left Out", message, "OK"); });
    });
}

// Turns the markers that crashed runs left into list entries; the paths added.
std::vector<std::string> loadLocked(State& s) {
    if (s.loaded) return {};
    // Set before the work, so a failed load is not retried and threads that come in while
    // ensureLoaded() has let go of the lock do not load again.
    s.loaded = true;
    s.list = readList();
    std::vector<std::string> added;
    std::error_code error;
    // A missing marker folder sets error and ends the loop before its first pass, leaving just the
    // saved list.
    for (fs::directory_iterator it(markerFolder(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (runs(name)) continue;
        // A marker whose reader did not crash: the run was killed, or crashed on another thread.
        const bool culprit = name.ends_with(kCulpritSuffix);
        const std::optional<std::string> text =
            culprit ? regularfile::read(it->path().string(), kMaxMarkerBytes) : std::nullopt;
        std::error_code removed;
        // The marker goes whether or not it names a culprit or parses, so it is not examined again
        // at the next launch.
        fs::remove(it->path(), removed);
        const std::optional<Entry> e = text ? parseMarker(*text) : std::nullopt;
        if (!e) continue;
        // Keeps one entry per path, with the latest size and time, and moves it to the end as the
        // newest.
        std::erase_if(s.list, [&](const Entry& listed) { return listed.path == e->path; });
        s.list.push_back(*e);
        added.push_back(e->path);
        KXLog("\t\terr: the last run ended while it read %s: the file is left out until it changes",
              logging::capped(e->path).c_str());
    }
    if (added.empty()) return added;
    // Trims from the front, where the oldest entries are: with kMaxSkipped + 2 entries the first
    // two go.
    if (s.list.size() > kMaxSkipped) s.list.erase(s.list.begin(), s.list.end() - kMaxSkipped);
    writeList(s.list);
    return added;
}

// Loads the list once a run; an alert names what this load added.
void ensureLoaded(State& s, std::unique_lock<std::mutex>& held) {
    std::vector<std::string> added = loadLocked(s);
    if (added.empty()) return;
    held.unlock();
    alertAfterLaunch(added);
    held.lock();
}
}  // namespace

Reading::Reading(const std::string& path) {
    State& s = state();
    {
        std::unique_lock held(s.lock);
        // Must come before this process writes a marker: loading treats markers with its own
        // process number as left by a dead run and deletes them.
        ensureLoaded(s, held);
    }
    const std::optional<Entry> e = entryOf(path);
    // From here on, each early return leaves marker_ empty; the read then goes unguarded and the
    // destructor does nothing.
    if (!e) return;
    const std::string folder = markerFolder();
    const std::string marker = folder + "/" + std::to_string(::getpid()) + "." + std::to_string(nextMarker++);
    int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ENOENT && paths::ensureFolder(folder))
        fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string text = markerText(*e);
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    // A short write counts as a failure too, since a cut-off path would name the wrong file.
    if (!written) {
        ::unlink(marker.c_str());
        return;
    }
    marker_ = marker;
    // Built now so that crashedHere() has both names ready and needs no allocation in signal
    // context.
    culprit_ = marker + kCulpritSuffix;
    outer_ = tReading;
    // Published last, once both names are set. The pointer is to this very object, so Readings
    // must end on the thread that made them, innermost first.
    tReading = this;
}

Reading::~Reading() {
    if (marker_.empty()) return;
    // Unhooked before the marker is deleted, so a crash from here on is put down to the enclosing
    // read, if there is one.
    tReading = outer_;
    ::unlink(marker_.c_str());
}

void crashedHere() {
    // rename() may be called from a signal handler. Just the innermost marker is renamed, "4321.7"
    // to "4321.7.crashed"; those of enclosing reads keep their names and are discarded at the next
    // load.
    if (const Reading* reading = tReading) ::rename(reading->marker_.c_str(), reading->culprit_.c_str());
}

void stop() { stopping.store(true); }

bool stopped() { return stopping.load(); }

bool skips(const std::string& path) {
    State& s = state();
    std::unique_lock held(s.lock);
    ensureLoaded(s, held);
    auto listed = std::find_if(s.list.begin(), s.list.end(), [&](const Entry& e) { return e.path == path; });
    if (listed == s.list.end()) return false;
    const std::optional<Entry> now = entryOf(path);
    // A file that cannot be examined is not skipped, but its entry stays and applies again if the
    // file returns unchanged.
    if (!now) return false;
    // A difference in either value is enough: the same 120 bytes with a new modification time lift
    // the skip, and the shorter list is saved at once.
    if (now->size != listed->size || now->modified != listed->modified) {
        s.list.erase(listed);
        writeList(s.list);
        KXLog("\t\t%s changed since a run ended while reading it: it is read again", logging::capped(path).c_str());
        return false;
    }
    // insert() reports true for a path's first skip alone, so repeated scans in one run log it
    // once.
    if (s.logged.insert(path).second)
        KXLog("\t\terr: %s is left out: a run ended while it read the file, which has not changed since",
              logging::capped(path).c_str());
    return true;
}

std::vector<std::string> skippedPaths() {
    State& s = state();
    std::unique_lock held(s.lock);
    ensureLoaded(s, held);
    std::vector<std::string> paths;
    for (const Entry& e : s.list) paths.push_back(e.path);
    return paths;
}

// Forgets what is in memory but leaves the saved list and the markers on disk, so the next use
// loads them as a new run would. No Reading should be open, as that load deletes this process's
// markers.
void relaunch() {
    State& s = state();
    std::lock_guard held(s.lock);
    s.loaded = false;
    s.list.clear();
    s.logged.clear();
    stopping.store(false);
}
}  // namespace scanguard
