/*
 * Runs a metadata search on a detached thread and publishes its matches in results_, telling
 * observers through the notification center. startQuery ends the previous run, parses the query
 * and starts searchBody, which gathers matches and, when updates are wanted, leaves a listener on
 * the index. stopQuery sets cancelled_, waits for the body and then removes the listener. lock_
 * guards the query text, scopes and results; bodyLock_ guards the state of the search thread.
 */
#include "platform/metadata/KXMetadataQuery.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/metadata/KXMetadataItem.h"
#include "platform/metadata/MetadataIndex.h"

Ref<KXMetadataQuery> KXMetadataQuery::make() { return makeObject<KXMetadataQuery>(); }

void KXMetadataQuery::setQueryString(const std::string& q) {
    std::lock_guard lock(lock_);
    queryString_ = q;
}
std::string KXMetadataQuery::queryString() const {
    std::lock_guard lock(lock_);
    return queryString_;
}
void KXMetadataQuery::setSearchScopes(const std::vector<std::string>& scopes) {
    std::lock_guard lock(lock_);
    scopes_ = scopes;
}
std::vector<std::string> KXMetadataQuery::searchScopes() const {
    std::lock_guard lock(lock_);
    return scopes_;
}

size_t KXMetadataQuery::resultCount() const {
    // Deleting the query does not empty results_, so the flag is what hides them from then on.
    if (deleted_.load()) return 0;
    std::lock_guard lock(lock_);
    return results_.size();
}

std::vector<Ref<KXMetadataItem>> KXMetadataQuery::results() const {
    if (deleted_.load()) return {};
    std::lock_guard lock(lock_);
    return results_;
}

bool KXMetadataQuery::startQuery() {
    if (deleted_.load()) return false;
    stopQuery();
    // Has to follow stopQuery, which sets the flag; the new search would otherwise end at its
    // first item.
    cancelled_.store(false);
    std::string q = queryString();
    std::vector<std::string> scopes = searchScopes();
    if (q.empty() || scopes.empty()) return false;
    std::string error;
    auto predicate = mdpredicate::Predicate::parse(q, &error);
    if (!predicate) {
        KXLog("\t\terr: could not parse query \"%s\": %s", q.c_str(), error.c_str());
        return false;
    }
    running_.store(true);
    {
        // Set before the thread exists, so a stopQuery that comes before the thread has begun
        // still waits for it.
        std::lock_guard lock(bodyLock_);
        bodyRunning_ = true;
    }
    std::thread([self = selfRef<KXMetadataQuery>(), predicate, scopes] {
        {
            // Recorded so that stopQuery can tell when it is called on the search thread itself.
            std::lock_guard lock(self->bodyLock_);
            self->bodyThread_ = std::this_thread::get_id();
        }
        self->searchBody(predicate, scopes);
        std::lock_guard lock(self->bodyLock_);
        self->bodyRunning_ = false;
        self->bodyDone_.notify_all();
    }).detach();
    return true;
}

