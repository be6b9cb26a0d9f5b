#pragma once
// One immutable value that real-time threads read while control threads replace it. A reader
// takes no lock, allocates nothing and frees nothing: it counts itself in, takes the current
// value and counts itself out when its Reader ends. A writer builds the next value, publishes
// it and frees the values it replaced once no reader is counted in; a value replaced while a
// reader was in is freed by a later write, or with the slot. Freed values are destroyed after
// the write lock is given up, so their destructors may use the same slot.

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

template <class T>
class PublishedValue {
    struct Node {
        T value;
    };

public:
    // The value current when read() was called, kept alive until the Reader ends.
    class Reader {
    public:
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        ~Reader() { slot_.readers_.fetch_sub(1, std::memory_order_release); }
        const T& operator*() const { return node_->value; }
        const T* operator->() const { return &node_->value; }

    private:
        friend class PublishedValue;
        explicit Reader(const PublishedValue& slot) : slot_(slot) {
            slot.readers_.fetch_add(1, std::memory_order_seq_cst);
            node_ = slot.current_.load(std::memory_order_seq_cst);
        }
        const PublishedValue& slot_;
        const Node* node_ = nullptr;
    };

    PublishedValue() : current_(new Node{T{}}) {}
    explicit PublishedValue(T value) : current_(new Node{std::move(value)}) {}
    PublishedValue(const PublishedValue&) = delete;
    PublishedValue& operator=(const PublishedValue&) = delete;
    ~PublishedValue() {
        delete current_.load(std::memory_order_relaxed);
        for (Node* n : retired_) delete n;
    }

    Reader read() const noexcept { return Reader(*this); }
    T load() const { return *read(); }
    void store(T value) {
        update([&](const T&) { return std::optional<T>(std::move(value)); });
    }
    // Stores value and answers the one it replaced.
    T exchange(T value) {
        std::optional<T> old;
        update([&](const T& now) {
            old = now;
            return std::optional<T>(std::move(value));
        });
        return std::move(*old);
    }
    // Calls edit with the current value under the write lock; the value it answers, if any, is
    // published. Answers whether one was.
    template <class Edit>
    bool update(Edit&& edit) {
        std::vector<Node*> freed;
        bool changed = false;
        {
            std::lock_guard guard(writeLock_);
            std::optional<T> next = edit(std::as_const(current_.load(std::memory_order_relaxed)->value));
            if (next) {
                changed = true;
                retired_.push_back(current_.exchange(new Node{std::move(*next)}, std::memory_order_seq_cst));
                // A reader counted in may hold any retired node; one counting in later takes the
                // new one.
                if (readers_.load(std::memory_order_seq_cst) == 0) freed.swap(retired_);
            }
        }
        for (Node* n : freed) delete n;
        return changed;
    }
    // Values replaced but not yet freed (a reader was in at every write since).
    size_t retiredCount() const {
        std::lock_guard guard(writeLock_);
        return retired_.size();
    }

private:
    mutable std::mutex writeLock_;  // writers only
    std::atomic<Node*> current_;
    mutable std::atomic<unsigned> readers_{0};
    std::vector<Node*> retired_;
};
