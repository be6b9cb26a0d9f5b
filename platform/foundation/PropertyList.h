#pragma once
// Property-list files: read XML and binary, write XML or binary. A corrupt or truncated
// input gives std::nullopt and an error text, never a half-read value.
//
// - Integers: Value holds int64; an unsigned file integer above INT64_MAX is read as a
//   real (the nearest double), one beyond 64 bits is refused.
// - Dates: years 1 to 9999 in both formats, read and written alike. XML keeps whole
//   seconds (rounded down), binary microseconds; dates more than about 68 years from 2001
//   keep whole seconds in both.
// - Nesting is limited to 512 containers. Shared binary objects may expand to at most
//   8 million values, and to 64 MB plus four times the input's size (each value counting
//   32 bytes besides its text or data).
// - XML follows XML 1.0: line ends are read as LF, references must be complete and name
//   characters XML allows; CR is written as a reference, and strings or keys with other
//   characters XML cannot carry (C0 controls but tab and LF, U+FFFE, U+FFFF) are refused.
//   Raw control characters that other writers left in a file are still read. Reals keep
//   the sign of zero.
// - Binary UIDs read as the dictionary {"CF$UID": n}, and such a dictionary is written
//   as a UID.
// - Not storable (serialize fails with a text): null, strings or keys with a NUL
//   character or invalid UTF-8, dates outside years 1 to 9999.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace plist {
enum class Format { XML, Binary };

std::optional<Value> parse(const Value::Data& bytes, std::string* error = nullptr);
std::optional<Value> parse(const std::string& text, std::string* error = nullptr);
// The most a property-list file holds: readFile refuses a larger file before reading it, and
// writeFile refuses to write one (the file at the path stays as it was), so what is written reads
// again. A binary file's trailer and offset table are checked before the whole is read.
inline constexpr size_t kMaxFileBytes = size_t(256) << 20;
// A regular file of at most kMaxFileBytes (regularfile::open: a FIFO or a device is refused
// without waiting); nullopt with an error naming the path and the reason otherwise.
std::optional<Value> readFile(const std::string& path, std::string* error = nullptr);
// Reads binary input through libplist's reader alone: the reference that `parse` keeps to.
std::optional<Value> parseBinaryWithLibrary(const Value::Data& bytes, std::string* error = nullptr);

std::optional<Value::Data> serialize(const Value& value, Format format = Format::XML, std::string* error = nullptr);
struct WriteOptions {
    // When set, the file that was at the path is kept under this name first (itself replaced
    // atomically), so a crash at any moment leaves the previous file and this backup whole.
    std::string backupPath;
    // Removes the temporary files that processes which have ended left beside the path.
    bool removeStaleTemporaries = false;
};

// Atomic: temporary file "<path>.tmp-PID-N" in the same folder, fsync, rename. On failure the
// file at the path (and the backup) are as they were. The three-argument form also removes the
// temporary files of this path that processes no longer running left behind. A regular file at
// the path that already holds the bytes is left as it is (with no backup asked for).
bool writeFile(const std::string& path, const Value& value, Format format = Format::XML, std::string* error = nullptr);
bool writeFile(const std::string& path, const Value& value, Format format, std::string* error,
               const WriteOptions& options);
// Removes "<path>.tmp-PID-N" files whose process no longer runs; answers how many went.
int removeStaleTemporaries(const std::string& path);

// While one lives on a thread, writeFile there syncs each folder it renamed a file in (what
// makes the rename last through a power loss) once, as the outermost of them ends, instead of
// after every file: for a run of saves, such as the quit's. Each file is written, synced and
// renamed as it is saved; until the end a crash leaves each path the old file or the new one.
class FolderSyncs {
public:
    FolderSyncs();
    ~FolderSyncs();
    FolderSyncs(const FolderSyncs&) = delete;
    FolderSyncs& operator=(const FolderSyncs&) = delete;

private:
    bool outermost_;
    std::vector<std::string> folders_;
};
}  // namespace plist
