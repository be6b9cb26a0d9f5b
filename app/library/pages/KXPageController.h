#pragma once
// The project's list of media pages ("/Pages"): unique page names, new pages, restoring the
// pages from the project ("_projPages" holds this item's snapshot) and queries across pages.

#include "app/foundation/ground/KeptEntries.h"
#include "app/library/items/KXFile.h"

class KXMediaPage;

class KXPageController : public KXFile {
public:
    static KXFileClass fileClass();
    static Ref<KXPageController> createWithPath(const std::string& path);
    static Ref<KXPageController> defaultController();

    void generalInit() override;
    bool isDirectory() const override { return true; }
    bool isBuiltInFile() const override { return true; }
    bool isReadOnly() const override { return false; }
    bool isDiskBased() const override { return false; }

    std::string nextUniquePageName(const std::string& base = {}) const;
    bool isThisNameUnique(const std::string& name) const;
    Ref<KXMediaPage> addNewEmptyPage();
    Ref<KXMediaPage> firstPage();
    Ref<KXMediaPage> addNewPageWithPaths(const std::vector<std::string>& paths, long index = -1);
    // A page for a dropped folder, named after it at once.
    Ref<KXMediaPage> addSubdirectoryWithPaths(const std::vector<std::string>& paths, long index = -1);
    // Pages of the list among the paths move to the index (they are never copied); the other
    // items go onto one new page there, moved or copied.
    void moveFilesAtPathsToIndex(const std::vector<std::string>& paths, long index);
    void copyFilesAtPathsToIndex(const std::vector<std::string>& paths, long index);
    // Every page away (and the kept entries), one empty page in their place.
    void removeAllPages();
    void deletePages(const std::vector<Ref<KXFile>>& pages, bool replaceWithEmptyFiles);
    // Clips on every page that play the file at the path (their own path or their media's).
    std::vector<Ref<KXFile>> clipsMatchingFilePath(const std::string& path) const;
    std::vector<Ref<KXFile>> clipsMatchingClipName(const std::string& name) const;
    std::vector<Ref<KXFile>> allMissingClips() const;
    // The pages' snapshots with the entries the last load kept back where they were.
    Value createSnapshot() override;
    // An entry that makes no page (no dictionary) is kept as it is.
    void loadSnapshot(const Value& snap) override;
    // The movies the clips of a page list's snapshot use, looked up (made and registered when
    // missing) on several threads, as its restore looks them up first. Any thread.
    static std::vector<Ref<KXFile>> lookUpMediaAhead(const Value& snap);
    void finishCancelLoad() override;

    int64_t statusForFile(const Ref<KXFile>& f) override;
    void fileWillBeDeleted(const Ref<KXFile>& f) override;

protected:
    KXPageController() = default;
    friend struct ::ObjectFactory;

private:
    void adopt(const Ref<KXFile>& page);
    KeptEntries kept_;
    void placeFilesAtPaths(const std::vector<std::string>& paths, long index, bool copy);
};
