#include "platform/foundation/RegularFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace regularfile {
namespace {

void fail(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

std::string sizeText(uint64_t bytes) {
    const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
    size_t unit = 0;
    uint64_t whole = bytes;
    while (whole >= 1024 && unit + 1 < std::size(units)) whole /= 1024, ++unit;
    return std::to_string(whole) + " " + units[unit];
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
        ::close(fd);
        if (tooLarge) *tooLarge = true;
        fail(error, path + " is too large (" + sizeText(bytes) + ", at most " + sizeText(limit) + ")");
        return std::nullopt;
    };
    if (size > limit) return refuseLarge(size);
    std::string text;
    text.reserve(size_t(size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail(error, "couldn't read " + path + ": " + std::strerror(errno));
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        if (text.size() + size_t(n) > limit) return refuseLarge(text.size() + size_t(n));
        text.append(buf, size_t(n));
    }
    ::close(fd);
    return text;
}

bool isRegular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace regularfile
