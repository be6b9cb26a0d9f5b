#pragma once
// Bounds on what KXLog writes: the length of a line, the lines of one source (a remote peer)
// and the bytes the log file may still take.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace logging {
// A line longer than this is cut (with a note of its length) before it is written.
inline constexpr size_t kMaxLineBytes = 4096;
// Text from outside (a peer's string, a remote JSON's dump) as a log line quotes it: at most
// max bytes, the rest noted by its length.
std::string capped(std::string_view text, size_t max = 256);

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

// The bytes stderr may still take from KXLog (the logger sets it so the log folder stays
// within its size); past it one line says so and later lines reach only the sinks.
// SIZE_MAX: unbounded.
void setByteBudget(size_t bytes);

}  // namespace logging
