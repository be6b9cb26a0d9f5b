#pragma once
// A crash record: the text file the crash handler leaves when the process dies, one per
// crash. Lines are "key: value"; the stack is one "frame:" line per frame, innermost first,
// with tab-separated fields: index, 0x<address>, symbol, 0x<offset>, module, file, line. All
// but the first two may be empty (a frame that could not be symbolised).
// Records come from a dead process and may be cut short or damaged: the reader refuses what
// does not parse and bounds what it keeps.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace crash {

inline constexpr size_t kMaxRecordBytes = 1 << 20;
inline constexpr size_t kMaxFrames = 256;
inline constexpr size_t kMaxLine = 4096;
inline constexpr const char* kRecordHeader = "JEXO5 crash record 1";

struct Frame {
    int index = 0;
    uint64_t address = 0;
    std::string symbol;  // demangled when it could be
    uint64_t offset = 0;
    std::string module;
    std::string file;
    int line = 0;
};

struct Record {
    int signal = 0;
    std::string signalName;
    int64_t time = 0;  // Unix time of the crash
    int64_t pid = 0;
    std::string release;
    std::string reason;     // the uncaught exception's text, or empty
    bool complete = false;  // the handler finished writing it
    std::vector<Frame> frames;
};

// nullopt for text that is not a record (no header, no signal, malformed lines).
std::optional<Record> parseRecord(const std::string& text);
std::optional<Record> readRecord(const std::string& path);
// The text of one frame line (without "frame: "), as the handler writes it.
std::string formatFrame(const Frame& frame);

}  // namespace crash
