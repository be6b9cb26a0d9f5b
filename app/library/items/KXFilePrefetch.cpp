#include "app/library/items/KXFilePrefetch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/foundation/RegularFile.h"

KXFilePrefetch& KXFilePrefetch::shared() {
    // Never destroyed: loads are queued until the process ends.
    static KXFilePrefetch* prefetch = new KXFilePrefetch();
    return *prefetch;
}

KXFilePrefetch::KXFilePrefetch() : queue_(dispatch::Queue::createSerial("KXFilePrefetch")) {}

void KXFilePrefetch::prefetch(const std::string& path) {
    if (path.empty()) return;
    {
        std::lock_guard guard(lock_);
        if (waiting_.size() >= kMostWaiting) return;
        waiting_.push_back(path);
        if (draining_) return;
        draining_ = true;
    }
    queue_->async([this] { drain(); });
}

void KXFilePrefetch::drain() {
    bool lingered = false;
    for (;;) {
        std::string path;
        {
            std::unique_lock guard(lock_);
            if (waiting_.empty() && !lingered) {
                // A project queues its clips one after another, faster than this thread asks for
                // them: it waits a little for more before it ends, so the queuing thread (the main
                // one) is not made to wake it for every file.
                guard.unlock();
                std::this_thread::sleep_for(kLinger);
                lingered = true;
                continue;
            }
            if (waiting_.empty()) {
                draining_ = false;
                return;
            }
            lingered = false;
            path = std::move(waiting_.front());
            waiting_.pop_front();
        }
        uint64_t size = 0;
        const int fd = regularfile::open(path, nullptr, &size);
        if (fd < 0) continue;
        // Both only start the reads; neither waits for them.
        ::posix_fadvise(fd, 0, std::min<off_t>(off_t(size), kHeadBytes), POSIX_FADV_WILLNEED);
        if (off_t(size) > kHeadBytes) {
            const off_t tail = std::max<off_t>(kHeadBytes, off_t(size) - kTailBytes);
            ::posix_fadvise(fd, tail, off_t(size) - tail, POSIX_FADV_WILLNEED);
        }
        ::close(fd);
        std::lock_guard guard(lock_);
        ++asked_;
    }
}

void KXFilePrefetch::waitUntilIdle() {
    for (;;) {
        queue_->sync([] {});
        std::lock_guard guard(lock_);
        if (!draining_) return;
    }
}

size_t KXFilePrefetch::filesAsked() const {
    std::lock_guard guard(lock_);
    return asked_;
}
