#pragma once
// The operations the file manager queues: one load or one unload of one item. Each is a
// delegate of its item that never makes it needed, so the item's deletion cancels it.

#include "app/library/items/KXFile.h"
#include "app/library/items/KXOperationQueue.h"

class KXMediaFileOperation : public KXOperation, public KXFileDelegateProtocol {
public:
    Ref<KXFile> mediaFile() const;
    // Until its item is let go (the end of its load, or its teardown): what a walk of the
    // queue's items finds.
    bool holdsWork() const override { return holdsFile_.load(); }

    void fileDidLoad(const Ref<KXFile>&) override {}
    void fileDidChange(const Ref<KXFile>&) override {}
    int64_t statusForFile(const Ref<KXFile>&) override { return kxfilestatus::NotLoaded; }
    void fileWillBeDeleted(const Ref<KXFile>&) override { cancel(); }
    std::string fileDelegateDisplayName(const Ref<KXFile>&) override { return {}; }

protected:
    KXMediaFileOperation() = default;
    Ref<KXFile> takeFile();
    void setFile(const Ref<KXFile>& file);

private:
    mutable std::mutex lock_;
    Ref<KXFile> mediaFile_;
    std::atomic<bool> holdsFile_{false};  // mediaFile_ is set; changed under lock_
};

class KXMediaLoadOperation : public KXMediaFileOperation {
public:
    static Ref<KXMediaLoadOperation> initWithFileObject(const Ref<KXFile>& file);
    // Counted in each tally from now until it ends, is dropped, or is cancelled before it starts:
    // what a walk of its queue for such operations would count, without the walk. Called once,
    // before the operation is queued.
    using Tally = std::shared_ptr<std::atomic<size_t>>;
    void countIn(std::vector<Tally> tallies);
    void main() override;
    void cancel() override;
    void prepareToBeDeleted() override;

protected:
    KXMediaLoadOperation() = default;
    friend struct ::ObjectFactory;

private:
    void leaveTally();
    std::vector<Tally> tallies_;  // set once, before the operation is queued
    std::atomic<bool> inTally_{false};
};

class KXMediaUnloadOperation : public KXMediaFileOperation {
public:
    static Ref<KXMediaUnloadOperation> initWithFileObject(const Ref<KXFile>& file);
    void main() override;
    void prepareToBeDeleted() override;

protected:
    KXMediaUnloadOperation() = default;
    friend struct ::ObjectFactory;
};
