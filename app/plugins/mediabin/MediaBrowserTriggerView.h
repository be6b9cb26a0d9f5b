#pragma once
// The clip grid of a media bin: shows the clips of its current directory item (a media page, or
// several merged into one read-only collection) as a grid of sprites and triggers them onto
// layers, at once or quantised: held back until the manual trigger button (which "On Beat" and
// "On Measure" bind to the first clock), or the end of the movie on the layer, releases them.
// Every trigger is announced on the bin's nodes "/<bin>/Triggered Index" and "/<bin>/Normalized
// Triggered Index". It keeps one item per layer it can target and one per media page.
//
// Threads. Triggers run on the caller's thread (main, receiver threads, the clock pass, the
// movie-end poster); each runs its steps on the target layer's item under that item's lock.
// Library delegate calls arrive on library threads and take lock_; interface work (reloads,
// layout, pop-ups) goes to the main thread. Lists are read through copies.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/control/receivers/StringNodeReceiver.h"
#include "app/elements/presets/LocalPresetNavigation.h"
#include "app/foundation/windows/ThreadedCallbackSpriteView.h"
#include "app/library/items/KXFile.h"
#include "app/library/items/KXFileDelegateProtocol.h"
#include "app/plugins/mediabin/MBColorManager.h"
#include "app/plugins/mediabin/MBLayerItem.h"
#include "app/plugins/mediabin/MBPageItem.h"
#include "app/plugins/mediabin/MBPopUp.h"
#include "app/plugins/mediabin/MBStateSender.h"
#include "app/plugins/mediabin/MBTriggerButton.h"
#include "app/plugins/mediabin/MBTriggerReceiver.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCNode.h"
#include "platform/ui/Color.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/uitoolbox/KXSprite.h"

class KXPlugin;
class KXMediaPage;
class Layer;
class FilePlayer;
class MediaBrowserPagesController;
namespace mdpredicate {
class Predicate;
}

