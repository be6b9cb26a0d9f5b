#pragma once
// A search of the metadata index on a thread of its own. It posts, with itself as object,
// "NSMetadataQueryDidStartGatheringNotification" and "...GatheringProgressNotification" while
// results arrive, "...DidFinishGatheringNotification" when done and, with the wants-updates
// option (4), "...DidUpdateNotification" whenever an item in its scopes starts or stops
// matching (user info "kMDQueryUpdateAddedItems" / "kMDQueryUpdateRemovedItems": paths).
// Scopes are folders (indexed on first use) or kLocalComputerScope (every configured root).

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/metadata/MDPredicate.h"

class KXMetadataItem;

class KXMetadataQuery : public Object {
public:
    static constexpr const char* kLocalComputerScope = "NSMetadataQueryLocalComputerScope";
    static constexpr int kWantsUpdates = 4;

    static Ref<KXMetadataQuery> make();

    void setQueryString(const std::string& q);
    std::string queryString() const;
    void setSearchScopes(const std::vector<std::string>& scopes);
    std::vector<std::string> searchScopes() const;
    void setQueryOptionFlags(int flags) { flags_.store(flags); }
    int queryOptionFlags() const { return flags_.load(); }

    // false when deleted, without a query or scopes, or when the query does not parse.
    bool startQuery();
    void stopQuery();
    bool isGathering() const { return running_.load(); }
    bool isStopped() const { return !running_.load(); }
    size_t resultCount() const;
    std::vector<Ref<KXMetadataItem>> results() const;

    void prepareToBeDeleted() override;
    ~KXMetadataQuery() override;

protected:
    KXMetadataQuery() = default;
    friend struct ::ObjectFactory;

private:
    void searchBody(std::shared_ptr<mdpredicate::Predicate> predicate, std::vector<std::string> scopes);

    mutable std::mutex lock_;
    std::string queryString_;
    std::vector<std::string> scopes_;
    std::vector<Ref<KXMetadataItem>> results_;
    std::atomic<int> flags_{0};
    std::atomic<bool> running_{false}, cancelled_{false}, deleted_{false};
    // The search runs on a detached thread that keeps the query alive; stopQuery waits for it.
    std::mutex bodyLock_;
    std::condition_variable bodyDone_;
    bool bodyRunning_ = false;
    std::thread::id bodyThread_;
    int listener_ = 0;
};
