#pragma once
// A list edited on control threads and read on real-time threads: every edit publishes a new
// immutable snapshot, so a reader takes the current one without locking, allocating or freeing
// (a list replaced meanwhile stays alive until the reader lets it go; the editor frees it).

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/PublishedValue.h"

template <class T>
class KXAudioSnapshotList {
public:
    using Snapshot = std::vector<std::shared_ptr<T>>;
    // Holds the snapshot until it ends: keep it to one scope, and edit the list by raw
    // pointer (remove(const T*)) rather than through a shared_ptr taken from it.
    using Reader = typename PublishedValue<Snapshot>::Reader;

    Reader snapshot() const { return current_.read(); }
    size_t count() const { return snapshot()->size(); }
    bool contains(const std::shared_ptr<T>& item) const {
        auto s = snapshot();
        return std::find(s->begin(), s->end(), item) != s->end();
    }
    // Appends unless present; answers whether it was added.
    bool add(const std::shared_ptr<T>& item) {
        if (!item) return false;
        return current_.update([&](const Snapshot& now) -> std::optional<Snapshot> {
            if (std::find(now.begin(), now.end(), item) != now.end()) return std::nullopt;
            Snapshot next = now;
            next.push_back(item);
            return next;
        });
    }
    bool remove(const std::shared_ptr<T>& item) { return remove(item.get()); }
    bool remove(const T* item) {
        return current_.update([&](const Snapshot& now) -> std::optional<Snapshot> {
            Snapshot next = now;
            if (!std::erase_if(next, [&](const auto& m) { return m.get() == item; })) return std::nullopt;
            return next;
        });
    }
    Snapshot takeAll() { return current_.exchange(Snapshot{}); }

private:
    PublishedValue<Snapshot> current_;
};