class MediaBrowserTriggerView : public ThreadedCallbackSpriteView,
                                public KXFileDelegateProtocol,
                                public ui::MenuDelegate,
                                public BoolReceiverDelegateProtocol,
                                public FloatReceiverDelegateProtocol,
                                public StringReceiverDelegateProtocol,
                                public DataSenderDelegateProtocol,
                                public ButtonUIObjDelegateProtocol,
                                public LocalPresetNavigationProtocol {
    friend struct ::ObjectFactory;

public:
    enum QuantizationMode : int32_t {
        kImmediately = 0,
        kManual = 1,
        kMovieEnd = 2,
        kNextOnMovieEnd = 3,
        kRandomOnMovieEnd = 4,
        kOnBeat = 5,
        kOnMeasure = 6,
    };
    static constexpr int kMovieEndModes = 0x1C;
    static constexpr int kButtonModes = 0x62;
    static constexpr double kDefaultIconAspectRatio = 0.75;
    static constexpr double kMinIconAspectRatio = 0.1;
    static constexpr double kMaxIconAspectRatio = 10.0;
    static constexpr int32_t kMaxColumns = 256;
    // What the grid's drags of clips allow.
    static constexpr unsigned kDragSourceOperations =
        ui::kDragOperationCopy | ui::kDragOperationLink | ui::kDragOperationMove;

    static Ref<MediaBrowserTriggerView> initWithFrame(const gfx::Rect& frame);
    void generalInit() override;
    void awakeFromNib() override;
    void prepareToBeDeleted() override;

    // The process-wide colour dictionary ("bg", "frame", "sel", "trig", ...), RGBA arrays.
    // The bins' colours and their editor in the colour preferences.
    static Ref<ColorDict> _mediaBrowserColorDict();
    static Ref<MBColorManager> _mediaBrowserColorManager();
    // A colour of the dictionary (black when it has none); the clip titles' font and colour.
    static ui::Color colorForKey(const std::string& key);
    static TextAttribs titleTextAttribs();

    // Outlets.
    Ref<KXPlugin> plugin() const { return plugin_.get().lock(); }
    void setPlugin(const Ref<KXPlugin>& plugin) { plugin_.set(plugin); }
    const Ref<MBPopUp>& pagesPopUpButton() const { return pagesPopUp_; }
    const Ref<MBPopUp>& layerPopUpButton() const { return layerPopUp_; }
    const Ref<MBPopUp>& quantizationPopUpButton() const { return quantizationPopUp_; }
    const Ref<MBPopUp>& metadataLayerPopUpButton() const { return metadataLayerPopUp_; }
    const Ref<MBPopUp>& metadataModePopUpButton() const { return metadataModePopUp_; }
    const Ref<MBTriggerButton>& quantizedTriggerButton() const { return quantizedTriggerButton_; }
    // The buttons under the grid: momentary item buttons whose receivers press them from
    // outside; a press runs its action on the main thread. Like the grid's own receivers, theirs
    // never listen to the bin's own nodes.
    const Ref<ButtonUIObject>& playNextButton() const { return playNextButton_; }
    const Ref<ButtonUIObject>& playPrevButton() const { return playPrevButton_; }
    const Ref<ButtonUIObject>& playRandButton() const { return playRandButton_; }
    const Ref<ButtonUIObject>& playRandomByMetadataButton() const { return playRandomByMetadataButton_; }
    const Ref<ButtonUIObject>& sortButton() const { return sortButton_; }

    void setUIItemDescription(const std::string& description);
    // Creates the two published nodes below "/<bin name>".
    void prepareDataSources();
    Ref<OSCNode> triggeredIndexNode() const;
    Ref<OSCNode> triggeredIndexNormalizedNode() const;

    Value createSnapshot();
    void loadSnapshot(const Value& snap);

    // ---- the displayed clip list
    void reloadData();
    void loadFiles(const std::vector<Ref<KXFile>>& items);
    std::vector<Ref<KXFile>> displayedFiles() const;
    // The clips of the current page as it is now (filtered as shown), which the list the grid
    // last drew may lag behind: receivers pick their clips and bounds here.
    std::vector<Ref<KXFile>> clipsToTrigger() const;
    std::vector<long> lineBreaks() const;
    Ref<KXFile> currentDirectoryFile() const;
    void setCurrentDirectoryFile(const Ref<KXFile>& file);
    // The non-empty clips of the current directory item, in order.
    std::vector<Ref<KXFile>> nonEmptyClips() const;
    // The page beside the grid whose selected pages a merged view shows.
    void setPagesController(const Ref<MediaBrowserPagesController>& controller);

    // ---- triggering
    void triggerFile(const Ref<KXFile>& file);
    void triggerFile(const Ref<KXFile>& file, bool retrigger, const std::string& eventPath = {},
                     const std::string& layerName = {});
    bool triggerFilesInQueueOnLayerNamed(const std::string& layerName);
    void triggerNextOnLayer(const Ref<Layer>& layer, bool skipOtherLayers);
    void triggerRandOnLayer(const Ref<Layer>& layer);
    // An empty path ejects what every event put on layers.
    void ejectLayersWithEventPath(const std::string& eventPath, bool anyPath = false);
    void outputTriggerToSendersForFile(const Ref<KXFile>& file);
    void movieEndedNotification(const Notification& note);
    void quantizationMenuUsed(MBPopUp& popUp);
    void quantizedTriggerButtonUsed();
    std::vector<Ref<KXFile>> recentlyTriggeredFiles() const;

    // ---- receivers and transpose
    // Row receiver k addresses the displayed clip k + transpose.
    Ref<MBTriggerReceiver> createRowReceiver();
    void removeAllRowReceivers();
    void removeRowReceiverAtIndex(long index);
    // Moves row `from` into the gap above row `dropRow` (0..count); false when either is out of
    // range or the row would stay where it is.
    bool moveRowReceiver(long from, long dropRow);
    long rowReceiverCount() const;
    Ref<MBTriggerReceiver> rowReceiverAtIndex(long index) const;
    std::vector<Ref<MBTriggerReceiver>> triggerRowReceivers() const;
    // Inspects that row receiver and uninspects the others (any index past the list: all).
    void inspectRowReceiverAtIndex(long index);
    // 0 transpose up, 1 down, 2 by float, 3 by index, 4 trigger by float, 5 by index, 6 by name.
    static constexpr int32_t kNavReceiverCount = 7;
    Ref<KXNodeReceiver> navReceiverAtIndex(int32_t index) const override;
    void inspectNavReceiverAtIndex(int32_t index) override;
    const Ref<BoolNodeReceiver>& transposeUpReceiver() const { return transposeUpReceiver_; }
    const Ref<BoolNodeReceiver>& transposeDownReceiver() const { return transposeDownReceiver_; }
    const Ref<FloatNodeReceiver>& transposeByFloatReceiver() const { return transposeByFloatReceiver_; }
    const Ref<FloatNodeReceiver>& transposeReceiver() const { return transposeReceiver_; }
    const Ref<FloatNodeReceiver>& triggerByFloatReceiver() const { return triggerByFloatReceiver_; }
    const Ref<FloatNodeReceiver>& triggerByIndexReceiver() const { return triggerByIndexReceiver_; }
    const Ref<StringNodeReceiver>& triggerByNameReceiver() const { return triggerByNameReceiver_; }
    int32_t transpose() const { return transpose_.load(); }
    // Clamped to 0...the start of the window that holds the last clip; scrolls it into view.
    void setTranspose(int64_t t);
    void transposeUp();
    void transposeDown();
    // In a window with a visible area (on main; elsewhere what main saw last).
    bool hasVisibleView() const;
    // Receiver and sender changes only mark the bin's inspector tables (any thread); the
    // inspector takes the mark on its main-thread tick.
    bool takeInspectorTablesNeedRefresh() { return inspectorTablesNeedRefresh_.exchange(false); }

    // Receiver delegates, on the dispatching thread.
    bool boolReceiverIsPathSafe(BoolNodeReceiver*, const std::string& path) override { return isPathSafe(path); }
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string& path) override { return isPathSafe(path); }
    bool stringReceiverIsPathSafe(StringNodeReceiver*, const std::string& path) override { return isPathSafe(path); }
    bool isReceiverPathSafeForButton(BoolNodeReceiver*, const std::string& path, ButtonUIObject*) override {
        return isPathSafe(path);
    }
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) override;
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override { refreshInspectorTables(); }
    void stringReceiverEnableFlagChanged(StringNodeReceiver*) override { refreshInspectorTables(); }
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double x) override;
    void stringReceiverValueReceived(StringNodeReceiver* receiver, const std::string& name) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override { refreshInspectorTables(); }
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override { refreshInspectorTables(); }

    // ---- senders and clip states
    // Every trigger of a clip of the page goes out through the enabled senders.
    std::vector<Ref<DataSender>> senderArray() const;
    // The list itself, for the inspector's table (read it under its lock).
    const Ref<MutLockArray<DataSender>>& senderList() const { return senders_; }
    Ref<DataSender> createNewSender();
    void deleteAllSenders();
    void deleteSenderAtIndex(long index);
    // Inspects that sender's protocol sender and uninspects the others (any index past: all).
    void inspectSenderAtIndex(long index);
    void senderDetailsChanged(const Ref<DataSender>&) override { refreshInspectorTables(); }
    const Ref<MBStateSender>& stateSender() const { return stateSender_; }
    // The state of each row receiver's clip, handed to the state sender.
    void updateAllReceiverStates();
    // What the last update computed, in row order.
    std::vector<int32_t> receiverStates() const;
    // Marks the row whose clip this is, when a row receiver addresses it.
    void updateDirtyStateForFile(const Ref<KXFile>& file);
    // Whether a full refresh or dirty rows wait for the next render pass.
    bool statesPending() const;
    std::set<long> dirtyReceiverIndexes() const;
    void setStatesNeedRefresh() { statesNeedRefresh_ = true; }

    // ---- pages and layers
    std::vector<Ref<MBPageItem>> pagesArray() const;
    Ref<MBPageItem> pageItemForPageNamed(const std::string& name) const;
    void updatePageItems();
    void updatePageMenu();
    void pagesMenuUsed(MBPopUp& popUp);
    std::vector<Ref<MBLayerItem>> layersArray() const;
    Ref<MBLayerItem> layerItemForLayerName(const std::string& name) const;
    Ref<MBLayerItem> layerItemForFilePath(const std::string& path) const;
    // Moves the named layer (or page) items, in order, into the gap above row `dropRow` of their
    // list; names not found are skipped. True when any item was found.
    bool moveListItemsAbove(bool layers, const std::vector<std::string>& names, long dropRow);
    void updateLayerItems();
    void updateLayerMenu();
    void updateMetadataLayerPopUpButton();
    void layerMenuUsed(MBPopUp& popUp);
    void layersChangedNotification(const Notification& note);
    void layerPrepareToBeDeletedNotification(const Notification& note);
    void cycleToNextLayer();
    void updateCurrentLayerToNextAvailable();
    Ref<Layer> currentLayer() const { return currentLayer_.get().lock(); }
    void setCurrentLayer(const Ref<Layer>& layer) { currentLayer_.set(layer); }
    void presetStartNotification();
    void presetDoneNotification();
    bool presetLoading() const { return presetLoading_.load(); }
    bool snapshotLoading() const { return snapshotLoading_.load(); }

    // ---- settings
    int32_t columns() const { return columns_.load(); }
    // Kept within 1...kMaxColumns.
    void setColumns(int32_t columns);
    bool autoSize() const { return autoSize_.load(); }
    void setAutoSize(bool flag) { autoSize_.store(flag); }
    int32_t displayMode() const { return displayMode_.load(); }
    void setDisplayMode(int32_t mode) { displayMode_.store(mode); }
    gfx::Size cellSize() const { return cellSize_.get(); }
    void setCellSize(gfx::Size size) { cellSize_.set(size); }
    double iconAspectRatio() const { return iconAspectRatio_.load(); }
    // Finite ratios in kMinIconAspectRatio...kMaxIconAspectRatio; anything else gives the default.
    void setIconAspectRatio(double ratio);
    bool drawReceiverTitles() const { return drawReceiverTitles_.load(); }
    void setDrawReceiverTitles(bool flag) { drawReceiverTitles_.store(flag); }
    bool preloadFiles() const { return preloadFiles_.load(); }
    void setPreloadFiles(bool flag);
    int32_t voiceMode() const { return voiceMode_.load(); }
    void setVoiceMode(int32_t mode) { voiceMode_.store(mode); }
    int32_t quantizationMode() const { return quantizationMode_.load(); }
    void setQuantizationMode(int32_t mode) { quantizationMode_.store(mode); }
    bool stopOnNoteOff() const { return stopOnNoteOff_.load(); }
    void setStopOnNoteOff(bool flag) { stopOnNoteOff_.store(flag); }
    bool ejectOnEmptyClip() const { return ejectOnEmptyClip_.load(); }
    void setEjectOnEmptyClip(bool flag) { ejectOnEmptyClip_.store(flag); }
    bool skipClipsOnOtherLayers() const { return skipClipsOnOtherLayers_.load(); }
    void setSkipClipsOnOtherLayers(bool flag) { skipClipsOnOtherLayers_.store(flag); }
    bool ignoreReceiversIfNotVisible() const { return ignoreReceiversIfNotVisible_.load(); }
    void setIgnoreReceiversIfNotVisible(bool flag) { ignoreReceiversIfNotVisible_.store(flag); }
    bool autoAddLayers() const { return autoAddLayers_.load(); }
    void setAutoAddLayers(bool flag) { autoAddLayers_.store(flag); }
    bool autoAddPages() const { return autoAddPages_.load(); }
    void setAutoAddPages(bool flag) { autoAddPages_.store(flag); }
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool flag);

    // ---- layout, drawing and mouse (main thread)
    void updateSprites() override;
    void resizeView();
    // The height of the area the grid is seen in (the scroll view's, else its own).
    double visibleHeight() const;
    double scrollPosition() const;
    void setScrollPosition(double position);
    void drawNow() override;
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void drawFileSprite(const Ref<KXSprite>& sprite);
    void actionFileSprite(const Ref<KXSprite>& sprite);
    Ref<KXSprite> fileSpriteAtPoint(gfx::Point point) const;
    std::set<long> selectedIndexes() const;
    std::set<long> proposedSelectedIndexes() const;
    void deselectAll();
    void deselectIndex(long index);
    // Every cell, the empty ones too.
    void selectAll();
    void selectIndexes(const std::set<long>& indexes, bool extend);
    void requestRedraw() { setNeedsRender(true); }
    void viewDidMoveToWindow() override;

    // The clips of the selected cells, in cell order (empty cells skipped).
    std::vector<Ref<KXFile>> selectedFiles() const;

    // ---- drag and drop (main thread)
    // Drops of files, library items (copied when the drag allows only a copy, else moved) and
    // remote values (they set up the first sender); refused under the lock screen.
    unsigned draggingEntered(const ui::DraggingInfo& info) override;
    unsigned draggingUpdated(const ui::DraggingInfo& info) override;
    void draggingExited() override;
    bool performDragOperation(const ui::DraggingInfo& info) override;
    void concludeDragOperation(const ui::DraggingInfo& info) override;
    bool isDraggingEntered() const { return draggingEntered_.load(); }
    // The cell a drop inserts before (-1: none, the drop appends).
    long proposedDropIndex() const;
    // The cell before which a drop at that point (sprite coordinates) inserts: the cell under
    // it, the next one on its right half; -1 off the cells.
    long dropIndexAtPoint(gfx::Point point) const;
    // The page and its index that take what is inserted at a cell: the shown page, or in a
    // merged view the selected page whose cells hold it; a shown clip's cell is that clip's
    // index in its page. None without a page.
    struct PageSlot {
        Ref<KXMediaPage> page;
        long index = 0;
    };
    std::optional<PageSlot> pageSlotForCell(long cell) const;
    bool insertPathsAtCell(const std::vector<std::string>& paths, long cell, bool copy);
    // A remote value dropped ({"serverName", "snap"}): the first sender sends to it.
    void oscSendDropHappened(const Value& dict);
    // The library paths of the selected clips under the library drag type; false for none.
    bool writeSelectionToPasteboard(ui::Pasteboard& pb) const;

    // ---- context menu (main thread)
    // The items the menu's validation knows by name.
    enum class MenuOutlet {
        SelectAll,
        SelectNone,
        Columns,
        AutoColumns,
        Inspect,
        Duplicate,
        Reveal,
        AddToFavorites,
        ExportSelection,
        DeleteSelected,
        OpenFileBrowser,
        Favorites,
        Sources,
        RecentFiles,
        RecentPlaces,
        CloseGap,
        CloseAllGaps,
        SortByName,
        SortByPath,
        SortByDate,
        SortByHue,
        SortBySat,
        SortByBrightness,
        SortByRelativeSynopsis,
        SortByBestSynopsis,
        SortByFeatureSynopsis,
        SortByHashSynopsis,
        SortByMotionSynopsis,
        SortByHistogramSynopsis,
        SortByColorsSynopsis,
        SortByDescriptionsSynopsis,
        NewFilterByRelativeSynopsis,
        NewFilterByBestSynopsis,
        NewFilterByFeatureSynopsis,
        NewFilterByMotionSynopsis,
        NewFilterByHistogramSynopsis,
        NewFilterByMatchingColorsSynopsis,
        NewFilterByComplimentaryColorsSynopsis,
        NewFilterByDescriptionsSynopsis,
    };
    const Ref<ui::Menu>& contextMenu() const { return contextMenu_; }
    Ref<ui::MenuItem> menuItem(MenuOutlet outlet) const;
    // The cell under the pointer becomes the clicked one and, holding a clip, joins the
    // selection; the same menu whether a cell was hit or not.
    Ref<ui::Menu> menuForEvent(const ui::Event& e) override;
    void rightMouseDown(const ui::Event& e) override;
    long mouseDownIndex() const { return mouseDownIndex_; }
    long numberOfItemsInMenu(ui::Menu* menu) override;
    bool updateItem(ui::Menu* menu, ui::MenuItem* item, long index, bool shouldCancel) override;
    void prepareFavoritesMenu();
    void prepareSourcesMenu();
    void prepareRecentFilesMenu();
    void prepareRecentPlacesMenu();
    // A library submenu entry: its path joins the page at the clicked cell (0 when none).
    void addFilesMenuUsed(ui::MenuItem& item);
    // "Auto Columns" toggles automatic columns; a count item sets that many (at least 1).
    void columnsMenuUsed(ui::MenuItem& item);

    // ---- file actions, filter and play buttons (main thread)
    // Each acts on the selection, or on the clicked cell when nothing is selected.
    void duplicateSelectedFiles();
    // Asks first ("Warning!"); the cells stay as placeholders.
    void deleteSelectedFiles();
    void inspectSelectedFiles();
    // Shows the bin in the workspace inspector, its grid on the Triggers tab of "Media Bin
    // Options" (a click in hardware-learn mode).
    void inspectView();
    void addSelectionToFavorites();
    // Shows the selected items' files (a clip's media) in the file manager.
    void revealInFileManager();
    // A save panel, then a collection file of exactly the selected clips.
    void writeSelectedFilesToDisk();
    // Writes a new collection of the items at the path (".fcol" added when missing),
    // atomically; false, with a log line and an alert, when it could not be written.
    static bool writeFilesAsCollection(const std::vector<Ref<KXFile>>& files, std::string path);
    // A save panel, again after a "No" to overwriting, then a collection of the items `take`
    // gives once the panel is confirmed (nothing when it gives none). The panel opens in folder
    // ("lastBrowsedProjectFolder" when empty); the overwrite question names what is erased.
    static void saveCollectionFromPanel(const std::function<std::vector<Ref<KXFile>>()>& take,
                                        const std::string& folder = {}, const char* erased = "project file");
    // Sorting closes the gaps of the shown pages and reorders the pages themselves.
    void sortByName();
    void sortByPath();
    void sortByDate();
    void sortShownPages(const std::function<Value(const Ref<KXFile>&)>& key, bool reverse = false);
    void trimAllEmptyFiles();
    void trimEmptyFilesAtClickedIndex();
    // The filter of the shown clips: a text matches names, descriptions and keywords as a
    // literal (any letter case); empty or a similarity search shows every clip.
    void searchFieldUsed(const std::string& text);
    static std::string filterQueryFor(const std::string& text);
    bool filtered() const { return filter_.get() != nullptr; }
    // The similarity controls: no measure is defined, so they change nothing.
    void sortMediaBySynopsisRelativeToClip(const Ref<KXFile>& clip, int mode);
    void newFilterBySynopsisRelativeToClip(const std::string& prefix);
    // The layer the similarity controls read: the one of the metadata layer pop-up, or the
    // target layer while that shows "<Target>".
    Ref<Layer> similarityLayer() const;
    // The similarity layer's current clip and the mode pop-up's index to the (measureless) sort.
    void sortButtonUsed();
    // With a clip on the similarity layer, picks a shown clip off the main thread.
    void playRandomByMetadataButtonUsed();
    // The pick: one of the first six shown clips not played lately, never the first unless it
    // is the only one, triggered onto the target layer; nullptr (and nothing triggered) when
    // at most one clip shows or every clip played lately. Any thread.
    Ref<KXFile> playRandomBySimilarity();
    void playNextButtonUsed();
    void playPrevButtonUsed();
    void playRandButtonUsed();
    void keyDown(const ui::Event& e) override;

    // KXFileDelegateProtocol
    void fileDidLoad(const Ref<KXFile>& file) override;
    void fileDidChange(const Ref<KXFile>& file) override;
    int64_t statusForFile(const Ref<KXFile>& file) override;
    void fileWillBeDeleted(const Ref<KXFile>& file) override;
    std::string fileDelegateDisplayName(const Ref<KXFile>&) override { return {}; }

