#pragma once
// The "/Synopsis" directory (when Synopsis support is on): a live metadata query for movies
// carrying Synopsis analysis metadata. It records the paths reported; the directory itself
// lists nothing, since no reader of that metadata exists.

#include "app/library/items/KXFile.h"
#include "platform/foundation/NotificationCenter.h"

class KXMetadataQuery;

class KXSynopsisFileManager : public KXFile {
public:
    static constexpr const char* kCondition =
        "(video_synopsis_version >= 0) || (video_synopsis_descriptors = \"**\"cd)";
    static KXFileClass fileClass();
    static Ref<KXSynopsisFileManager> createWithPath(const std::string& path);

    void generalInit() override;
    bool isDirectory() const override { return true; }
    bool isBuiltInFile() const override { return true; }
    bool isReadOnly() const override { return true; }
    bool wantsUniquePages() const override { return true; }
    bool isDiskBased() const override { return false; }
    std::string emptyDirectoryString() const { return "No Synposis files detected"; }
    Ref<KXFile> parent() override;
    void refresh() override {}

    void threadedLoadMethod() override;
    void startSearchFromQueryString();
    std::vector<std::string> foundFilePaths() const;
    const Ref<KXMetadataQuery>& diskQuery() const { return diskQuery_; }

    int64_t statusForFile(const Ref<KXFile>&) override { return kxfilestatus::Loaded; }
    void fileDidLoad(const Ref<KXFile>& child) override;
    void prepareToBeDeleted() override;

protected:
    KXSynopsisFileManager() = default;
    friend struct ::ObjectFactory;

private:
    void queryNote();

    Ref<KXMetadataQuery> diskQuery_;
    std::vector<NotificationToken> tokens_;
    mutable std::mutex foundLock_;
    std::vector<std::string> foundFilePaths_;
};

// Per-file Synopsis metadata; no reader exists, so making one always fails.
class KXSynopsisMetadataItem : public Object {
public:
    static Ref<KXSynopsisMetadataItem> initWithURL(const std::string& path);
};
