#pragma once
// The crash handler. Installed once per process, it catches the signals a crash raises
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) and uncaught exceptions, writes one record into
// the records folder and lets the process die of the signal as it would have. The record is
// written under a temporary name first (the raw return addresses, then the frames symbolised
// with libdw in a helper process, so a fault or a held lock there costs detail, not the
// record) and renamed to "<time>-<pid>.crash" when it is complete, so a reader never takes a
// half-written record for a whole one. Records hold no settings, so no credential can reach
// them. A crash on any thread also leaves a last line on standard error (the log): the signal,
// the thread's name and the record's path.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace crash {

struct Options {
    std::string folder;   // where records go (created, mode 0700)
    std::string release;  // the running version
};

// The records folder of the application: paths::stateFolder() + "/crashes".
std::string defaultRecordsFolder();
// Installs the handlers (again: replaces the options). False when the folder can't be made.
bool install(const Options& options);
// The records waiting in the folder, oldest first. A record a dead process left under its
// temporary name counts too (renamed to its final name first).
std::vector<std::string> pendingRecords(const std::string& folder);

// Bytes the handler writes to a descriptor first, before the record: what must reach a peer even
// when the process dies (a display's settings put back). One slot; nullptr clears it. The caller
// keeps the bytes alive until it clears the slot. With `awaitAnswer`, the bytes end in a request
// the peer answers, and the handler waits (at most kLastWriteAnswerMs) until an answer arrives:
// a peer that had not read them before the process died would drop them with the connection.
struct LastWrite {
    int fd = -1;
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool awaitAnswer = false;
};
inline constexpr int kLastWriteAnswerMs = 2000;
void setLastWrite(const LastWrite* write);

// Runs once on the crashing thread, in signal context, before the record is written: what the
// thread itself was doing (a file it was reading) is recorded by the code that knows. One slot;
// nullptr clears it. The function may call async-signal-safe functions only.
using CrashingThreadHook = void (*)();
void setCrashingThreadHook(CrashingThreadHook hook);

}  // namespace crash
