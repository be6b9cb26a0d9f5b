#pragma once
// A library item: one object per path (a file or folder on disk, a virtual path such as
// "/Root", a "jexo:/" path, or "KXFile:/<id>" for an empty placeholder). Kinds are
// subclasses whose KXFileClass entries register themselves in the catalogue of kinds
// (KXFileKinds.h); the registry's order decides which kind wins a path. The load status follows the delegates' needs; loading runs on the file manager's
// queues under the item's write lock.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/inspectors/InspectorObject.h"
#include "app/library/items/KXFileDelegateProtocol.h"
#include "app/library/items/KXFileTypes.h"
#include "platform/basics/RWLock.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Value.h"

class KXFile;
class KXMenuRep;
class KXMetadataItem;
namespace ui {
class Image;
}
namespace mdpredicate {
class Predicate;
}

// One registered kind: the class operations of a library item kind.
struct KXFileClass {
    std::string className;  // "KXAVFFile"
    std::string kind;       // "Movie"; empty for none
    int64_t type = 0;
    bool allowTypeCheck = true;
    bool isDirectoryClass = false;
    std::vector<std::string> supportedFileExtensions;  // lower case
    std::vector<std::string> supportedUTIs;
    std::string mdSearchKindString = "(false)";
    // A predicate text over metadata attributes that matches items of the kind.
    std::string kindPredicate = "FALSEPREDICATE";
    // Defaults: the path's extension (any case) is in supportedFileExtensions; a metadata item
    // whose content-type tree holds one of supportedUTIs, else the extension test.
    std::function<bool(const std::string& path)> canInitWithPath;
    std::function<bool(const KXMetadataItem& item)> canInitWithMetadataItem;
    std::function<Ref<KXFile>(const std::string& path)> createWithPath;
    std::function<Ref<KXFile>(const Ref<KXMetadataItem>& item)> createWithMetadataItem;

    bool acceptsPath(const std::string& path) const;
    bool acceptsMetadataItem(const KXMetadataItem& item) const;
};

class KXFile : public Object, public KXFileDelegateProtocol, public InspectableObjectProtocol {
public:
    // Inspection. The file inspector is made on first use by the installed maker and joins the
    // inspector registry; without a maker these do nothing.
    static Hook<Ref<InspectorObject>()> fileInspectorMaker;
    static Ref<InspectorObject> fileInspector();
    Ref<InspectorObject> inspectorInstance() const override { return fileInspector(); }
    // The item alone (after uninspectAll) or in addition; nothing for nullptr or a placeholder.
    static void inspectThisObject(const Ref<KXFile>& file);
    static void inspectThisObjectToo(const Ref<KXFile>& file);
    static void uninspectThisObject(const Ref<KXFile>& file);
    static void uninspectAll();
    static Ref<Object> firstInspectedObject();

    // Registry of kinds (process-wide, ordered, each class name once).
    static void registerFileClass(const KXFileClass& cls);
    static const KXFileClass* classForFileType(int64_t type);  // logs and nullptr for none
    static const KXFileClass* classForFileAtPath(const std::string& path);
    static const KXFileClass* classForMetadataItem(const Ref<KXMetadataItem>& item);
    static std::vector<std::string> supportedKinds();
    static std::string searchStringForKinds(const std::vector<std::string>* kinds);
    // The OR of the kind predicates of the registered classes of those kinds, in registry
    // order; always false for none.
    static std::shared_ptr<mdpredicate::Predicate> searchPredicateForKinds(const std::vector<std::string>* kinds);
    static std::vector<std::string> allSupportedUTIs();
    // Registers the catalogue's kinds in rank order (once).
    static void classInit();

