#pragma once
// Reading files that come from outside: a FIFO, a device or a socket named like a document would block a
// reader for ever or never end, so only regular files are opened. The check runs on the open descriptor,
// which the open does not wait for, so a path replaced after a stat cannot slip through.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace regularfile {

// A file that gives no size (those of /proc and /sys say 0 and may never end) is read to this bound
// at most, whatever the caller allows.
constexpr size_t kUnsizedMost = size_t(1) << 20;

// What a reader of a file that says it holds `size` bytes reads at most, when it allows `limit`.
inline size_t readBound(uint64_t size, size_t limit) {
    return size == 0 && limit > kUnsizedMost ? kUnsizedMost : limit;
}

// "<path> gives no size and holds more than 1 MB": the refusal of a file past kUnsizedMost.
std::string unsizedTooLarge(const std::string& path);

// A read-only descriptor (blocking, close-on-exec) of the regular file at `path`, its size in *size; -1
// with *error naming the path when it cannot be opened or is not a regular file.
int open(const std::string& path, std::string* error = nullptr, uint64_t* size = nullptr);

// The whole content of the regular file at `path`, refused before anything is read when it holds more
// than `limit` bytes (and while reading, should it grow, or give no size and pass kUnsizedMost);
// *tooLarge tells that case from the others.
// The error says which it is: "not a regular file: <path>" or "<path> is too large (<size>, at most
// <limit>)".
std::optional<std::string> read(const std::string& path, size_t limit, std::string* error = nullptr,
                                bool* tooLarge = nullptr);

// The first `limit` bytes of the regular file at `path` (all of a shorter one); only those are read.
std::optional<std::string> readStart(const std::string& path, size_t limit, std::string* error = nullptr);

// True when `path` names a regular file (following links), without opening it.
bool isRegular(const std::string& path);

// "12 MB", "2.5 GB": a size for an error text, to one decimal (dropped when it is 0).
std::string sizeText(uint64_t bytes);

}  // namespace regularfile
