/*
 * Gives each logger its own file in a folder and finds the file that covers a given moment.
 * initWithFolderName checks its arguments, thins out old logs, opens a new file and then publishes
 * the logger as the shared instance; redirectLogs is a separate step that points stderr at the
 * file. Start times live in the file names: scan parses them back, and deletion, the sorted list
 * and both date lookups build on its result. deleteOldest must run before redirectLogs, which
 * derives its byte budget from what was kept.
 */
#include "platform/basics/KXLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/foundation/Paths.h"

namespace fs = std::filesystem;

namespace {
std::mutex globalLock;
Ref<KXLogger> globalInstance;

constexpr const char* kSuffix = ".log";

KXLogger::TimePoint fromDate(const Value::Date& date) {
    // Seconds become whole microseconds, 1.5 giving 1500000; any finer fraction is cut off.
    auto micros = static_cast<int64_t>(date.unixTime() * 1e6);
    return KXLogger::TimePoint(std::chrono::microseconds(micros));
}

KXLogger::TimePoint fromTimespec(const timespec& ts) {
    return KXLogger::TimePoint(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

// "YYYY-MM-DD_HH-MM-SS.mmm.log" or "YYYY-MM-DD_HH-MM-SS.mmm_N.log", UTC.
bool parseLogName(const std::string& name, KXLogger::TimePoint& start, int& sequence) {
    int y, mo, d, h, mi, s, ms, n = 0;
    char tail[16] = {0};
    if (std::sscanf(name.c_str(), "%4d-%2d-%2d_%2d-%2d-%2d.%3d%15s", &y, &mo, &d, &h, &mi, &s, &ms, tail) != 8)
        return false;
    std::string rest = tail;
    if (rest != kSuffix) {
        // Rebuilding the tail from the number refuses other spellings: "_12.log" passes with 12,
        // while "_012.log" and "_0.log" do not.
        if (std::sscanf(tail, "_%d", &n) != 1 || n < 1 || rest != "_" + std::to_string(n) + kSuffix) return false;
    }
    tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // timegm reads the fields as UTC and carries an excess over instead of failing: 30 February
    // becomes a day in March, which the comparison of names then catches.
    time_t secs = timegm(&t);
    start = KXLogger::TimePoint(std::chrono::seconds(secs) + std::chrono::milliseconds(ms));
    sequence = n;
    // Only names exactly as the logger writes them (this also rejects impossible dates).
    std::string canonical = KXLogger::logFileNameForStartTime(start);
    if (n > 0) canonical.insert(canonical.size() - std::strlen(kSuffix), "_" + std::to_string(n));
    return canonical == name;
}

// The name is appended to the state folder's path, so a slash or ".." could lead out of it, and a
// zero byte would cut the path short in system calls.
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
}  // namespace

std::string KXLogger::logFileNameForStartTime(TimePoint start) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count();
    time_t secs = static_cast<time_t>(ms / 1000);
    int millis = static_cast<int>(ms % 1000);
    // Division rounds toward zero, so times before 1970 leave a negative remainder. For -1 ms, 0 s
    // and -1 ms become -1 s and 999 ms.
    if (millis < 0) {
        millis += 1000;
        secs -= 1;
    }
    tm t{};
    gmtime_r(&secs, &t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d_%02d-%02d-%02d.%03d%s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, millis, kSuffix);
    return buf;
}

KXLogger::KXLogger(std::string folder, int maxNumLogs, size_t maxFolderBytes)
    : folder_(std::move(folder)), maxNumLogs_(maxNumLogs), maxFolderBytes_(maxFolderBytes) {}

KXLogger::~KXLogger() {
    // After redirectLogs, stderr has its own descriptor for the file, so logging goes on when this
    // one is closed.
    if (fd_ >= 0) ::close(fd_);
}

Ref<KXLogger> KXLogger::initWithFolderName(const std::string& folderName, int maxNumLogs, size_t maxFolderBytes) {
    if (!plainName(folderName)) {
        KXLog("\t\terr: log folder name \"%s\" is not a plain name in %s", folderName.c_str(), __func__);
        return nullptr;
    }
    if (maxNumLogs < 1) {
        KXLog("\t\terr: maxNumLogs %d is below 1 in %s", maxNumLogs, __func__);
        return nullptr;
    }
    std::string folder = paths::stateFolder() + "/" + folderName;
    if (!paths::ensureFolder(folder)) {
        KXLog("\t\terr: couldn't create log folder %s in %s", folder.c_str(), __func__);
        return nullptr;
    }
    auto logger = makeObject<KXLogger>(folder, maxNumLogs, maxFolderBytes);
    logger->deleteOldest();
    // On failure the earlier shared logger stays in place, since the new one is published only
    // once its file is open.
    if (!logger->open()) return nullptr;
    std::lock_guard guard(globalLock);
    globalInstance = logger;
    return logger;
}

Ref<KXLogger> KXLogger::globalLogger() {
    std::lock_guard guard(globalLock);
    return globalInstance;
}

bool KXLogger::open() {
    std::string base = logFileNameForStartTime(std::chrono::system_clock::now());
    std::string stem = base.substr(0, base.size() - std::strlen(kSuffix));
    for (int n = 0; n < 1000; ++n) {
        std::string name = n == 0 ? base : stem + "_" + std::to_string(n) + kSuffix;
        std::string path = folder_ + "/" + name;
        // O_EXCL makes the name check and the creation one step, so two processes starting in the
        // same millisecond can't share a file: the second gets EEXIST and tries "_1".
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            fd_ = fd;
            currentPath_ = path;
            return true;
        }
        if (errno != EEXIST) {
            KXLog("\t\terr: couldn't create log file %s (%s)", path.c_str(), std::strerror(errno));
            return false;
        }
    }
    KXLog("\t\terr: couldn't find a free log file name in %s", folder_.c_str());
    return false;
}

