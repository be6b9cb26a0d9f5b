#pragma once
// A writer's choice of a dedicated DMX output by its place in the manager's list. The output
// found first is remembered, so outputs deleted or moved before it never shift the writer onto
// another universe: the stored index follows the output, and a deleted output gives none. The
// index is used alone only until an output is found (a new or loaded choice). Any thread.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "app/devices/J5DMXManager.h"

class DMXOutputChoice {
public:
    explicit DMXOutputChoice(int64_t index = 0) : index_(index) {}
    int64_t index() const { return index_.load(); }
    // A new index drops the remembered output (negative indices are the caller's to refuse).
    void setIndex(int64_t index) {
        std::lock_guard lk(lock_);
        index_.store(index);
        resolved_ = false;
        port_.reset();
    }
    Ref<J5DMXPort> resolve(const std::vector<Ref<J5DMXPort>>& outputs) {
        std::lock_guard lk(lock_);
        if (!resolved_) {
            const int64_t at = index_.load();
            if (at < 0 || at >= int64_t(outputs.size())) return nullptr;
            port_ = outputs[size_t(at)];
            resolved_ = true;
            return outputs[size_t(at)];
        }
        Ref<J5DMXPort> port = port_.lock();
        const auto at = port ? std::find(outputs.begin(), outputs.end(), port) : outputs.end();
        if (at == outputs.end()) return nullptr;
        index_.store(int64_t(at - outputs.begin()));
        return port;
    }

private:
    std::atomic<int64_t> index_;
    std::mutex lock_;
    bool resolved_ = false;  // lock_
    std::weak_ptr<J5DMXPort> port_;
};