    // New items (not looked up in the file manager's registry).
    static Ref<KXFile> fileAtPath(const std::string& path);
    static Ref<KXFile> fileAtPathOfType(const std::string& path, int64_t type);
    static Ref<KXFile> fileForMetadataItem(const Ref<KXMetadataItem>& item);
    // Base items (used by kinds that have no class of their own yet).
    static Ref<KXFile> createWithPath(const std::string& path);
    static Ref<KXFile> createWithMetadataItem(const Ref<KXMetadataItem>& item);
    static Ref<KXFile> createEmptyFile();
    static std::string resolveAliasFilePath(const std::string& path);

    // An item of a registered kind that has no class of its own: a base item with the kind's
    // type number.
    static Ref<KXFile> createStubWithPath(const std::string& className, const std::string& path);

    static int64_t nextUniqueID();
    static void loadedFileWithUniqueID(int64_t uid);
    static bool synopsisEnabled();

    // Identity and names.
    virtual int64_t type() const { return type_.load(); }
    std::string kind() const;
    int64_t status() const { return status_.load(); }
    void setStatus(int64_t status) { status_.store(status); }
    int64_t uniqueFileID() const { return uniqueFileID_.load(); }
    std::string filePath() const { return filePath_.get(); }
    virtual void setFilePath(const std::string& path);
    virtual std::string fileName() const { return fileName_.get(); }
    void setFileName(const std::string& name) { fileName_.set(name); }
    std::string name() const { return fileName(); }
    std::string fileType() const { return fileType_.get(); }
    std::string fileDescription() const { return fileDescription_.get(); }
    void setFileDescription(const std::string& d) { fileDescription_.set(d); }
    std::string extendedFileDescription() const { return extendedFileDescription_.get(); }
    void setExtendedFileDescription(const std::string& d) { extendedFileDescription_.set(d); }
    virtual std::string fileInfo() const { return fileDescription(); }
    virtual std::string mediaFilePath() const { return filePath(); }
    virtual int64_t mediaFileType() const { return type(); }
    Value relinkHint() const { return relinkHint_.get(); }
    void setRelinkHint(const Value& hint) { relinkHint_.set(hint); }
    Ref<KXMetadataItem> metaData() const { return metaData_.get(); }
    void setMetaData(const Ref<KXMetadataItem>& item) { metaData_.set(item); }
    Value metaDataForKey(const std::string& key) const;

    virtual bool isDiskBased() const { return isDiskBased_.load(); }
    bool isEmptyFile() const { return isEmptyFile_; }
    virtual bool isDirectory() const { return false; }
    virtual bool isReadOnly() const { return true; }
    virtual bool isBuiltInFile() const { return false; }
    virtual bool showWarning() const { return false; }
    virtual bool canBePreloaded() const { return false; }
    virtual bool wantsUniquePages() const { return false; }
    virtual bool allowAutomaticRelinking() const { return true; }
    virtual int64_t synopsisMetadataVersion() const { return 0; }
    bool isDeleted() const { return deleted_.load(); }
    bool deletedByForce() const { return deletedByForce_.load(); }
    bool isLocked() const { return isLocked_.load(); }
    void setIsLocked(bool v) { isLocked_.store(v); }
    bool revertOnEject() const { return revertOnEject_.load(); }
    void setRevertOnEject(bool v) { revertOnEject_.store(v); }
    bool inspected() const override { return inspected_.load(); }
    void setInspected(bool v) override { inspected_.store(v); }
    bool releaseIconOnUnload() const { return releaseIconOnUnload_.load(); }
    void setReleaseIconOnUnload(bool v) { releaseIconOnUnload_.store(v); }
    bool contentsMenuNeedsRefresh() const { return contentsMenuNeedsRefresh_.load(); }
    void setContentsMenuNeedsRefresh(bool v) { contentsMenuNeedsRefresh_.store(v); }
    // The cached one-level menu of the children, rebuilt under the item lock when stale;
    // nullptr for an item that is not a directory.
    Ref<KXMenuRep> contentsMenu();
    void refreshContentsMenu();
    // The text of the submenu of a directory without children; empty for none.
    virtual std::string emptyDirectoryString() const { return {}; }
    bool shouldStoreContentsInSnapshot() const { return shouldStoreContentsInSnapshot_; }
    void setShouldStoreContentsInSnapshot(bool v) { shouldStoreContentsInSnapshot_ = v; }
    bool contentsIsSearchable() const { return contentsIsSearchable_; }
    void setContentsIsSearchable(bool v) { contentsIsSearchable_ = v; }
    bool contentsCanBeRemovedByUser() const { return contentsCanBeRemovedByUser_; }
    void setContentsCanBeRemovedByUser(bool v) { contentsCanBeRemovedByUser_ = v; }
    bool contentsCanBeAddedByUser() const { return contentsCanBeAddedByUser_; }
    void setContentsCanBeAddedByUser(bool v) { contentsCanBeAddedByUser_ = v; }

