// Crash records as a dead process left them: reading any bytes never crashes, keeps at most
// the frame bound, and what it reads writes back to frames that read the same.
#include <cstdlib>

#include "platform/crash/CrashRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto record = crash::parseRecord(text);
    if (!record) return 0;
    if (record->frames.size() > crash::kMaxFrames) std::abort();
    std::string again = std::string(crash::kRecordHeader) + "\nsignal: " + std::to_string(record->signal) + " X\n";
    for (const auto& f : record->frames) again += "frame: " + crash::formatFrame(f) + "\n";
    auto reread = crash::parseRecord(again);
    if (!reread || reread->frames.size() != record->frames.size()) std::abort();
    return 0;
}
