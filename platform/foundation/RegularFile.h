#pragma once
// Reading files that come from outside: a FIFO, a device or a socket named like a document would block a
// reader for ever or never end, so only regular files are opened. The check runs on the open descriptor,
// which the open does not wait for, so a path replaced after a stat cannot slip through.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace regularfile {

// A read-only descriptor (blocking, close-on-exec) of the regular file at `path`, its size in *size; -1
// with *error naming the path when it cannot be opened or is not a regular file.
int open(const std::string& path, std::string* error = nullptr, uint64_t* size = nullptr);

// The whole content of the regular file at `path`, refused before anything is read when it holds more
// than `limit` bytes (and while reading, should it grow); *tooLarge tells that case from the others.
std::optional<std::string> read(const std::string& path, size_t limit, std::string* error = nullptr,
                                bool* tooLarge = nullptr);

// True when `path` names a regular file (following links), without opening it.
bool isRegular(const std::string& path);

// "12 MB", "30 GB": a size for an error text.
std::string sizeText(uint64_t bytes);

}  // namespace regularfile
