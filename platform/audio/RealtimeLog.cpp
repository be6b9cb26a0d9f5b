/*
 * Callers of post() claim a slot in a fixed ring by advancing an atomic counter, fill it and raise
 * its ready flag. drain() takes the slots in claim order under a mutex, does the text formatting
 * there, and hands each slot back by lowering the flag. The writer thread just calls drain()
 * periodically, so direct calls to it can be mixed in.
 */
#include "platform/audio/RealtimeLog.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/Log.h"

namespace rtlog {
namespace {
struct Entry {
    std::atomic<bool> ready{false};
    const char* format = nullptr;
    double v[4] = {0, 0, 0, 0};
};
constexpr size_t kSlots = 512;
std::array<Entry, kSlots> table;
// Both counters only grow; the slot is the count modulo kSlots, so count 513 lands in slot 1.
std::atomic<size_t> head{0};  // next slot to claim
size_t tail = 0;              // next slot to write (drain side, under drainLock)
std::mutex drainLock;
std::atomic<size_t> dropped{0};
thread_local bool realtimeThread = false;

// Formats one line by handing each conversion its number in the type the conversion wants.
std::string formatEntry(const Entry& e) {
    std::string out;
    const char* f = e.format;
    int arg = 0;
    while (*f) {
        if (*f != '%') {
            out += *f++;
            continue;
        }
        const char* start = f++;
        if (*f == '%') {
            out += '%';
            ++f;
            continue;
        }
        while (*f && !std::strchr("diufFeEgGxXs", *f)) ++f;
        // A format that ends inside a conversion loses that unfinished piece.
        if (!*f) break;
        std::string conversion(start, static_cast<size_t>(f - start + 1));
        char buf[64];
        // A fifth or later conversion prints 0.
        double value = arg < 4 ? e.v[arg] : 0;
        ++arg;
        switch (*f) {
            case 'd':
            case 'i':
                std::snprintf(buf, sizeof buf, conversion.c_str(), static_cast<int>(static_cast<long long>(value)));
                break;
            case 'u':
            case 'x':
            case 'X':
                // Going through long long keeps negatives defined: -1 wraps to 4294967295 for %u.
                std::snprintf(buf, sizeof buf, conversion.c_str(),
                              static_cast<unsigned>(static_cast<long long>(value)));
                break;
            // Prints nothing but still uses up one of the four numbers.
            case 's': buf[0] = 0; break;
            default: std::snprintf(buf, sizeof buf, conversion.c_str(), value);
        }
        out += buf;
        ++f;
    }
    return out;
}
}  // namespace

void setRealtimeThread(bool realtime) { realtimeThread = realtime; }
bool isRealtimeThread() { return realtimeThread; }

void post(const char* format, double a, double b, double c, double d) {
    size_t h = head.load(std::memory_order_relaxed);
    for (;;) {
        Entry& e = table[h % kSlots];
        if (e.ready.load(std::memory_order_acquire)) {  // the slot still waits to be written
            dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        // On failure h is reloaded with the current head, so the next pass tests the new slot's
        // flag before trying again.
        if (head.compare_exchange_weak(h, h + 1, std::memory_order_acq_rel)) {
            e.format = format;
            e.v[0] = a;
            e.v[1] = b;
            e.v[2] = c;
            e.v[3] = d;
            // Stored last: the release makes the format and numbers visible to a drain() that sees
            // the flag.
            e.ready.store(true, std::memory_order_release);
            return;
        }
    }
}

size_t drain() {
    std::lock_guard guard(drainLock);
    size_t n = 0;
    while (tail < head.load(std::memory_order_acquire)) {
        Entry& e = table[tail % kSlots];
        // Stopping here rather than skipping keeps the order; filled slots behind this one wait
        // for a later call.
        if (!e.ready.load(std::memory_order_acquire)) break;  // claimed, not yet filled
        std::string line = formatEntry(e);
        // Lowered only after formatting, since a post() may overwrite the slot from this point on.
        e.ready.store(false, std::memory_order_release);
        ++tail;
        ++n;
        KXLogString(line);
    }
    return n;
}

void startWriter() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::thread([] {
            for (;;) {
                // Lines posted between two passes share the 512 slots; what exceeds them is
                // counted in dropped.
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                drain();
            }
        }).detach();
    });
}

size_t droppedCount() { return dropped.load(std::memory_order_relaxed); }
}  // namespace rtlog