void KXMetadataQuery::searchBody(std::shared_ptr<mdpredicate::Predicate> predicate, std::vector<std::string> scopes) {
    auto index = MetadataIndex::shared();
    // Without an index the run ends with no notification at all.
    if (!index) {
        running_.store(false);
        return;
    }
    std::vector<std::string> folders;
    for (const auto& s : scopes) {
        // An empty folder list stands for everywhere, so this scope overrides the folders named
        // beside it.
        if (s == kLocalComputerScope) {
            folders.clear();
            break;
        }
        index->addRoot(s);
        folders.push_back(s);
    }
    auto self = selfRef<Object>();
    auto& center = NotificationCenter::defaultCenter();
    std::vector<Ref<KXMetadataItem>> found;
    size_t reported = 0;
    for (const auto& item : index->itemsInScopes(folders)) {
        if (cancelled_.load()) break;
        if (!predicate->evaluate(*item)) continue;
        found.push_back(item);
        // Matches are published in steps of 25. With 60 of them the start notification goes out at
        // 25 and a progress one at 50, and the last 10 arrive with the final store below. Fewer
        // than 25 give only the finish notification.
        if (found.size() - reported >= 25) {
            {
                // The lock ends before the post, since an observer that calls results() takes the
                // same non-recursive mutex.
                std::lock_guard lock(lock_);
                results_ = found;
            }
            center.post(reported == 0 ? "NSMetadataQueryDidStartGatheringNotification"
                                      : "NSMetadataQueryGatheringProgressNotification",
                        self);
            reported = found.size();
        }
    }
    {
        std::lock_guard lock(lock_);
        results_ = found;
    }
    // A cancelled search keeps the matches found so far but posts no finish notification.
    if (cancelled_.load()) {
        running_.store(false);
        return;
    }
    // The flags are read only now, so a change made during the gathering still counts.
    if (!(flags_.load() & kWantsUpdates)) {
        center.post("NSMetadataQueryDidFinishGatheringNotification", self);
        running_.store(false);
        // The results go once the finish notification has been posted; a query without live
        // updates holds none afterwards.
        std::lock_guard lock(lock_);
        results_.clear();
        return;
    }
    // Live: every change in the scopes is checked against the predicate.
    WeakRef<KXMetadataQuery> weak = weakSelf<KXMetadataQuery>();
    // The listener holds only a weak reference, so being registered does not keep the query alive.
    listener_ =
        index->addListener([weak, predicate, folders, index](MetadataIndex::Change change, const std::string& path) {
            auto q = weak.lock();
            if (!q || q->cancelled_.load()) return;
            bool inScope = folders.empty();
            // The slash after the prefix matters: folder "/a/b" covers "/a/b/c" but not "/a/bc".
            for (const auto& f : folders)
                if (path.size() > f.size() && path.compare(0, f.size(), f) == 0 && path[f.size()] == '/')
                    inScope = true;
            if (!inScope) return;
            // A removed path has no item, so it counts as not matching and leaves the results
            // below.
            Ref<KXMetadataItem> item = change == MetadataIndex::Change::Removed ? nullptr : index->itemAtPath(path);
            bool matches = item && predicate->evaluate(*item);
            bool was = false, changed = false;
            {
                std::lock_guard lock(q->lock_);
                auto it =
                    std::find_if(q->results_.begin(), q->results_.end(), [&](auto& r) { return r->path() == path; });
                was = it != q->results_.end();
                // An item that goes on matching is replaced by its fresh version without a
                // notification; only joining or leaving the list sets changed.
                if (was && !matches) {
                    q->results_.erase(it);
                    changed = true;
                } else if (was && matches) {
                    *it = item;
                } else if (!was && matches) {
                    q->results_.push_back(item);
                    changed = true;
                }
            }
            if (!changed) return;
            Value info = Value::dictionary();
            info.set(matches ? "kMDQueryUpdateAddedItems" : "kMDQueryUpdateRemovedItems", Value::array({Value(path)}));
            NotificationCenter::defaultCenter().post("NSMetadataQueryDidUpdateNotification", q, info);
        });
    center.post("NSMetadataQueryDidFinishGatheringNotification", self);
}

void KXMetadataQuery::stopQuery() {
    cancelled_.store(true);
    {
        std::unique_lock lock(bodyLock_);
        // On the search thread this must not wait: the flag is cleared only after searchBody
        // returns, which could not happen while it is blocked here.
        if (bodyThread_ != std::this_thread::get_id()) bodyDone_.wait(lock, [&] { return !bodyRunning_; });
    }
    // Done after the wait because the search body is what registers the listener; checked earlier,
    // one could still be added behind it.
    if (listener_) {
        if (auto index = MetadataIndex::shared()) index->removeListener(listener_);
        listener_ = 0;
    }
    running_.store(false);
}

void KXMetadataQuery::prepareToBeDeleted() {
    if (objectDeleted()) return;
    stopQuery();
    deleted_.store(true);
    Object::prepareToBeDeleted();
}

KXMetadataQuery::~KXMetadataQuery() {
    if (!objectDeleted()) KXMetadataQuery::prepareToBeDeleted();
}
