#pragma once
// A user-made, ordered list of library items: collection files ("fcol"), lists the browsers
// build, and the root's virtual collections stored in the user folder under their names. A
// stored name is only ever a single path component, never "." or "..", and never one of the
// folder's own files.

#include "app/library/items/KXFile.h"

class KXFileCollection : public KXFile {
public:
    static KXFileClass fileClass();
    static Ref<KXFileCollection> createWithName(const std::string& name);
    static Ref<KXFileCollection> createWithPath(const std::string& path);
    // Whether a collection may store itself in the user folder under this name.
    static bool isStorableName(const std::string& name);
    // The file a collection of that name stores itself in, in the user folder's collections
    // folder; empty for a name that may not be stored.
    static std::string storagePathForName(const std::string& name);

    void generalInit() override;
    bool isDirectory() const override { return true; }
    bool isBuiltInFile() const override { return true; }
    std::string defaultChildBaseName() const override { return "New Item"; }
    bool isReadOnly() const override { return readOnly_.load(); }
    void setIsReadOnly(bool v) { readOnly_.store(v); }
    bool wantsUniquePages() const override { return wantsUniquePages_.load(); }
    void setWantsUniquePages(bool v) { wantsUniquePages_.store(v); }
    bool shouldWriteToDisk() const { return shouldWriteToDisk_.load(); }
    void setShouldWriteToDisk(bool v) { shouldWriteToDisk_.store(v); }
    bool loadFiles() const { return loadFiles_.load(); }
    void setLoadFiles(bool v) { loadFiles_.store(v); }
    void setDiskBased(bool v);

    void moveFilesToIndex(const std::vector<Ref<KXFile>>& files, long index);
    void moveFilesAtPathsToIndex(const std::vector<std::string>& paths, long index);
    void removeFilesAtPaths(const std::vector<std::string>& paths);
    // Orders the members (stable) by the comparison.
    void sortContents(const std::function<bool(const Ref<KXFile>&, const Ref<KXFile>&)>& less);
    void removeFilesFromArray(const std::vector<Ref<KXFile>>& files);
    void deleteFilesFromArray(const std::vector<Ref<KXFile>>& files);
    // Takes out the members from `first` on and hands them back to the file manager, which
    // drops those nobody else uses (trimming and clearing the recent lists).
    void removeFilesFromIndex(size_t first);
    // Moves the paths to the front, keeps at most `limit` entries (the recent lists).
    void addRecentPaths(const std::vector<std::string>& paths, size_t limit = 10);

    // Writes the snapshot atomically: to its own path when disk-based, else to the user
    // folder under its name. Answers whether a file was written.
    bool writeToDisk();

    void threadedLoadMethod() override;
    bool threadedCacheMethod() override;
    void unload() override;
    void refresh() override;

    int64_t statusForFile(const Ref<KXFile>& member) override;
    void fileDidLoad(const Ref<KXFile>& member) override;
    void fileDidChange(const Ref<KXFile>& member) override;
    void fileWillBeDeleted(const Ref<KXFile>& member) override;

protected:
    KXFileCollection() = default;
    friend struct ::ObjectFactory;

private:
    std::atomic<bool> readOnly_{true}, shouldWriteToDisk_{true}, wantsUniquePages_{false}, loadFiles_{false};
};
