#pragma once
// The console log every class writes its "err:" lines to. Lines go to stderr (which the
// logger may redirect into its current file) and to any installed sinks (tests use a sink
// to check the exact text of a line).

#include <cstdarg>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

void KXLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void KXLogV(const char* format, va_list args);
void KXLogString(std::string_view line);

namespace logging {
using Sink = std::function<void(const std::string& line)>;
int addSink(Sink sink);
void removeSink(int id);

// Collects the lines logged while it lives (for tests).
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::vector<std::string> lines() const;
    bool contains(std::string_view fragment) const;
    size_t count(std::string_view fragment) const;

private:
    struct State;
    std::shared_ptr<State> state_;
    int id_;
};
}  // namespace logging
