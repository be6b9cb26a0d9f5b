#pragma once
// Asks the system to read the start and the end of a media file (where containers keep their
// headers and indexes) ahead of its load. The file manager's loads run on two threads, each
// reading its file in turn: from a cold disk cache every read is a wait, and on a busy machine
// every wake from one a wait for a core. Asked ahead, the reads are in flight together and the
// loads find them in memory. One thread of its own; nothing is read into this process.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "platform/foundation/Dispatch.h"

class KXFilePrefetch {
public:
    // The bytes asked for at each end of a file.
    static constexpr off_t kHeadBytes = 128 << 10;
    static constexpr off_t kTailBytes = 256 << 10;
    // Paths waiting at most; one more is let go (its load reads it as before).
    static constexpr size_t kMostWaiting = 4096;
    // How long the thread waits for more paths once it has asked for every one queued.
    static constexpr std::chrono::milliseconds kLinger{2};

    static KXFilePrefetch& shared();

    // Queues path; a path that is no regular file is passed over when its turn comes.
    void prefetch(const std::string& path);
    // Blocks until every path queued so far has had its turn (tests).
    void waitUntilIdle();
    // The regular files asked for so far.
    size_t filesAsked() const;

private:
    KXFilePrefetch();
    void drain();

    mutable std::mutex lock_;
    std::deque<std::string> waiting_;
    bool draining_ = false;
    size_t asked_ = 0;
    Ref<dispatch::Queue> queue_;
};
