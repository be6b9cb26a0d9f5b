/*
 * Turns a message into a stamped stderr line and hands its unstamped text to the sinks. KXLog
 * formats through KXLogV into KXLogString, which applies the thread's line budget and the length
 * limit; writeLine then spends the byte budget and calls the sinks. LineBudget and RepeatedLines
 * hold lines back by windows of time, and Capture is a sink that stores what it receives. The
 * sinks and the byte budget are shared by all threads, while the current line budget is a pointer
 * of each thread's own.
 */
#include "platform/foundation/Log.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/LogLimits.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <sys/time.h>
#include <unistd.h>

namespace {
std::mutex& sinkLock() {
    // Never freed, so logging and removing sinks still work during exit.
    static std::mutex* m = new std::mutex;
    return *m;
}
std::map<int, logging::Sink>& sinks() {
    static auto* s = new std::map<int, logging::Sink>;
    return *s;
}
// Guarded by sinkLock. It only counts up, so removing the same id twice does not hit a later sink.
int nextSinkId = 1;
// Set by BudgetScope; while it is null the thread's lines are not counted.
thread_local logging::LineBudget* currentBudget = nullptr;
std::atomic<size_t> byteBudget{SIZE_MAX};
std::atomic<bool> budgetSpent{false};

void writeLine(std::string_view line);
}  // namespace

void KXLogString(std::string_view line) {
    if (auto* budget = currentBudget) {
        std::string note;
        if (!budget->take(&note)) return;
        // Goes straight to writeLine, since through KXLogString the note would use up a line of
        // the same budget.
        if (!note.empty()) writeLine(note);
    }
    if (line.size() > logging::kMaxLineBytes) {
        // A line of 5000 bytes keeps its first 4096 and ends in " ... (5000 bytes)", so the result
        // is slightly longer than the limit.
        std::string cut(line.substr(0, logging::kMaxLineBytes));
        cut += " ... (" + std::to_string(line.size()) + " bytes)";
        writeLine(cut);
        return;
    }
    writeLine(line);
}

namespace {
void writeLine(std::string_view line) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    localtime_r(&tv.tv_sec, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // Stamp, process and line feed: within 64 bytes.
    const size_t bytes = line.size() + 64;
    size_t left = byteBudget.load();
    // Reserves the bytes before printing. A failed exchange reloads left and the tests run again;
    // after a successful one left still holds the old amount, so the check below passes. With 1000
    // left, a line of 100 takes 164 and leaves 836.
    while (left != SIZE_MAX && left >= bytes && !byteBudget.compare_exchange_weak(left, left - bytes)) {}
    if (left == SIZE_MAX || left >= bytes) {
        std::fprintf(stderr, "%s.%03ld JEXO5[%d] %.*s\n", stamp, static_cast<long>(tv.tv_usec / 1000),
                     static_cast<int>(getpid()), static_cast<int>(line.size()), line.data());
    } else if (!budgetSpent.exchange(true)) {
        // The exchange lets one thread print this, once until setByteBudget clears the flag.
        std::fprintf(stderr, "%s.%03ld JEXO5[%d] the log is full, later lines are left out\n", stamp,
                     static_cast<long>(tv.tv_usec / 1000), static_cast<int>(getpid()));
    }
    // The sinks run from a copy, outside the lock, so one may add or remove sinks without a
    // deadlock. A sink removed meanwhile can still receive this line.
    std::vector<logging::Sink> copy;
    {
        std::lock_guard guard(sinkLock());
        for (auto& [id, sink] : sinks()) copy.push_back(sink);
    }
    std::string text(line);
    for (auto& sink : copy) sink(text);
}
}  // namespace

void KXLogV(const char* format, va_list args) {
    // Measuring uses up a va_list, so it works on a copy and args stays whole for the second pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) return;
    // One byte extra for the null that vsnprintf writes, dropped again by the resize.
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(buf.data(), buf.size(), format, args);
    buf.resize(static_cast<size_t>(n));
    KXLogString(buf);
}

void KXLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    KXLogV(format, args);
    va_end(args);
}

