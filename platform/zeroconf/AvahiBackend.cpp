// The Avahi client on a threaded poll. Avahi's objects (and the tables below) are touched only
// with the poll locked or from the poll's own callbacks, which run with it locked. Browse results
// reach their handlers on a delivery thread of their own, never with the poll locked, so a
// handler may announce or withdraw services.
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/zeroconf/ZeroConf.h"

namespace zeroconf {
namespace {
// True while this thread runs one of Avahi's callbacks that set it, when the poll is already
// locked; Locked reads it to decide whether to lock.
thread_local bool tInCallback = false;

struct CallbackScope {
    // The earlier value is put back instead of false, so a callback run from within another one
    // does not clear the mark for the outer one.
    bool was = tInCallback;
    CallbackScope() { tInCallback = true; }
    ~CallbackScope() { tInCallback = was; }
};

// Browse results take this path: browsed() starts a resolver, resolved() queues its answer, and
// deliver() hands it to the handlers on delivery_. A handler runs with deliverLock_ held and may
// lock the poll, so nothing may wait for deliverLock_ with the poll locked, or two threads could
// wait for each other for good.
class AvahiBackend : public Backend {
public:
    static std::shared_ptr<Backend> start() {
        auto b = std::shared_ptr<AvahiBackend>(new AvahiBackend);
        b->poll_ = avahi_threaded_poll_new();
        // From here on an early return destroys b, and the destructor frees just what has been
        // made so far.
        if (!b->poll_) return nullptr;
        int error = 0;
        // The poll's thread does not run yet, so no lock is needed. clientChanged() may be called
        // before client_ is set, so it has to work from its own argument.
        b->client_ =
            avahi_client_new(avahi_threaded_poll_get(b->poll_), AvahiClientFlags(0), clientChanged, b.get(), &error);
        if (!b->client_) {
            KXLog("\t\terr: zero-conf: the Avahi daemon cannot be reached (%s); nothing is announced or found",
                  avahi_strerror(error));
            return nullptr;
        }
        if (avahi_threaded_poll_start(b->poll_) < 0) return nullptr;
        b->started_ = true;
        // A plain pointer, as a shared one would keep the backend alive for ever; the destructor
        // joins the thread before the object goes.
        b->delivery_ = std::thread([raw = b.get()] { raw->deliver(); });
        return b;
    }

    ~AvahiBackend() override {
        // The order matters. Stopping the poll ends Avahi's callbacks, so its thread queues no
        // further event and the frees below need no lock. Joining the delivery thread waits for a
        // running handler and drops what is still queued. Groups and browsers go before the client
        // they belong to, and the client before the poll it runs on.
        if (started_) avahi_threaded_poll_stop(poll_);
        {
            std::lock_guard lk(queueLock_);
            ending_ = true;
        }
        queued_.notify_all();
        if (delivery_.joinable()) delivery_.join();
        for (auto& [id, e] : entries_)
            if (e->group) avahi_entry_group_free(e->group);
        for (auto& [id, br] : browses_) freeBrowse(*br);
        if (client_) avahi_client_free(client_);
        if (poll_) avahi_threaded_poll_free(poll_);
    }

    uint64_t publish(const Service& service) override {
        if (service.type.empty() || service.name.empty() || service.port == 0) return 0;
        Locked lk(this);
        // On the heap because Avahi keeps its address as the callback's data; moving the pointer
        // into entries_ leaves that address as it is.
        auto e = std::make_unique<Entry>();
        e->owner = this;
        e->service = service;
        e->name = service.name;
        e->group = avahi_entry_group_new(client_, groupChanged, e.get());
        if (!e->group || !commit(*e)) {
            KXLog("\t\terr: zero-conf: cannot announce %s \"%s\" (%s)", service.type.c_str(), service.name.c_str(),
                  avahi_strerror(avahi_client_errno(client_)));
            if (e->group) avahi_entry_group_free(e->group);
            return 0;
        }
        const uint64_t id = next_++;
        entries_[id] = std::move(e);
        return id;
    }

    void withdraw(uint64_t id) override {
        Locked lk(this);
        auto it = entries_.find(id);
        if (it == entries_.end()) return;
        // Freeing the group takes the announcement back and ends its callbacks, so it comes before
        // the entry they point to.
        if (it->second->group) avahi_entry_group_free(it->second->group);
        entries_.erase(it);
    }