std::vector<KXLogger::LogFile> KXLogger::scan() const {
    std::vector<LogFile> logs;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        LogFile log;
        std::string name = it->path().filename().string();
        if (!parseLogName(name, log.start, log.sequence)) continue;
        struct stat st {};
        // lstat doesn't follow links, so a symbolic link with a log's name is skipped along with
        // folders.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        log.path = it->path().string();
        // The current file is still being written, so its end counts as open: it covers every date
        // from its start on.
        log.lastWrite = log.path == currentPath_ ? TimePoint::max() : fromTimespec(st.st_mtim);
        log.bytes = size_t(st.st_size);
        logs.push_back(std::move(log));
    }
    std::sort(logs.begin(), logs.end(), [](const LogFile& a, const LogFile& b) {
        return a.start != b.start ? a.start < b.start : a.sequence < b.sequence;
    });
    return logs;
}

// With maxNumLogs 5 and seven logs, keep is 4, and indexes 0 to 2 satisfy i + 4 < 7: the three
// oldest go, which leaves four and the new file. Adding keep to i, rather than subtracting it from
// the size, avoids wrapping below zero when there are few logs. The byte bound can delete further,
// even down to none.
void KXLogger::deleteOldest() {
    auto logs = scan();
    // Room for the file about to be opened.
    size_t keep = static_cast<size_t>(maxNumLogs_ - 1);
    size_t bytes = 0;
    for (const auto& log : logs) bytes += log.bytes;
    // The older logs keep at most half the folder's bound; the rest is the new file's.
    for (size_t i = 0; i < logs.size() && (i + keep < logs.size() || bytes > maxFolderBytes_ / 2); ++i) {
        if (::unlink(logs[i].path.c_str()) != 0) {
            KXLog("\t\terr: couldn't delete old log %s (%s)", logs[i].path.c_str(), std::strerror(errno));
            // The file's bytes stay counted, so younger logs may go instead to meet the byte
            // bound.
            continue;
        }
        bytes -= logs[i].bytes;
    }
    keptBytes_ = bytes;
}

bool KXLogger::redirectLogs() {
    if (fd_ < 0) return false;
    // Sends text still buffered to the old destination before the descriptor changes.
    std::fflush(stderr);
    // Replaces descriptor 2 itself, so what libraries write to stderr lands in the file as well.
    if (::dup2(fd_, STDERR_FILENO) < 0) {
        KXLog("\t\terr: couldn't redirect logs to %s (%s)", currentPath_.c_str(), std::strerror(errno));
        return false;
    }
    // The kept bytes can exceed the bound when deletions failed, and the unsigned subtraction
    // would then wrap to a huge budget. With a bound of 100 and 40 kept, 60 remain.
    logging::setByteBudget(maxFolderBytes_ > keptBytes_ ? maxFolderBytes_ - keptBytes_ : 0);
    return true;
}

std::vector<std::string> KXLogger::sortedLogURLs() const {
    std::vector<std::string> paths;
    for (auto& log : scan()) paths.push_back(log.path);
    return paths;
}

std::optional<std::string> KXLogger::pathForLogEncompassingDate(TimePoint date) const {
    auto logs = scan();
    // Walks from the newest start, so where the spans of two logs overlap the later one wins.
    for (auto it = logs.rbegin(); it != logs.rend(); ++it)
        if (it->start <= date && date <= it->lastWrite) return it->path;
    return std::nullopt;
}

std::optional<std::string> KXLogger::pathForLogRightBeforeDate(TimePoint date) const {
    auto logs = scan();
    std::optional<LogFile> best;
    // Logs come in order of start, so >= lets the later one win when two were last written at the
    // same time.
    for (auto& log : logs)
        if (log.lastWrite <= date && (!best || log.lastWrite >= best->lastWrite)) best = log;
    if (!best) return std::nullopt;
    return best->path;
}

std::optional<std::string> KXLogger::pathForLogEncompassingDate(const Value::Date& date) const {
    return pathForLogEncompassingDate(fromDate(date));
}

std::optional<std::string> KXLogger::pathForLogRightBeforeDate(const Value::Date& date) const {
    return pathForLogRightBeforeDate(fromDate(date));
}
