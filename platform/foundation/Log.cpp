#include "platform/foundation/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include <sys/time.h>
#include <unistd.h>

namespace {
std::mutex& sinkLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::map<int, logging::Sink>& sinks() {
    static auto* s = new std::map<int, logging::Sink>;
    return *s;
}
int nextSinkId = 1;
}  // namespace

void KXLogString(std::string_view line) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    localtime_r(&tv.tv_sec, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(stderr, "%s.%03ld JEXO5[%d] %.*s\n", stamp, static_cast<long>(tv.tv_usec / 1000),
                 static_cast<int>(getpid()), static_cast<int>(line.size()), line.data());
    std::vector<logging::Sink> copy;
    {
        std::lock_guard guard(sinkLock());
        for (auto& [id, sink] : sinks()) copy.push_back(sink);
    }
    std::string text(line);
    for (auto& sink : copy) sink(text);
}

void KXLogV(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) return;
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