    uint64_t browse(const std::string& type, FoundHandler found, LostHandler lost) override {
        if (type.empty()) return 0;
        // Drawn without the poll lock, which is why next_ is atomic. Announcements use the same
        // counter.
        const uint64_t id = next_++;
        {
            // Never taken with the poll locked: a running handler holds it and may lock the poll.
            std::lock_guard dl(deliverLock_);
            // Registered before the browser exists: a result could otherwise reach deliver()
            // first, find no handler and be lost.
            handlers_[id] = {std::move(found), std::move(lost)};
        }
        bool ok = false;
        {
            Locked lk(this);
            auto br = std::make_unique<Browse>();
            br->owner = this;
            br->id = id;
            br->type = type;
            br->browser = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, type.c_str(), nullptr,
                                                    AvahiLookupFlags(0), browsed, br.get());
            if (br->browser) {
                browses_[id] = std::move(br);
                ok = true;
            } else {
                KXLog("\t\terr: zero-conf: cannot browse for %s (%s)", type.c_str(),
                      avahi_strerror(avahi_client_errno(client_)));
            }
        }
        if (ok) return id;
        std::lock_guard dl(deliverLock_);
        handlers_.erase(id);
        return 0;
    }

    void stopBrowsing(uint64_t id) override {
        {
            // With the browser and its resolvers freed, nothing more is queued for this id;
            // results already queued find no handler in deliver() and are skipped. The poll is
            // unlocked again before deliverLock_ is taken.
            Locked lk(this);
            auto it = browses_.find(id);
            if (it == browses_.end()) return;
            freeBrowse(*it->second);
            browses_.erase(it);
        }
        std::lock_guard dl(deliverLock_);  // waits for a handler of it that runs now
        handlers_.erase(id);
    }

private:
    AvahiBackend() = default;

    // Locks the poll unless the caller is one of its callbacks (which already hold it).
    struct Locked {
        AvahiBackend* b;
        // Remembered so that the destructor unlocks just when the constructor locked.
        bool locked;
        explicit Locked(AvahiBackend* backend) : b(backend), locked(!tInCallback) {
            if (locked) avahi_threaded_poll_lock(b->poll_);
        }
        ~Locked() {
            if (locked) avahi_threaded_poll_unlock(b->poll_);
        }
    };

    struct Entry {
        AvahiBackend* owner = nullptr;
        Service service;
        std::string name;  // the name announced, changed on a collision
        AvahiEntryGroup* group = nullptr;
    };
    struct Browse {
        AvahiBackend* owner = nullptr;
        uint64_t id = 0;
        std::string type;
        AvahiServiceBrowser* browser = nullptr;
        // The resolvers still waiting for an answer; their callback data is this Browse, so they
        // must not outlive it.
        std::set<AvahiServiceResolver*> resolvers;
    };

    static void freeBrowse(Browse& br) {
        for (auto* r : br.resolvers) avahi_service_resolver_free(r);
        br.resolvers.clear();
        if (br.browser) avahi_service_browser_free(br.browser);
        br.browser = nullptr;
    }

    bool commit(Entry& e) {
        AvahiStringList* txt = nullptr;
        for (const auto& t : e.service.txt) txt = avahi_string_list_add(txt, t.c_str());
        const int r = avahi_entry_group_add_service_strlst(e.group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                           AvahiPublishFlags(0), e.name.c_str(), e.service.type.c_str(),
                                                           nullptr, nullptr, e.service.port, txt);
        // Freed on success and failure alike, as adding the service does not take the list over.
        avahi_string_list_free(txt);
        return r >= 0 && avahi_entry_group_commit(e.group) >= 0;
    }

    static void clientChanged(AvahiClient* client, AvahiClientState state, void*) {
        if (state == AVAHI_CLIENT_FAILURE)
            KXLog("\t\terr: zero-conf: the Avahi daemon went away (%s)", avahi_strerror(avahi_client_errno(client)));
    }

