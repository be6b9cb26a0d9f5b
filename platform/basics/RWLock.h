#pragma once
// A read/write lock with one unlock() for both modes, as the containers' rdlock/wrlock/unlock
// protocol needs. Not recursive: taking it again on a thread that holds it deadlocks.
// Also meets SharedLockable, so std::shared_lock / std::unique_lock work on it.

#include <atomic>
#include <shared_mutex>
#include <thread>

class RWLock {
public:
    RWLock() = default;
    RWLock(const RWLock&) = delete;
    RWLock& operator=(const RWLock&) = delete;

    void rdlock() { mutex_.lock_shared(); }
    void wrlock() {
        mutex_.lock();
        writer_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    bool tryRdLock() { return mutex_.try_lock_shared(); }
    bool tryWrLock() {
        if (!mutex_.try_lock()) return false;
        writer_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    // Releases whichever mode the calling thread holds. Only the writer can see its own id
    // in writer_, and no reader can hold the lock while a writer does.
    void unlock() {
        if (heldForWritingByCurrentThread()) {
            writer_.store(std::thread::id(), std::memory_order_relaxed);
            mutex_.unlock();
        } else {
            mutex_.unlock_shared();
        }
    }
    bool heldForWritingByCurrentThread() const {
        return writer_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // SharedLockable
    void lock() { wrlock(); }
    bool try_lock() { return tryWrLock(); }
    void lock_shared() { rdlock(); }
    bool try_lock_shared() { return tryRdLock(); }
    void unlock_shared() { mutex_.unlock_shared(); }

private:
    std::shared_mutex mutex_;
    std::atomic<std::thread::id> writer_{};
};
