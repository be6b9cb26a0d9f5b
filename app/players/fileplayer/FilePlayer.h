#pragma once
// A layer's source: holds one source player per source type, loads library items on a loader
// thread of its own, makes the player that fits the item's type the current source and hands the
// layer one frame per render pass, re-serving the last texture while a source is busy, throttled
// or has nothing new. It stays the delegate of the item it plays.
//
// Threads and locks. renderLock_ (recursive) serialises loads into a source, ejects, source
// switches and renders; no thread that holds it waits for the main thread. The render pass and
// the upkeep only try the lock and skip (re-serving the last texture) when it is busy. A load
// holds the lock from its eject to its source's load, so currentFile() and the current source
// always agree. The pending item and the "a loader runs" flag change together under
// pendingLock_, so a request is never left waiting without a loader. The loader thread keeps the
// player alive for its run and hands its hold to a global queue when it ends, so the player never
// goes on its own loader thread; teardown (prepareToBeDeleted) joins the loader, which never
// outlives the player.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/library/items/FileAttributeDescriptor.h"
#include "app/library/items/KXFile.h"
#include "app/library/items/KXFileDelegateProtocol.h"
#include "app/players/fileplayer/SourceKind.h"
#include "app/render/controllers/FilePlayerDelegate.h"
#include "app/render/controllers/LayerFrameSource.h"
#include "kits/glkit/FPSThrottler.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/NotificationCenter.h"

class ButtonUIObject;
class KXMenuItemRep;
class KXMenuRep;
class PopUpButtonUIObject;
class MediaPlayer;
class MediaPlayerIMG;
class MediaPlayerReceiver;

namespace ui {
class Image;
class View;
}  // namespace ui

inline constexpr const char* kKXFileEjectedNotification = "KXFileEjectedNotification";
inline constexpr const char* kReloadFPButtonImagesNotification = "reloadFPButtonImagesNotification";
// Posted on the main thread, with the player as object, after a load into a source or an eject.
inline constexpr const char* kFilePlayerSourceChangedNotification = "FilePlayerSourceChangedNotification";