    // Frame geometry.
    virtual int64_t sizingMode() const { return sizingMode_.load(); }
    void setSizingMode(int64_t m) { sizingMode_.store(m); }
    gfx::Size size() const { return size_.get(); }
    void setSize(gfx::Size s) { size_.set(s); }
    double fps() const { return fps_.load(); }
    void setFps(double f) { fps_.store(f); }
    double durationInSeconds() const { return durationInSeconds_.load(); }
    void setDurationInSeconds(double d) { durationInSeconds_.store(d); }

    // Paths.
    virtual Ref<KXFile> parent();
    virtual void setParent(const Ref<KXFile>& parent);
    std::vector<Ref<KXFile>> pathComponents();
    void addLocalizedPath(const std::string& path);
    void removeLocalizedPath(const std::string& path);
    std::vector<std::string> localizedPaths() const;
    virtual Ref<KXFile> createVersionWithFilePath(const std::string& path);

    // Per-file attributes (plist values), under their own lock.
    Value attributeForKey(const std::string& key);
    Value valueForAttribute(const std::string& key) { return attributeForKey(key); }
    void setAttribute(const Value& value, const std::string& key);
    void removeAttributeForKey(const std::string& key);
    Value::Dictionary attributes() const;
    // The attributes as a keyed archive, made again only after they changed.
    std::optional<Value::Data> archivedAttributes() const;

    // Icon: encoded image bytes (PNG or JPEG) or empty.
    Value::Data copyLockRetainedIcon() const;
    void setIcon(const Value::Data& icon);
    bool loadCachedThumbnailIfAvailable();
    // The icon decoded at the size a menu item shows (14 x 14), or nullptr for none: decoded once
    // for each icon the item holds, however many menus list it.
    Ref<ui::Image> menuIcon() const;
    // The icon for a view that shows the item. Kinds that make their icon only once it is shown
    // start making it here when there is none (off the calling thread); the item's delegates hear
    // fileDidChange when it is set.
    Value::Data iconForDisplay();

    // Snapshot.
    virtual Value createSnapshot();
    virtual void loadSnapshot(const Value& snap);
    // createSnapshot's own fields, without the contents a kind that snapshots them itself adds.
    Value createSnapshotWithoutContents();

    // Delegates.
    bool addDelegate(const Ref<Object>& delegate, bool updateStatus = true);
    void removeDelegate(const Ref<Object>& delegate, bool updateStatus = true);
    size_t delegateCount() const;
    // With no delegate, no delegate can be added from now on (the item is being purged).
    bool claimIfUnused();
    std::vector<Ref<Object>> delegateObjects() const;
    std::vector<std::string> delegateDisplayNames();
    virtual bool inUse();
    void notifyDelegatesFileDidChange();
    void notifyDelegatesFileWasLoaded();
    void notifyDelegatesFileWillBeDeleted();

