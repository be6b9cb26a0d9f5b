#pragma once
// Synchronous notifications delivered on the posting thread. An observer stays registered
// while its token lives (or until removeObserver); tokens are dropped in teardown. Removal
// (invalidate, removeObserver or dropping the token) waits for calls of that observer in
// progress on other threads, so the handler never runs once removal has returned.

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

struct Notification {
    std::string name;
    Ref<Object> object;                             // the poster, or nullptr
    Value userInfo;                                 // property-list user info (a dictionary or null)
    std::map<std::string, Ref<Object>> objectInfo;  // user-info entries that are objects
};

class NotificationObserver;
using NotificationToken = Ref<NotificationObserver>;

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // name "" observes every name; a non-null object only that poster's notifications.
    // Answers nullptr for an empty handler.
    NotificationToken addObserver(const std::string& name, const Ref<Object>& object, Handler handler);
    void removeObserver(const NotificationToken& token);
    void post(const Notification& notification);
    void post(const std::string& name, const Ref<Object>& object = nullptr, const Value& userInfo = Value());

private:
    friend class NotificationObserver;
    struct Entry {
        unsigned long long order;  // registration order, kept across the name buckets
        std::weak_ptr<NotificationObserver> observer;
    };
    mutable std::mutex lock_;
    // Observers by the name they observe; "" holds those of every name.
    std::unordered_map<std::string, std::vector<Entry>> observers_;
    unsigned long long nextOrder_ = 0;
};

class NotificationObserver {
public:
    ~NotificationObserver();
    void invalidate();  // stops delivery at once (also what removeObserver does)

private:
    friend class NotificationCenter;
    void deliver(const Notification& notification);

    std::string name_;
    WeakRef<Object> object_;
    bool filtersObject_ = false;
    NotificationCenter::Handler handler_;
    std::mutex handlerLock_;  // guards valid_ and callers_ (not held during a call)
    bool valid_ = true;
    std::vector<std::thread::id> callers_;  // threads inside the handler now
    std::condition_variable idle_;          // a call ended
};