    static void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* data) {
        CallbackScope scope;
        auto* e = static_cast<Entry*>(data);
        // Only a collision needs work. e->group is still null if a callback comes before
        // avahi_entry_group_new() has returned in publish().
        if (state != AVAHI_ENTRY_GROUP_COLLISION || !e->group || e->group != group) return;
        // Adds a number or counts it up: "Desk" becomes "Desk #2", and after another collision
        // "Desk #3". service.name keeps the name asked for.
        char* other = avahi_alternative_service_name(e->name.c_str());
        KXLog("\t\tzero-conf: the name \"%s\" is taken; announced as \"%s\"", e->name.c_str(), other);
        e->name = other;
        avahi_free(other);
        // The group still holds the service under the taken name, so it is emptied before commit()
        // adds it under the new one. commit() takes no lock, as the poll is already locked here.
        avahi_entry_group_reset(group);
        e->owner->commit(*e);
    }

    static void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                        const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* data) {
        CallbackScope scope;
        auto* br = static_cast<Browse*>(data);
        if (event == AVAHI_BROWSER_NEW) {
            // A browse result carries no address or port, so a resolver asks for them. A service
            // seen on two interfaces comes once for each, so handlers may hear one name twice.
            auto* r = avahi_service_resolver_new(br->owner->client_, interface, protocol, name, type, domain,
                                                 AVAHI_PROTO_INET, AvahiLookupFlags(0), resolved, br);
            if (r) br->resolvers.insert(r);
        } else if (event == AVAHI_BROWSER_REMOVE) {
            Resolved gone;
            gone.type = type ? type : "";
            gone.name = name ? name : "";
            br->owner->queue({br->id, false, std::move(gone)});
        }
    }

    static void resolved(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                         const char* name, const char* type, const char*, const char*, const AvahiAddress* address,
                         uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* data) {
        CallbackScope scope;
        auto* br = static_cast<Browse*>(data);
        // One answer is enough: the resolver leaves the set here and is freed at the end whatever
        // the event, so freeBrowse() cannot free it a second time.
        br->resolvers.erase(r);
        if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET) {
            Resolved out;
            out.type = type ? type : "";
            out.name = name ? name : "";
            char text[AVAHI_ADDRESS_STR_MAX];
            avahi_address_snprint(text, sizeof text, address);
            out.address = text;
            out.port = port;
            // The length is passed along because a TXT entry may hold zero bytes.
            for (AvahiStringList* t = txt; t; t = avahi_string_list_get_next(t))
                out.txt.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(t)),
                                     avahi_string_list_get_size(t));
            br->owner->queue({br->id, true, std::move(out)});
        }
        avahi_service_resolver_free(r);
    }

    struct Event {
        uint64_t browse;
        bool found;
        Resolved service;
    };
    // Called with the poll locked. It waits for queueLock_ alone, which is held just for moments,
    // and never for a handler.
    void queue(Event e) {
        {
            std::lock_guard lk(queueLock_);
            events_.push_back(std::move(e));
        }
        queued_.notify_one();
    }
    void deliver() {
        for (;;) {
            Event e;
            {
                std::unique_lock lk(queueLock_);
                queued_.wait(lk, [this] { return ending_ || !events_.empty(); });
                if (ending_) return;
                e = std::move(events_.front());
                events_.pop_front();
            }
            // queueLock_ is free again here, so callbacks can go on queueing while a handler takes
            // its time. One queue and one thread keep the results in the order they came.
            std::lock_guard dl(deliverLock_);
            auto it = handlers_.find(e.browse);
            if (it == handlers_.end()) continue;
            const auto [found, lost] = it->second;  // a copy: the handler may stop its own browse
            if (e.found && found) found(e.service);
            if (!e.found && lost) lost(e.service.type, e.service.name);
        }
    }

    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    bool started_ = false;
    std::atomic<uint64_t> next_{1};
    std::map<uint64_t, std::unique_ptr<Entry>> entries_;
    std::map<uint64_t, std::unique_ptr<Browse>> browses_;

    std::mutex queueLock_;
    std::condition_variable queued_;
    std::deque<Event> events_;
    // Set under queueLock_, so that deliver() cannot miss it between its test and its wait.
    bool ending_ = false;
    // Held while a handler runs; recursive, as a handler may stop a browse.
    std::recursive_mutex deliverLock_;
    std::map<uint64_t, std::pair<FoundHandler, LostHandler>> handlers_;
    std::thread delivery_;
};
}  // namespace

std::shared_ptr<Backend> makeAvahiBackend() { return AvahiBackend::start(); }
}  // namespace zeroconf