class FilePlayer : public Object,
                   public LayerFrameSource,
                   public KXFileDelegateProtocol,
                   public KXSnapshotProtocol,
                   public FileAttributeOwner {
    friend struct ::ObjectFactory;

public:
    // The highest render rate a player accepts.
    static constexpr double kMaxPlayerFPS = 1000.0;

    static Ref<FilePlayer> make();
    // Every new layer gets a file player in layer mode with its source controller as delegate.
    static void installLayerPlayerMaker();
    // The live file players.
    static std::vector<Ref<FilePlayer>> liveFilePlayers();
    // Runs on the loader thread between reading a new item's load state and acting on it (tests:
    // the library finishes loading the item there).
    static Hook<void(FilePlayer& player, const Ref<KXFile>& item)> statusReadWindow;

    void prepareToBeDeleted() override;
    ~FilePlayer() override;

    // Loading and ejecting (any thread).
    void loadFile(const Ref<KXFile>& item, bool retrigger);
    void loadFile(const Ref<KXFile>& item) { loadFile(item, true); }
    void loadFiles(const std::vector<Ref<KXFile>>& items);
    void eject() override;
    void ejectAndSwapUI(bool swap);
    void ejectButtonUsed();
    void useSourceType(SourceType type);
    // A style chosen for the current item: stored with it under `key`, and the item played again
    // through it, queued on the main thread (nothing when another item plays by then).
    void replayCurrentFileWithStyle(const Value& style, const std::string& key);

    // Queries.
    Ref<KXFile> currentFile() const;
    Ref<MediaPlayer> currentSource() const;
    SourceType currentMediaSourceType() const { return currentMediaSourceType_.load(); }
    int sourceTypeNumber() const override { return int(currentMediaSourceType_.load()); }
    bool playsMovie() const override { return currentMediaSourceType_.load() == SourceType::Movie; }
    std::string currentFileName() const override;
    // The movie's analysis while a movie is the current source (null otherwise or once deleted).
    Value synopsisMetadataKeys() override;
    Value allocSynopsisDataDict() override;
    Value allocLastSynopsisDataDict() override;
    SourceType sourceType() const;
    bool loading() const { return loading_.load(); }
    bool layerMode() const { return layerMode_.load(); }
    void setLayerMode(bool flag);
    // The source of a kind (nullptr for None or a kind not registered).
    Ref<MediaPlayer> sourcePlayer(SourceType type) const;
    // Whether the source of that kind is made yet (sourcePlayer makes it).
    bool hasSource(SourceType type) const;
    Ref<MediaPlayerIMG> srcIMG() const;
    Ref<MediaPlayerReceiver> srcReceiver() const;
    Ref<FilePlayerDelegate> delegate() const { return delegate_.lock(); }
    // Held weakly; the delegate must be an Object.
    void setDelegate(const Ref<FilePlayerDelegate>& delegate);

    // The container view a layer's source tab shows (made at the first call; main thread): the
    // sources pop-up and eject button, and the current source's panel (FilePlayerSourceView).
    Ref<ui::View> uiView(double width) override;

    // Render pass (render thread).
    Ref<KXFrame> allocAndRenderFrame() override;
    void renderUpkeep() override;
    void setQuicktimeWantsBlackFrame();
    bool renderedNewFileFirstFrame() const { return renderedNewFileFirstFrame_.load(); }
    void setRenderedNewFileFirstFrame(bool flag) { renderedNewFileFirstFrame_ = flag; }

    // Settings (any thread). Sides are clamped to 1 ... the largest texture side; rates to
    // finite values in 0 ... kMaxPlayerFPS (anything else is ignored).
    gfx::Size playerSize() const override;
    void setPlayerSize(gfx::Size size) override;
    std::string playerSizeString() const;
    void setPlayerSizeString(const std::string& string);
    double playerFPS() const override;
    void setPlayerFPS(double fps) override;
    double renderFPS() const override;
    gfx::Rect cleanApertureSettings() const;
    void setCleanApertureSettings(gfx::Rect rect);

    // Time queries.
    double duration() const override;
    double currentTime() const override;
    double timeRemaining() const override;
    double normalizedAdjustedCurrentTime() const override;

    // The sources pop-up's model: the built-in source directories, three levels deep, each
    // entry carrying its item's path (KXFilePathObject). Built on the first read; a change of a
    // directory only marks it stale (and tells the observer), and the next read builds it anew.
    const std::vector<Ref<KXFile>>& defaultSourceFiles() const { return defaultSourceFiles_; }
    Ref<KXMenuRep> sourcesMenu();
    bool sourcesMenuIsStale() const { return menuStale_.load(); }
    // The path of the chosen built-in source while it plays; empty otherwise.
    std::string sourcesMenuSelection() const;
    // The pop-up's action: plays the library item at the chosen entry's path.
    void mediaPlayerMenuUsed(const Ref<Object>& representedObject);
    void mediaPlayerMenuUsed(const std::string& path);
    // The sources pop-up's model: its items are copies of the sources menu, filled in when it is
    // read and kept current on later reads; it shows the built-in source playing. Choosing one of
    // its items (a view, one of its receivers) plays that source.
    Ref<PopUpButtonUIObject> sourcesPopUpButton();
    // A view of the pop-up chose the entry (its represented object): the pop-up chooses its item.
    void sourcesPopUpEntryChosen(const Ref<Object>& representedObject);
    // Called on the main thread after the menu or its selection changed.
    void setSourcesMenuObserver(std::function<void()> observer);

    void setUIItemDescription(const std::string& description) override;
    void resetToDefault() override;

    // The eject button's model (momentary), enabled while a file is current. Its image (FilePlayerButtonImages.cpp) is one strip
    // shared by every file player, "FilePlayerButton-Eject" tinted with the button's off,
    // transition and on text colours, built by the first player that needs it and dropped when
    // the button colours change ("KXRedrawButtonsNotification").
    const Ref<ButtonUIObject>& ejectButton() const { return ejectButton_; }
    // Drops the shared image and posts "reloadFPButtonImagesNotification".
    static void buttonRedrawNotification();
    // Builds the shared image when there is none, then gives it to the eject button (tile: a
    // third of the width, the full height). Every player runs it at init and on the
    // notification of that name.
    void reloadFPButtonImagesNotification();
    static Ref<ui::Image> sharedEjectImage();

    // KXFileDelegateProtocol
    void fileDidLoad(const Ref<KXFile>& item) override;
    void fileDidChange(const Ref<KXFile>& item) override;
    void fileWillBeDeleted(const Ref<KXFile>& item) override;
    int64_t statusForFile(const Ref<KXFile>& item) override;
    std::string fileDelegateDisplayName(const Ref<KXFile>& item) override;

    // FileAttributeOwner
    std::vector<Ref<FileAttributeDescriptor>> fileAttributes() override;
    Value valueForAttributeKey(const std::string& key) override;
    void setValueForAttributeKey(const Value& value, const std::string& key) override;
    void loadAttributesFromDictionary(const Value& dict);

    // KXSnapshotProtocol
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    // The source kind a media item plays in, as the catalogue of source kinds says (nullopt: no
    // switch). No item plays in None.
    static std::optional<SourceType> sourceKindForItem(const Ref<KXFile>& media);
    // The same, but a still image whose stored image style is a composition scene (a
    // composition-scene image source of the library, or a name ending in ".qtz"; while those
    // are not switched off) goes to the composition source.
    static std::optional<SourceType> sourceKindForItem(const Ref<KXFile>& media, const Value& attributes);

protected:
    FilePlayer();
    void finishInit();

private:
    void threadedLoadNextFile();
    // Waits for the loader thread to end (not on the loader thread itself).
    void joinLoader();
    void reallyLoadFile(const Ref<KXFile>& item);
    // Puts the item in the loader's slot (the last request wins) and starts a loader if none
    // runs; with onlyIfLastAsked, only while no other item was asked for after it.
    void requestLoad(const Ref<KXFile>& item, bool retrigger, bool onlyIfLastAsked);
    void reloadCurrentFile(const Ref<KXFile>& item);
    // The caller holds renderLock_.
    void _useSourceType(SourceType type);
    // The traits of the current kind; nullptr for None.
    const SourceKindTraits* currentKindTraits() const;
    void applyPendingSourceSize();
    Ref<KXFrame> frameWithLastTexture(const Ref<KXFrame>& into);
    void postEjected(const Ref<KXFile>& item);
    void postSourceChanged();
    // The state of the source that plays the item, when the restore stored one, comes back in
    // `current` (loaded once the item is loaded).
    void restoreSourcesOf(const Ref<KXFile>& item, Value& attributes, Value& current);
    // The eject model is enabled while there is a file to eject.
    void showEjectEnabled();
    void markSourcesMenuStale();
    void sourcesPopUpUsed(PopUpButtonUIObject& popUp);
    // The pop-up's item for a built-in source's path; nullptr for none (or an empty path).
    Ref<KXMenuItemRep> sourcesPopUpItemForPath(const std::string& path) const;
    void showSourcesSelectionInPopUp();
    void selectSourcesMenuPath(std::string path);
    void notifySourcesMenuObserver();
    static void observeButtonRedraws();
    void _loadButtonImageResources();

    std::atomic<bool> deleted_{false};
    mutable std::mutex settingsLock_;
    gfx::Size playerSize_;
    bool sourceSizePending_ = false;
    gfx::Rect cleanApertureSettings_{0, 0, 1, 1};
    Ref<FPSThrottler> throttler_;
    WeakRef<FilePlayerDelegate> delegate_;
    std::atomic<SourceType> currentMediaSourceType_{SourceType::None};
    // A slot for each registered kind, by SourceType; the list is set once at init. A source is
    // made when first asked for, or when a snapshot gives the movie or web source (every snapshot
    // holds theirs) a state other than a fresh source's.
    struct Source {
        sourcekinds::Entry kind;
        mutable Ref<MediaPlayer> player;  // under sourcesLock_
    };
    std::vector<Source> sources_;
    mutable std::mutex sourcesLock_;
    std::string sourcesDescription_;  // under sourcesLock_: what a source made later takes
    // The sources made so far, of the kinds given (all without), as a copy.
    std::vector<Ref<MediaPlayer>> madeSources(const std::vector<SourceType>& types = {}) const;
    Ref<MediaPlayer> makeSource(const Source& slot) const;
    const Source* slotOf(SourceType type) const;
    // The stored state of the movie or web source: a fresh source's until it is made.
    Value storedSourceState(SourceType type) const;
    void loadStoredSourceState(SourceType type, const Value& state);
    std::atomic<bool> loading_{false};
    mutable std::recursive_mutex renderLock_;
    mutable std::mutex lastRenderedTexLock_;
    Ref<KXBuffer> lastRenderedTex_;
    std::atomic<bool> ejectButtonUsed_{false};
    std::atomic<bool> quicktimeWantsBlackFrame_{false};
    std::atomic<bool> renderedNewFileFirstFrame_{false};
    mutable std::mutex currentLock_;
    Ref<MediaPlayer> currentSource_;
    Ref<KXFile> currentFile_;
    // Under currentLock_: the item a reload ejects and takes back. The player stays its delegate
    // through the eject and answers for it as the current item, so the library keeps it loaded.
    Ref<KXFile> reloadedFile_;
    std::mutex pendingLock_;
    Ref<KXFile> pendingFile_;
    WeakRef<KXFile> lastAsked_;  // the item of the last load asked for, until an eject
    // Under pendingLock_: the movie and web players' stored state that a restored item brings,
    // applied again when that item loads (its load may come later, once the library has it).
    WeakRef<KXFile> restoredItem_;
    Value restoredSources_;
    bool loaderRunning_ = false;
    std::mutex loaderLock_;  // the loader thread's handle; pendingLock_ may be taken inside it
    std::thread loader_;
    std::atomic<bool> layerMode_{false};
    std::atomic<bool> fileWasMissing_{false};
    std::vector<Ref<KXFile>> defaultSourceFiles_;  // set once at init
    mutable std::mutex menuLock_;
    Ref<KXMenuRep> sourcesMenu_;
    std::string sourcesMenuSelection_;
    std::function<void()> sourcesMenuObserver_;
    std::atomic<bool> menuStale_{true};
    Ref<PopUpButtonUIObject> sourcesPopUp_;
    std::mutex popUpFillLock_;
    Ref<KXMenuRep> popUpMenu_;  // under popUpFillLock_: the menu the pop-up's items copy
    std::mutex menuBuildLock_;  // one build at a time; never held with menuLock_ waiting
    std::mutex menuSelectStringLock_;
    std::optional<std::string> mediaPlayerMenuSelectString_;
    Ref<ButtonUIObject> ejectButton_;
    NotificationToken reloadImagesObserver_;
    Ref<ui::View> uiView_;  // main thread
};
