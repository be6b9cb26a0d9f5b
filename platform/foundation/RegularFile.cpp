#include "platform/foundation/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace regularfile {
namespace {

void fail(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Appends what fd holds to text, up to `most` bytes in all; false (error set) when a read fails.
// Whole blocks are asked for (some files of /proc refuse other counts). fd is closed.
bool readUpTo(int fd, const std::string& path, size_t most, std::string& text, std::string* error) {
    char buf[65536];
    bool ok = true;
    while (text.size() < most) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail(error, "couldn't read " + path + ": " + std::strerror(errno));
            ok = false;
        }
        if (n <= 0) break;
        text.append(buf, std::min(size_t(n), most - text.size()));
    }
    ::close(fd);
    return ok;
}

}  // namespace

std::string sizeText(uint64_t bytes) {
    const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
    size_t unit = 0;
    double amount = double(bytes);
    while (amount >= 1024 && unit + 1 < std::size(units)) amount /= 1024, ++unit;
    if (unit == 0) return std::to_string(bytes) + " bytes";
    // Rounded, not cut: 4 GiB less a byte is "4 GB", never "3 GB".
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", amount);
    std::string number = text;
    if (number.size() > 2 && number.compare(number.size() - 2, 2, ".0") == 0) number.resize(number.size() - 2);
    return number + " " + units[unit];
}

std::string unsizedTooLarge(const std::string& path) {
    return path + " gives no size and holds more than " + sizeText(kUnsizedMost);
}

int open(const std::string& path, std::string* error, uint64_t* size) {
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting for one.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        fail(error, "couldn't open " + path + ": " + std::strerror(errno));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(error, "not a regular file: " + path);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        fail(error, "couldn't open " + path + ": " + std::strerror(errno));
        ::close(fd);
        return -1;
    }
    if (size) *size = uint64_t(st.st_size);
    return fd;
}

std::optional<std::string> read(const std::string& path, size_t limit, std::string* error, bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    uint64_t size = 0;
    const int fd = open(path, error, &size);
    if (fd < 0) return std::nullopt;
    auto refuseLarge = [&](uint64_t bytes) {
        if (tooLarge) *tooLarge = true;
        fail(error, path + " is too large (" + sizeText(bytes) + ", at most " + sizeText(limit) + ")");
        return std::nullopt;
    };
    if (size > limit) {
        ::close(fd);
        return refuseLarge(size);
    }
    std::string text;
    text.reserve(size_t(size));
    const size_t bound = readBound(size, limit);
    // One byte past the bound tells a file that grew while it was read.
    if (!readUpTo(fd, path, bound == SIZE_MAX ? bound : bound + 1, text, error)) return std::nullopt;
    if (text.size() > bound && bound < limit) {
        if (tooLarge) *tooLarge = true;
        fail(error, unsizedTooLarge(path));
        return std::nullopt;
    }
    if (text.size() > limit) return refuseLarge(text.size());
    return text;
}

std::optional<std::string> readStart(const std::string& path, size_t limit, std::string* error) {
    const int fd = open(path, error);
    if (fd < 0) return std::nullopt;
    std::string text;
    if (!readUpTo(fd, path, limit, text, error)) return std::nullopt;
    return text;
}

bool isRegular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace regularfile