    // Load state.
    virtual void updateStatus();
    // `whileLoaded` runs under the load's lock once a load here succeeds.
    bool loadIfNeeded(const std::function<void()>& whileLoaded = {});
    // Loads the item if needed and hands its contents to `use` under the item's lock, so no
    // queued unload empties or purges them meanwhile; false when it does not load.
    bool useLoadedContents(const std::function<void(const std::vector<Ref<KXFile>>&)>& use);
    virtual void threadedLoadMethod();
    // A view wants the icon, which is empty (see iconForDisplay).
    virtual void iconWanted() {}
    virtual bool threadedCacheMethod() { return true; }
    virtual bool finishCacheMethod() { return true; }
    virtual void clearCache();
    void clearCacheIfNeeded();
    virtual void unload();
    virtual bool cancelLoad() { return false; }
    virtual void finishCancelLoad() {}
    bool doSynchronousLoad();
    void finishedSynchronousLoad() { performingSynchronousLoad_.store(false); }
    virtual void fileChanged(const std::string& path, uint32_t flags);
    virtual void refresh();

    // Contents (directory-like kinds). The readers below go through contents(), so kinds that
    // compute their children answer them too; walks into subdirectories visit each directory
    // once, so a collection that holds itself ends.
    virtual std::vector<Ref<KXFile>> contents() const;
    size_t contentsCount() const { return contents().size(); }
    Ref<KXFile> fileAtIndex(size_t index) const;  // nullptr past the end
    std::vector<Ref<KXFile>> filesAtIndexes(const std::vector<size_t>& indexes) const;
    // This item or the first match in its subtree, depth first; nullptr for none.
    Ref<KXFile> fileForUniqueID(int64_t uid);
    Ref<KXFile> fileForName(const std::string& name);  // nothing for an item without a name
    // All children for a null predicate.
    std::vector<Ref<KXFile>> filteredContentsUsingPredicate(
        const std::shared_ptr<mdpredicate::Predicate>& predicate) const;
    // The non-directory items of the whole subtree, in order; the item's own parent is skipped.
    std::vector<Ref<KXFile>> recursiveFilteredContentsUsingPredicate(
        const std::shared_ptr<mdpredicate::Predicate>& predicate, bool includeEmptyFiles);
    std::vector<Ref<KXFile>> inspectedContents() const;
    // The item of this subtree whose children hold file; a virtual directory never descends
    // into one on disk.
    Ref<KXFile> parentOfFile(const Ref<KXFile>& file);
    void reverseOrder();
    // Placeholders: all (then the delegates hear of it), the run at the end (quietly), the
    // run that holds the index when a placeholder is there (then the delegates hear of it).
    void trimAllEmptyFiles();
    void trimExcessEmptyFiles();
    void trimExcessEmptyFilesAtIndex(size_t index);
    // The attributes a predicate over library items sees.
    Value::Dictionary predicateAttributes() const;
    std::string nextUniqueNameWithBaseString(const std::string& base) const;
    // The base of a new child's name when none is given.
    virtual std::string defaultChildBaseName() const { return "File"; }

    // The item lock: loading, caching, unloading and rebuilding the contents menu.
    void rdlock() { fileLock_.rdlock(); }
    void wrlock() { fileLock_.wrlock(); }
    bool tryrdlock() { return fileLock_.tryRdLock(); }
    void unlock() { fileLock_.unlock(); }

    // As the delegate of its children.
    void fileDidLoad(const Ref<KXFile>&) override {}
    void fileDidChange(const Ref<KXFile>&) override {}
    int64_t statusForFile(const Ref<KXFile>&) override { return kxfilestatus::NotLoaded; }
    void fileWillBeDeleted(const Ref<KXFile>&) override {}
    std::string fileDelegateDisplayName(const Ref<KXFile>&) override { return {}; }

    void prepareToBeDeleted() override;
    std::string className() const override;
    std::string description() const override;

    // Initialisers (kinds chain them from their factories).
    virtual void generalInit();
    void initWithPath(const std::string& path);
    void initWithMetadataItem(const Ref<KXMetadataItem>& item);
    void initEmptyFile();

protected:
    KXFile();
    friend struct ::ObjectFactory;

    // loadSnapshot's own fields and contents; with takeName false the stored name is left alone
    // (a kind that names itself), without the snapshot being copied to take the name out.
    void restoreSnapshot(const Value& snap, bool takeName);

