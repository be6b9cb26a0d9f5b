#pragma once
// The text and image source library, one per process: the composition-scene text and image
// sources (type 2: the ".qtz" files of "qcTextSources" and "qcImageSources" with a text or an
// image input, "~.qtz" text backups left out, none while that treatment is off; nothing renders
// them here) and the Vuo text sources (type 13) found in "vuoTextSources", each of the user
// folder and then of each system folder, with the user's settings
// from its library file in the user folder ("SavedTXTIMGSrcs", a property-list dictionary
// {"rawAssets"}; there are no favourites). The first file of a name wins. It builds the menus of
// the text-source and image-source pop-ups and answers the default source of each kind.
//
// Category rows: 0 "Text Sources", 1 "Image Sources" (no divider); rows sorted by type, then
// name; one asset row at a time; no drags. "TXTIMGListChangedNotification" (object nullptr)
// follows every change. The main library reads its library file when it is made; its first scan
// and every watched folder's change read the folders on its scan thread (each file under the
// scan guard, platform/basics/ScanGuard.h) and put the list found in place on the main thread
// after the shown asset's edits are stored and the library saved, so no file in a folder holds
// up the launch and nothing made since the last save is lost.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/assets/AssetRefTXTIMG.h"
#include "app/assets/AssetTypeController.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Hook.h"

inline constexpr const char* kTXTIMGListChangedNotification = "TXTIMGListChangedNotification";

class AssetMgrTXTIMG : public AssetTypeController<AssetRefTXTIMG> {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kDirectPlayback = "<Direct Playback>";

    // Watches a folder: changed runs (on the watcher's thread) when the folder or an entry in it
    // changes, for as long as the answer is held (installed by the shell).
    static Hook<Ref<Object>(const std::string& folder, std::function<void(const std::string& path)> changed)>
        folderWatcher;
    // Runs on the scanning thread before each composition of a scan is read (tests hold a scan
    // there).
    static Hook<void(const std::string& path)> scanWillRead;
    // The source folders of a kind ("vuoTextSources", ...): the user folder's, then each system
    // folder's.
    static std::vector<std::string> sourceFolders(const std::string& name);
    // The folders whose changes rescan: the user folder's "qcTextSources" and "qcImageSources",
    // and the system folders' three source folders.
    static std::vector<std::string> watchedFolders();

    // The library of the user folder, made on first use with its file read, watching its
    // folders, its first scan started (see scanned).
    static Ref<AssetMgrTXTIMG> mainInstance();
    // The main library when it has been made, else nullptr (nothing is scanned).
    static Ref<AssetMgrTXTIMG> existingInstance();
    // Drops the main library without saving; the next mainInstance scans again.
    static void tearDownMainInstance();
    static std::string defaultLibraryPath();
    // A library kept in the file at path; nothing is scanned yet.
    static Ref<AssetMgrTXTIMG> initWithLibraryPath(const std::string& path);

    // Rescans the folders, applies the library file, refills the rows and posts. Changes not
    // saved are dropped: call saveLib first to keep them. Builds of the Vuo text sources that
    // the compile cache lacks are started after the list is complete, off the calling thread.
    void loadAssets();
    // A watched folder changed (any thread): the folders are read off the main thread; then, on
    // it, the inspected source is uninspected (its edits stored), the library saved and the list
    // found put in place as loadAssets does.
    void fileChanged(const std::string& path);
    // Whether a scan's list is in place.
    bool scanned() const { return scanned_.load(); }
    // Returns once the scans started so far have read the folders.
    void waitForScans() {
        scanQueue_->sync([] {});
    }
    // Records without an integer "type" and a string "name" are skipped. A saved copy (a
    // deletable record) is listed again with its resource when that file exists; any other
    // record no scan found becomes a missing, deletable placeholder.
    void mergeLibrary(const Value& library) override;

    // The enabled, present text sources in list order; the image form leads with
    // "<Direct Playback>" (no represented object). Items carry the asset as represented object.
    Ref<KXMenuRep> createMenuRepForTXTAssets() const;
    Ref<KXMenuRep> createMenuRepForIMGAssets() const;

    // The first enabled, present asset in list order of that kind (and type); nullptr for none.
    Ref<AssetRefTXTIMG> firstTXTAsset() const { return firstAsset(true, -1); }
    Ref<AssetRefTXTIMG> firstIMGAsset() const { return firstAsset(false, -1); }
    Ref<AssetRefTXTIMG> firstQCTXTAsset() const { return firstAsset(true, AssetRefTXTIMG::kCompositionSceneType); }
    Ref<AssetRefTXTIMG> firstQCIMGAsset() const { return firstAsset(false, AssetRefTXTIMG::kCompositionSceneType); }
    Ref<AssetRefTXTIMG> firstVuoTXTAsset() const { return firstAsset(true, AssetRefTXTIMG::kVuoType); }

    // Only the assets: there are no favourites.
    Value createLibrarySnapshot() const override;

    // Two rows, neither a divider.
    int numberOfCategoryRows() const override { return 2; }
    bool isDividerRow(int) const override { return false; }
    bool allowsMultipleAssetRows() const override { return false; }
    // Duplicate, Delete, Clean Missing, Enable All, Disable All.
    bool offers(Action action) const override;
    const char* listChangedNotification() const override { return kTXTIMGListChangedNotification; }

    // Vuo builds started by scans and not finished yet.
    int pendingBuilds() const;
    // Returns once every build started so far has finished.
    void waitForBuilds() const;
    // Waits for the scan under way and the builds, then drops the lists.
    void prepareToBeDeleted() override;

protected:
    explicit AssetMgrTXTIMG(std::string path);

    std::vector<std::string> fixedRowTitles() const override { return {"Text Sources", "Image Sources"}; }
    bool inFixedRow(int row, const AssetRefTXTIMG& asset) const override {
        return row == 0 ? asset.isTXT() : row == 1 && asset.isIMG();
    }
    int compare(const AssetRefTXTIMG& a, const AssetRefTXTIMG& b) const override { return a.typeAndNameCompare(b); }
    // A deletable copy of the same type, text flag, resource and content.
    Ref<AssetRefTXTIMG> copyOf(const AssetRefTXTIMG& source) override;
    void inspectAsset(const Ref<AssetRefTXTIMG>& asset) override;
    void uninspectAsset(const Ref<AssetRefTXTIMG>& asset) override;

private:
    Ref<AssetRefTXTIMG> firstAsset(bool text, int64_t type) const;
    Ref<KXMenuRep> menu(bool text) const;
    // What a scan of the folders found: the sources in list order and the paths to build.
    struct Found {
        std::vector<Ref<AssetRefTXTIMG>> assets;
        std::vector<std::string> toBuild;
    };
    // Reads the folders (any thread); touches nothing of a library.
    static Found collect();
    // Puts a scan's list in place, starts its builds, applies the library file and refills the
    // rows; no notification.
    void apply(Found found);
    void buildVuoSources(const std::vector<std::string>& paths);
    // Scans on the scan thread and puts the list in place on the main thread (see fileChanged).
    void rescan();
    void watchFolders();

    const Ref<dispatch::Queue> scanQueue_ = dispatch::Queue::createSerial("TXTIMGScan");
    std::atomic<bool> scanned_{false};
    Value libraryAsRead_;  // the main library's file as merged before its first scan

    std::vector<Ref<Object>> watches_;  // set once, before the library is handed out
    struct Builds {
        mutable std::mutex lock;
        std::condition_variable done;
        int pending = 0;
    };
    const std::shared_ptr<Builds> builds_ = std::make_shared<Builds>();
};
