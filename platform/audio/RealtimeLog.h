#pragma once
// Logging from real-time audio threads: a line is recorded into a fixed table without locking or
// allocating, and written to the console later by a background thread (or by drain()). Formats
// must be string literals; each line carries up to four numbers, passed as doubles and printed
// through the format's own conversions (%d/%u conversions receive the value as an integer).

#include <cstddef>

namespace rtlog {
// Marks the calling thread as a real-time audio thread (tests count what such threads do).
void setRealtimeThread(bool realtime);
bool isRealtimeThread();

// Records one line; drops it (and counts the drop) when the table is full.
void post(const char* format, double a = 0, double b = 0, double c = 0, double d = 0);
// Writes every recorded line now, in order; answers how many.
size_t drain();
// Starts the background writer once per process (safe to call from any control thread).
void startWriter();
size_t droppedCount();
}  // namespace rtlog
