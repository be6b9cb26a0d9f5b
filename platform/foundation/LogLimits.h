#pragma once
// Bounds on what KXLog writes: the length of a line, the lines of one source (a remote peer)
// and the bytes the log file may still take.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace logging {
// A line longer than this is cut (with a note of its length) before it is written.
inline constexpr size_t kMaxLineBytes = 4096;
// Text from outside (a peer's string, a remote JSON's dump) as a log line quotes it: at most
// max bytes, the rest noted by its length.
std::string capped(std::string_view text, size_t max = 256);
// A file name or other outside text kept to one line: control characters, quotes and
// backslashes written as escapes ("\n", "\x01").
std::string escaped(std::string_view text);
// The same in double quotes, as a log line shows a file's name.
std::string quoted(std::string_view text);

// Bounds the lines one source (a remote server, say) logs: at most `lines` per period; the
// rest are counted and the count logged with the next line let through.
class LineBudget {
public:
    LineBudget(std::string source, int lines, std::chrono::milliseconds period);
    // Whether a line may go now; a line about what was left out may come first.
    bool take(std::string* leftOutNote);

private:
    const std::string source_;
    const int lines_;
    const std::chrono::milliseconds period_;
    std::mutex lock_;
    std::chrono::steady_clock::time_point windowStart_{};
    int used_ = 0;
    long leftOut_ = 0;
};
// While it lives, the lines this thread logs count against the budget.
class BudgetScope {
public:
    explicit BudgetScope(LineBudget& budget);
    ~BudgetScope();
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

private:
    LineBudget* previous_;
};

// A line that outside input can repeat at will (a refused value, say), counted per key (the
// node and the sender): at most one line a second for each key and kLinesPerSecond for all
// keys together; a line let through tells how many like it were left out since. Cap any
// outside text the line quotes first (capped above).
class RepeatedLines {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr int kLinesPerSecond = 8;
    // Keys kept at once; past it keys idle for a second are let go (their counts go to the
    // next line of any key), and while none is, new keys are only counted (the same way).
    static constexpr size_t kMaxKeys = 256;

    RepeatedLines() = default;
    RepeatedLines(const RepeatedLines&) = delete;
    RepeatedLines& operator=(const RepeatedLines&) = delete;
    void log(std::string_view key, std::string_view line);
    // Tests: the clock every RepeatedLines reads (nullptr: the steady clock).
    static void setClock(Clock clock);

private:
    struct Count {
        std::chrono::steady_clock::time_point seen{}, logged{};
        bool everLogged = false;
        long leftOut = 0;
    };
    // nullptr while the table is full of keys seen in the last second.
    Count* countForLocked(std::string_view key, std::chrono::steady_clock::time_point now);

    std::mutex lock_;
    std::unordered_map<std::string, Count> counts_;
    long leftOutElsewhere_ = 0;  // of keys let go or not kept, said with the next line
    std::chrono::steady_clock::time_point windowStart_{};
    int used_ = 0;
};

// The bytes stderr may still take from KXLog (the logger sets it so the log folder stays
// within its size); past it one line says so and later lines reach only the sinks.
// SIZE_MAX: unbounded.
void setByteBudget(size_t bytes);

}  // namespace logging
