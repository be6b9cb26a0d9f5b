#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

#include "platform/foundation/Log.h"

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter;  // outlives observers dropped during exit
    return *center;
}

namespace {
// A token's deleter: it stops delivery, drops the token's hold on the observer, and keeps the
// observer's place in its bucket, where removeObserver finds it by a binary search.
struct TokenRelease {
    std::shared_ptr<NotificationObserver> observer;
    unsigned long long order = 0;
    void operator()(NotificationObserver* p) {
        p->invalidate();
        observer.reset();
    }
};
}  // namespace

// Each bucket is sorted by registration order (entries are only appended, in order). Removal
// empties the entry in place, O(log n); emptied and expired entries are swept when a bucket is
// about to grow its storage, so adding stays O(1) amortised whatever the number of observers.
NotificationToken NotificationCenter::addObserver(const std::string& name, const Ref<Object>& object, Handler handler) {
    if (!handler) {
        KXLog("err: addObserver for \"%s\" without a handler", name.c_str());
        return nullptr;
    }
    auto observer = std::make_shared<NotificationObserver>();
    observer->name_ = name;
    observer->object_ = object;
    observer->filtersObject_ = object != nullptr;
    observer->handler_ = std::move(handler);
    unsigned long long order = 0;
    {
        std::lock_guard guard(lock_);
        auto& bucket = observers_[name];
        if (bucket.size() == bucket.capacity())
            std::erase_if(bucket, [](const Entry& e) { return e.observer.expired(); });
        order = nextOrder_++;
        bucket.push_back(Entry{order, observer});
    }
    // The center and deliveries in progress hold the observer itself; the caller holds a
    // token whose release removes the observer (waiting for a call in progress).
    NotificationObserver* raw = observer.get();
    return NotificationToken(raw, TokenRelease{std::move(observer), order});
}

void NotificationCenter::removeObserver(const NotificationToken& token) {
    if (!token) return;
    token->invalidate();
    const TokenRelease* release = std::get_deleter<TokenRelease>(token);
    if (!release) return;
    std::weak_ptr<NotificationObserver> looked;  // released after the lock, as in post
    std::lock_guard guard(lock_);
    auto found = observers_.find(token->name_);
    if (found == observers_.end()) return;
    auto& bucket = found->second;
    auto at = std::lower_bound(bucket.begin(), bucket.end(), release->order,
                               [](const Entry& e, unsigned long long order) { return e.order < order; });
    if (at == bucket.end() || at->order != release->order) return;
    looked.swap(at->observer);
    if (at + 1 == bucket.end()) {
        // The last one leaves at once, and so do emptied ones before it.
        while (!bucket.empty() && bucket.back().observer.expired()) bucket.pop_back();
        if (bucket.empty()) observers_.erase(found);
    }
}

void NotificationCenter::post(const std::string& name, const Ref<Object>& object, const Value& userInfo) {
    post(Notification{name, object, userInfo, {}});
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<Ref<NotificationObserver>> targets;
    // The observers passed over are released after the lock too: one whose token went on
    // another thread meanwhile is freed by its last reference, and its handler's captures
    // may use this center.
    std::vector<Ref<NotificationObserver>> skipped;
    {
        std::lock_guard guard(lock_);
        // Those of this name and those of every name, merged in registration order.
        std::vector<Entry>* buckets[2] = {nullptr, nullptr};
        if (auto named = observers_.find(notification.name); named != observers_.end()) buckets[0] = &named->second;
        if (!notification.name.empty()) {
            if (auto every = observers_.find(std::string()); every != observers_.end()) buckets[1] = &every->second;
        }
        bool expired[2] = {false, false};
        size_t at[2] = {0, 0};
        auto size = [&](int b) { return buckets[b] ? buckets[b]->size() : size_t(0); };
        while (at[0] < size(0) || at[1] < size(1)) {
            int b = 0;
            if (at[0] >= size(0) || (at[1] < size(1) && (*buckets[1])[at[1]].order < (*buckets[0])[at[0]].order)) b = 1;
            auto observer = (*buckets[b])[at[b]++].observer.lock();
            if (!observer) {
                expired[b] = true;
                continue;
            }
            if (observer->filtersObject_) {
                // Same owner: a dead observed object never matches a newcomer at its address.
                const Ref<Object>& poster = notification.object;
                if (!poster || observer->object_.owner_before(poster) || poster.owner_before(observer->object_)) {
                    skipped.push_back(std::move(observer));
                    continue;
                }
            }
            targets.push_back(std::move(observer));
        }
        for (int b = 0; b < 2; ++b) {
            if (expired[b]) std::erase_if(*buckets[b], [](const Entry& e) { return e.observer.expired(); });
        }
        // An emptied bucket stays: a later observer of the name reuses it.
    }
    for (const auto& observer : targets) observer->deliver(notification);
}

NotificationObserver::~NotificationObserver() { invalidate(); }

void NotificationObserver::deliver(const Notification& notification) {
    const std::thread::id me = std::this_thread::get_id();
    {
        std::lock_guard guard(handlerLock_);
        if (!valid_) return;
        callers_.push_back(me);
    }
    handler_(notification);  // other threads may deliver to this observer at the same time
    {
        std::lock_guard guard(handlerLock_);
        callers_.erase(std::find(callers_.begin(), callers_.end(), me));
    }
    idle_.notify_all();
}

void NotificationObserver::invalidate() {
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock lock(handlerLock_);
    valid_ = false;
    // A call on this very thread (the handler removing itself) is not waited for.
    idle_.wait(lock, [&] { return std::all_of(callers_.begin(), callers_.end(), [&](auto id) { return id == me; }); });
}