namespace logging {
std::string capped(std::string_view text, size_t max) {
    if (text.size() <= max) return std::string(text);
    return std::string(text.substr(0, max)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not taken for control
        // characters and pass unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            // High half first: 0x1b gives digits 1 and 11, written "\x1b".
            out += digits[u >> 4];
            out += digits[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string quoted(std::string_view text) { return "\"" + escaped(text) + "\""; }

LineBudget::LineBudget(std::string source, int lines, std::chrono::milliseconds period)
    : source_(std::move(source)), lines_(lines), period_(period) {}

bool LineBudget::take(std::string* leftOutNote) {
    std::lock_guard lk(lock_);
    const auto now = std::chrono::steady_clock::now();
    // A window starts with the first call after the last one ran out; it does not slide, so a
    // burst across the boundary can let through up to twice lines_.
    if (now - windowStart_ >= period_) {
        windowStart_ = now;
        used_ = 0;
    }
    if (used_ >= lines_) {
        ++leftOut_;
        return false;
    }
    ++used_;
    if (leftOut_ > 0 && leftOutNote)
        *leftOutNote = "(" + std::to_string(std::exchange(leftOut_, 0)) + " lines from " + source_ + " left out)";
    return true;
}

namespace {
LockedValue<RepeatedLines::Clock>& repeatedLinesClock() {
    static auto* clock = new LockedValue<RepeatedLines::Clock>;
    return *clock;
}
}  // namespace

void RepeatedLines::setClock(Clock clock) { repeatedLinesClock().set(std::move(clock)); }

// Call with lock_ held and use the pointer only until it is released, since a later call may erase
// the entry.
RepeatedLines::Count* RepeatedLines::countForLocked(std::string_view key, std::chrono::steady_clock::time_point now) {
    if (auto it = counts_.find(std::string(key)); it != counts_.end()) return &it->second;
    if (counts_.size() >= kMaxKeys)
        std::erase_if(counts_, [&](const auto& entry) {
            // An entry whose seen lies ahead of now, after the clock was set back, is let go too.
            if (now >= entry.second.seen && now - entry.second.seen < std::chrono::seconds(1)) return false;
            leftOutElsewhere_ += entry.second.leftOut;
            return true;
        });
    if (counts_.size() >= kMaxKeys) return nullptr;
    return &counts_[std::string(key)];
}

void RepeatedLines::log(std::string_view key, std::string_view line) {
    const Clock clock = repeatedLinesClock().get();
    const auto now = clock ? clock() : std::chrono::steady_clock::now();
    std::string text;
    {
        std::lock_guard lk(lock_);
        Count* count = countForLocked(key, now);
        if (!count) {
            ++leftOutElsewhere_;
            return;
        }
        // Updated even for a line then left out, so a key that keeps repeating is not swept as
        // idle.
        count->seen = now;
        // A second on from `since` (or a clock set back, as a test's may be).
        const auto secondOn = [&](std::chrono::steady_clock::time_point since) {
            return now < since || now - since >= std::chrono::seconds(1);
        };
        if (secondOn(windowStart_)) {
            windowStart_ = now;
            used_ = 0;
        }
        // Whichever limit applies, the line is counted on its own key: of ten new keys within one
        // window, eight are logged and two start with leftOut at 1.
        if ((count->everLogged && !secondOn(count->logged)) || used_ >= kLinesPerSecond) {
            ++count->leftOut;
            return;
        }
        ++used_;
        count->everLogged = true;
        count->logged = now;
        text = line;
        if (const long n = std::exchange(count->leftOut, 0))
            text += " (" + std::to_string(n) + " more like it left out)";
        if (const long n = std::exchange(leftOutElsewhere_, 0))
            text += " (" + std::to_string(n) + " more from other sources left out)";
    }
    // Outside lock_, because the sinks run within this call and one may log through this object
    // again.
    KXLogString(text);
}

// Scopes nest: an inner budget replaces the outer one until its scope ends. The budget must
// outlive the scope, which must end on the thread that made it.
BudgetScope::BudgetScope(LineBudget& budget) : previous_(currentBudget) { currentBudget = &budget; }
BudgetScope::~BudgetScope() { currentBudget = previous_; }

void setByteBudget(size_t bytes) {
    byteBudget = bytes;
    budgetSpent = false;
}

int addSink(Sink sink) {
    std::lock_guard guard(sinkLock());
    int id = nextSinkId++;
    sinks()[id] = std::move(sink);
    return id;
}

void removeSink(int id) {
    std::lock_guard guard(sinkLock());
    sinks().erase(id);
}

struct Capture::State {
    mutable std::mutex lock;
    std::vector<std::string> lines;
};

Capture::Capture() : state_(std::make_shared<State>()) {
    // The sink shares the state rather than holding this, because writeLine may still call its
    // copy after the destructor has removed the sink.
    auto state = state_;
    id_ = addSink([state](const std::string& line) {
        std::lock_guard guard(state->lock);
        state->lines.push_back(line);
    });
}

Capture::~Capture() { removeSink(id_); }

std::vector<std::string> Capture::lines() const {
    std::lock_guard guard(state_->lock);
    return state_->lines;
}

bool Capture::contains(std::string_view fragment) const { return count(fragment) > 0; }

size_t Capture::count(std::string_view fragment) const {
    std::lock_guard guard(state_->lock);
    size_t n = 0;
    for (const auto& l : state_->lines)
        if (l.find(fragment) != std::string::npos) ++n;
    return n;
}
}  // namespace logging
