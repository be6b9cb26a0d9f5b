#pragma once
// A saved search: its contents are the library items a metadata query finds, plus the items of
// the library's own tree that a local predicate matches. Query-string searches run through a
// KXMetadataQuery; the results are rebuilt under one lock per search, whichever thread asks.

#include <mutex>

#include "app/library/items/KXFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/metadata/MDPredicate.h"

class KXMetadataQuery;

class KXSearchFile : public KXFile {
public:
    static constexpr const char* kExcludedTypes =
        "(kMDItemSupportFileType != 'MDSystemFile') && (kMDItemContentType != 'com.apple.mail.emlx') && "
        "(kMDItemContentType != 'public.vcard')";

    static KXFileClass fileClass();
    static Ref<KXSearchFile> createWithQueryString(const std::string& query);
    // A search for a predicate; its path is the predicate's format string.
    static Ref<KXSearchFile> createWithPredicate(const std::shared_ptr<mdpredicate::Predicate>& predicate);
    // A smart-folder file on disk (its stored raw query and scopes are run).
    static Ref<KXSearchFile> createWithPath(const std::string& path);
    // The raw query and scopes a smart-folder file stores under "RawQueryDict"; false when
    // the file cannot be read or lacks one of them.
    static bool readSmartFolder(const std::string& path, std::string* rawQuery, std::vector<std::string>* scopes);
    // Items of the tree that match, depth first, a match before its matching descendants.
    static std::vector<Ref<KXFile>> searchFiles(const std::vector<Ref<KXFile>>& files,
                                                const std::shared_ptr<mdpredicate::Predicate>& predicate, int depth,
                                                bool ignoreDuplicates = false);
    // The attributes a local predicate sees of an item.
    static Value::Dictionary predicateAttributes(const Ref<KXFile>& file);

    void generalInit() override;
    bool isDirectory() const override { return true; }
    bool isReadOnly() const override { return true; }
    bool isBuiltInFile() const override { return true; }

    std::string queryString() const { return queryString_.get(); }
    void setQueryString(const std::string& q) { queryString_.set(q); }
    // The predicate's format string; empty for none.
    std::string predicate() const { return predicate_.get(); }
    void setPredicate(const std::shared_ptr<mdpredicate::Predicate>& p) { predicate_.set(p ? p->format() : ""); }
    std::string localPredicate() const { return localPredicate_.get(); }
    void setLocalPredicate(const std::string& p) { localPredicate_.set(p); }
    std::vector<std::string> searchScopes() const { return searchScopes_.get(); }
    void setSearchScopes(const std::vector<std::string>& s) { searchScopes_.set(s); }
    bool isGathering() const;
    void stop();
    bool cancelLoad() override;

    void threadedLoadMethod() override;
    void updateContents();
    void unload() override;
    void refresh() override;
    Ref<KXFile> parent() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void prepareToBeDeleted() override;

    int64_t statusForFile(const Ref<KXFile>&) override { return kxfilestatus::NotLoaded; }

protected:
    KXSearchFile() = default;
    friend struct ::ObjectFactory;

private:
    void queryNote(const std::string& name);
    // Runs a query text over the scopes on the metadata query (not while it gathers).
    void startQuery(const std::string& raw, const std::vector<std::string>& scopes, const char* failure);
    void startSearchFromPredicate();
    void localWalk();

    LockedValue<std::string> queryString_, predicate_, localPredicate_;
    LockedValue<std::vector<std::string>> searchScopes_;
    Ref<KXMetadataQuery> diskQuery_;
    std::vector<NotificationToken> tokens_;
    std::mutex updateLock_;  // one rebuild of the contents at a time
    std::mutex localLock_;
    std::vector<Ref<KXFile>> localFilesResults_;
    std::atomic<bool> doCancel_{false};
};