    void setType(int64_t t) { type_.store(t); }
    void setIsDiskBased(bool v) { isDiskBased_.store(v); }
    void setFileType(const std::string& t) { fileType_.set(t); }
    void setKindClass(const KXFileClass* cls) { kindClass_ = cls; }
    void markEmpty() { isEmptyFile_ = true; }
    static const KXFileClass* registeredClass(const std::string& className);
    // Makes a T, tags it with its registered class and runs init on it.
    template <class T, class Init>
    static Ref<T> makeKind(const std::string& className, Init&& init) {
        auto f = makeObject<T>();
        f->setKindClass(registeredClass(className));
        init(*f);
        return f;
    }
    // Empties the children and stops being their delegate; answers the old children.
    std::vector<Ref<KXFile>> releaseContents();
    // Children of directory-like kinds, under their own lock.
    mutable std::mutex contentsLock_;
    std::vector<Ref<KXFile>> contents_;
    bool hasContents_ = false;

private:
    std::vector<Ref<KXFileDelegateProtocol>> delegatesCopy(std::vector<Ref<Object>>* owners = nullptr) const;

    std::atomic<int64_t> type_{0};
    std::atomic<int64_t> status_{0};
    std::atomic<bool> inspected_{false};
    LockedValue<std::string> filePath_;
    LockedValue<std::string> fileName_;
    mutable std::mutex localizedLock_;
    std::vector<std::string> filePathsArray_;
    LockedValue<std::string> fileType_;
    LockedValue<std::string> fileDescription_;
    LockedValue<std::string> extendedFileDescription_;
    mutable std::mutex iconLock_;
    Value::Data icon_;
    uint64_t iconGeneration_ = 0;  // raised at every change of icon_, under iconLock_
    mutable Ref<ui::Image> menuIcon_;
    mutable uint64_t menuIconGeneration_ = ~uint64_t(0);  // the icon menuIcon_ was made of
    LockedValue<Ref<KXMetadataItem>> metaData_;
    mutable std::mutex attributesLock_;
    Value::Dictionary attributes_;
    // attributes_ archived, kept until they change: a snapshot of thousands of items archives
    // only the ones changed since the last.
    mutable std::optional<Value::Data> archivedAttributes_;
    std::atomic<bool> revertOnEject_{true};
    RWLock fileLock_;
    mutable std::mutex delegatesLock_;
    std::vector<WeakRef<Object>> delegates_;
    std::atomic<bool> deleted_{false};
    std::atomic<bool> deletedByForce_{false};
    bool claimed_ = false;  // under delegatesLock_
    std::atomic<bool> performingSynchronousLoad_{false};
    std::atomic<int64_t> sizingMode_{0};
    LockedValue<gfx::Size> size_;
    std::atomic<double> fps_{30};
    std::atomic<double> durationInSeconds_{0};
    std::atomic<int64_t> uniqueFileID_{0};
    bool isEmptyFile_ = false;
    LockedValue<WeakRef<KXFile>> parentWeak_;
    LockedValue<Ref<KXFile>> parent_;
    std::atomic<bool> isDiskBased_{false};
    std::atomic<bool> isLocked_{false};
    LockedValue<Value> relinkHint_;
    // The last hint archived or read as an archive, with its archive: a snapshot of the same hint
    // takes it as it is.
    mutable LockedValue<std::shared_ptr<const std::pair<Value, Value::Data>>> archivedRelinkHint_;
    std::atomic<bool> contentsMenuNeedsRefresh_{false};
    LockedValue<Ref<KXMenuRep>> contentsMenu_;
    std::atomic<bool> releaseIconOnUnload_{true};
    bool contentsIsSearchable_ = true;
    bool shouldStoreContentsInSnapshot_ = true;
    bool contentsCanBeRemovedByUser_ = true;
    bool contentsCanBeAddedByUser_ = true;
    const KXFileClass* kindClass_ = nullptr;
};