protected:
    explicit MediaBrowserTriggerView(const gfx::Rect& frame);

private:
    std::string pluginName() const;
    void makeNavReceivers();
    void makePlayButtons();
    void describeReceivers(const std::string& description);
    void tearDownReceivers();
    void saveReceivers(Value& snap) const;
    void loadReceivers(const Value& snap);
    // The position of a row receiver in the list, -1 for none.
    long rowOf(const BoolNodeReceiver* receiver) const;
    bool droppedWhileHidden() const;
    bool isPathSafe(const std::string& path) const;
    // The displayed clip at that index, nullptr outside the list.
    Ref<KXFile> displayedFileAt(int64_t index) const;
    // A numeric receiver's trigger: a clip, or an eject when it names none and the bin asks for it.
    void triggerOrEject(const Ref<KXFile>& file, bool retrigger);
    void markRowDirty(long row);
    void refreshInspectorTables();
    // The render pass's share: recompute when the states were marked, taking the marks first.
    void refreshStatesIfMarked();
    void tearDownSenders();
    void saveSenders(Value& snap) const;
    void loadSenders(const Value& snap);
    std::string uiDescription() const;
    // The file player of a canvas layer (nullptr for none or a group).
    static Ref<FilePlayer> filePlayerOf(const Ref<Layer>& layer);
    static Ref<Layer> canvasLayerNamed(const std::string& name);
    void announceAndCycle(const Ref<KXFile>& file);
    void noteTriggered(const Ref<KXFile>& file);
    void loadOnLayer(const Ref<Layer>& layer, const Ref<KXFile>& file, bool retrigger);
    void layOutOnMain();
    void drawFile(gfx::Context& ctx, const Ref<KXFile>& file, const gfx::Rect& q);
    void drawDropMarker(gfx::Context& ctx);
    // The frame of a cell a row receiver addresses, with its source and layer when titles show.
    void drawTriggerOverlay(gfx::Context& ctx, const std::string& text, const std::string& subtext, const gfx::Rect& r);
    // One look under the selection lock, for a cell as it draws.
    bool selectedOrProposed(long index) const;
    void observeNotifications();
    void registerDragTypes();
    void buildContextMenu();
    std::optional<MenuOutlet> outletOf(const ui::MenuItem* item) const;
    void selectNone();
    void prepareLibraryMenusOnce();
    Ref<KXFile> libraryItem(LockedValue<Ref<KXFile>>& slot, const char* path);
    void attachLibraryMenu(MenuOutlet outlet, const std::vector<Ref<KXFile>>& files, unsigned depth);
    bool libraryMenusFollow(const Ref<KXFile>& file);
    void releaseLibraryMenuItems();
    // A merged view shows its pages again after one of them changed.
    void rebuildMergedView();
    std::vector<Ref<KXFile>> selectionOrClickedFiles();
    // The page shown, or the selected pages of a merged view.
    std::vector<Ref<KXMediaPage>> shownPages() const;
    void afterPagesChanged(bool merged);
    // An item's contents as the grid shows them: through the filter when one is set.
    std::vector<Ref<KXFile>> shownContentsOf(const Ref<KXFile>& item) const;
    // What the grid shows of the current item (merged: the collection as it was made).
    std::vector<Ref<KXFile>> contentsShownOf(const Ref<KXFile>& current, const Ref<KXFile>& merged) const;
    void dragSelection();

    LockedValue<WeakRef<KXPlugin>> plugin_;
    Ref<MBPopUp> pagesPopUp_, layerPopUp_, quantizationPopUp_, metadataLayerPopUp_, metadataModePopUp_;
    Ref<MBTriggerButton> quantizedTriggerButton_;
    Ref<ButtonUIObject> playNextButton_, playPrevButton_, playRandButton_, playRandomByMetadataButton_, sortButton_;
    // The five buttons with their snapshot keys, in snapshot order.
    std::vector<std::pair<const char*, Ref<ButtonUIObject>>> playButtons() const;
    LockedValue<std::string> uiDescription_;

    mutable std::recursive_mutex lock_;  // the current directory item, reloads, delegate calls
    WeakRef<KXFile> currentDirectoryFile_;
    Ref<KXFile> mergedCollection_;  // the merged view while it is shown
    mutable std::mutex listLock_;   // displayed_, lineBreaks_
    std::vector<Ref<KXFile>> displayed_;
    std::vector<long> lineBreaks_;

    mutable std::mutex itemsLock_;  // pages_, layers_, recentlyTriggered_
    std::vector<Ref<MBPageItem>> pages_;
    std::vector<Ref<MBLayerItem>> layers_;
    std::vector<WeakRef<KXFile>> recentlyTriggered_;
    Ref<KXFile> pageController_;
    LockedValue<WeakRef<Layer>> currentLayer_;

    mutable std::mutex nodeLock_;
    Ref<OSCNode> triggeredIndexNode_, triggeredIndexNormalizedNode_;
    std::string nodeRoot_;

    // The clips refused by a layer without a file player (loadOnLayer tells the first of each
    // bin, then every hundredth).
    std::atomic<uint64_t> refusedLoads_{0};
    std::atomic<int32_t> columns_{6};
    std::atomic<bool> autoSize_{true};
    std::atomic<int32_t> displayMode_{2};
    LockedValue<gfx::Size> cellSize_{gfx::Size{60, 55}};
    std::atomic<double> iconAspectRatio_{kDefaultIconAspectRatio};
    std::atomic<bool> drawReceiverTitles_{true};
    std::atomic<bool> useNaturalNoteNames_{false};
    std::atomic<bool> preloadFiles_{false};
    std::atomic<int32_t> voiceMode_{0};
    std::atomic<int32_t> quantizationMode_{0};
    std::atomic<bool> stopOnNoteOff_{false}, ejectOnEmptyClip_{false}, skipClipsOnOtherLayers_{false};
    std::atomic<bool> ignoreReceiversIfNotVisible_{false};
    std::atomic<bool> autoAddLayers_{true}, autoAddPages_{true};
    std::atomic<bool> inspected_{false};
    std::atomic<bool> presetLoading_{false}, snapshotLoading_{false};
    std::atomic<bool> pageItemsReloading_{false}, needsReloadData_{false}, statesNeedRefresh_{false};

    // Selection and mouse tracking (main thread).
    mutable std::mutex selectionLock_;
    std::set<long> selected_, proposed_;
    bool startDragSelect_ = false, startDragMove_ = false;
    long mouseDownIndex_ = -1;
    std::atomic<bool> draggingEntered_{false};
    std::atomic<long> proposedDropIndex_{-1};
    LockedValue<WeakRef<MediaBrowserPagesController>> pagesController_;

    // Context menu (main thread); the library items its submenus show.
    Ref<ui::Menu> contextMenu_, columnsMenu_;
    std::vector<std::pair<WeakRef<ui::MenuItem>, MenuOutlet>> outlets_;
    LockedValue<Ref<KXFile>> favorites_, recentFiles_, recentPlaces_;
    std::vector<Ref<KXFile>> builtInSources_;  // under itemsLock_
    std::atomic<bool> sourcesMenuReloading_{false}, libraryMenusPrepared_{false};
    LockedValue<std::shared_ptr<mdpredicate::Predicate>> filter_;

    // Receivers and transpose.
    mutable std::mutex rowReceiversLock_;
    std::vector<Ref<MBTriggerReceiver>> rowReceivers_;
    Ref<BoolNodeReceiver> transposeUpReceiver_, transposeDownReceiver_;
    Ref<FloatNodeReceiver> transposeByFloatReceiver_, transposeReceiver_, triggerByFloatReceiver_,
        triggerByIndexReceiver_;
    Ref<StringNodeReceiver> triggerByNameReceiver_;
    std::atomic<int32_t> transpose_{0};
    std::mutex triggerLock_;  // try-locked by the numeric triggers
    mutable std::atomic<bool> visible_{false};
    std::atomic<bool> inspectorTablesNeedRefresh_{false};
    mutable std::mutex dirtyLock_;
    std::set<long> dirtyRows_;

    // Senders and clip states.
    const Ref<MutLockArray<DataSender>> senders_ = MutLockArray<DataSender>::make();
    Ref<MBStateSender> stateSender_;
    mutable std::mutex statesLock_;
    std::vector<int32_t> states_;

    std::vector<NotificationToken> tokens_;
};
