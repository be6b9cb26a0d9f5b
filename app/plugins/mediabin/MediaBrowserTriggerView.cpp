/*
 * Keeps a grid of clips in step with one library directory, either a page or a collection merged
 * from several items, and saves and restores the bin's settings. setCurrentDirectoryFile makes the
 * view the directory's delegate and queues a reload; later file callbacks and notifications either
 * reload the displayed list or mark the clip states stale and ask for a redraw. lock_ guards the
 * current directory, listLock_ the displayed list, itemsLock_ the layer and page items and
 * nodeLock_ the OSC nodes; where two are held together, lock_ is taken first. generalInit must run
 * before awakeFromNib, which fills the controls it makes.
 */
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"

#include <cmath>
#include <unordered_map>

#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/render/layers/Layer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Pasteboard.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
// The position of a title is its index in the quantization pop-up, and awakeFromNib chooses index
// 0, "Immediately".
const std::vector<std::string>& quantizationTitles() {
    static const std::vector<std::string> titles{"Immediately",         "Manual",  "Movie End", "Next on Movie End",
                                                 "Random on Movie End", "On Beat", "On Measure"};
    return titles;
}
}  // namespace

Ref<ColorDict> MediaBrowserTriggerView::_mediaBrowserColorDict() { return MBColorManager::mediaBinColorDict(); }
Ref<MBColorManager> MediaBrowserTriggerView::_mediaBrowserColorManager() { return MBColorManager::shared(); }

ui::Color MediaBrowserTriggerView::colorForKey(const std::string& key) {
    // A key the dictionary lacks gives black, so drawing code needs no check of its own.
    return _mediaBrowserColorDict()->colorAt({key}).value_or(ui::Color::blackColor());
}

TextAttribs MediaBrowserTriggerView::titleTextAttribs() {
    return _mediaBrowserColorDict()->textAttribsAt({"titleFontAttribs"}).value_or(TextAttribs{});
}

Ref<MediaBrowserTriggerView> MediaBrowserTriggerView::initWithFrame(const gfx::Rect& frame) {
    return makeView<MediaBrowserTriggerView>(frame);
}

MediaBrowserTriggerView::MediaBrowserTriggerView(const gfx::Rect& frame) : ThreadedCallbackSpriteView(frame) {}

void MediaBrowserTriggerView::generalInit() {
    ThreadedCallbackSpriteView::generalInit();
    setMaxDrawFPS(20);
    UserDefaults& defaults = UserDefaults::standard();
    // boolForKey gives false for a key that was never set, so the null test comes first and leaves
    // the member's own default standing.
    if (!defaults.objectForKey("KXMIDIUseNaturalNoteNamesFlag").isNull())
        useNaturalNoteNames_ = defaults.boolForKey("KXMIDIUseNaturalNoteNamesFlag");
    if (!defaults.objectForKey("MediaBinPreloadDefault").isNull())
        preloadFiles_ = defaults.boolForKey("MediaBinPreloadDefault");
    pagesPopUp_ = MBPopUp::make();
    layerPopUp_ = MBPopUp::make();
    quantizationPopUp_ = MBPopUp::make();
    metadataLayerPopUp_ = MBPopUp::make();
    metadataModePopUp_ = MBPopUp::make();
    quantizedTriggerButton_ = MBTriggerButton::make();
    makePlayButtons();
    makeNavReceivers();
    stateSender_ = MBStateSender::make();
    WeakRef<MediaBrowserTriggerView> weak = weakSelf<MediaBrowserTriggerView>();
    if (Ref<MediaBrowserTriggerView> self = weak.lock()) {
        bindModelAction(pagesPopUp_, self, [](MediaBrowserTriggerView& g, MBPopUp& p) { g.pagesMenuUsed(p); });
        bindModelAction(layerPopUp_, self, [](MediaBrowserTriggerView& g, MBPopUp& p) { g.layerMenuUsed(p); });
        bindModelAction(quantizationPopUp_, self,
                        [](MediaBrowserTriggerView& g, MBPopUp& p) { g.quantizationMenuUsed(p); });
        bindModelAction(quantizedTriggerButton_, self,
                        [](MediaBrowserTriggerView& g, MBTriggerButton&) { g.quantizedTriggerButtonUsed(); });
    }
    NotificationCenter& center = NotificationCenter::defaultCenter();
    tokens_.push_back(center.addObserver(kRedrawMBNotification, nullptr, [weak](const Notification&) {
        if (Ref<MediaBrowserTriggerView> self = weak.lock()) self->requestRedraw();
    }));
    tokens_.push_back(
        center.addObserver("KXMIDIUseNaturalNoteNamesFlagChangedNotification", nullptr, [weak](const Notification&) {
            Ref<MediaBrowserTriggerView> self = weak.lock();
            // When the preference has been removed the last known setting stays, rather than
            // falling to false.
            if (!self || UserDefaults::standard().objectForKey("KXMIDIUseNaturalNoteNamesFlag").isNull()) return;
            self->useNaturalNoteNames_ = UserDefaults::standard().boolForKey("KXMIDIUseNaturalNoteNamesFlag");
            self->requestRedraw();
        }));
}

void MediaBrowserTriggerView::makePlayButtons() {
    Ref<MediaBrowserTriggerView> self = weakSelf<MediaBrowserTriggerView>().lock();
    // Each row ties a member to its title and its handler. The slot is a pointer to the member, so
    // the finished button is stored through it at the end of the loop.
    for (auto [slot, title, press] :
         {std::tuple{&playPrevButton_, "Prev", &MediaBrowserTriggerView::playPrevButtonUsed},
          {&playNextButton_, "Next", &MediaBrowserTriggerView::playNextButtonUsed},
          {&playRandButton_, "Random", &MediaBrowserTriggerView::playRandButtonUsed},
          {&sortButton_, "Sort", &MediaBrowserTriggerView::sortButtonUsed},
          {&playRandomByMetadataButton_, "Similar", &MediaBrowserTriggerView::playRandomByMetadataButtonUsed}}) {
        Ref<ButtonUIObject> b = ButtonUIObject::make();
        b->setButtonType(ButtonUIObject::kMomentary);
        b->setTitle(title);
        b->setTitle2(title);
        b->setTriggerOnMain(true);
        if (self) {
            b->setDelegate(self);
            // The handler is a pointer to a member function, copied into the closure because the
            // loop variable is gone by the time the button is pressed.
            bindModelAction(b, self, [press](MediaBrowserTriggerView& grid, ButtonUIObject&) { (grid.*press)(); });
        }
        *slot = b;
    }
}

// These names are also the keys createSnapshot writes and loadSnapshot reads, so changing one
// would lose that button's state in snapshots already saved.
std::vector<std::pair<const char*, Ref<ButtonUIObject>>> MediaBrowserTriggerView::playButtons() const {
    return {{"playNextButton", playNextButton_},
            {"playPrevButton", playPrevButton_},
            {"playRandButton", playRandButton_},
            {"playRandomByMetadataButton", playRandomByMetadataButton_},
            {"sortButton", sortButton_}};
}

void MediaBrowserTriggerView::awakeFromNib() {
    registerDragTypes();
    buildContextMenu();
    updateLayerItems();
    updateLayerMenu();
    updateMetadataLayerPopUpButton();
    updatePageItems();
    needsReloadData_ = true;
    metadataLayerPopUp_->chooseTitle("<Target>", false);
    metadataModePopUp_->setItemTitles({"Similar", "Dissimilar"});
    metadataModePopUp_->chooseIndex(0, false);
    quantizationPopUp_->setItemTitles(quantizationTitles());
    quantizationPopUp_->chooseIndex(0, true);
    observeNotifications();
    // The bin opens on the project's first page.
    if (!currentDirectoryFile())
        if (Ref<KXPageController> pages = KXPageController::defaultController())
            setCurrentDirectoryFile(pages->firstPage());
    // setCurrentDirectoryFile only queues its reload on the main queue; this call fills the
    // displayed list before the method returns.
    reloadData();
}

void MediaBrowserTriggerView::observeNotifications() {
    WeakRef<MediaBrowserTriggerView> weak = weakSelf<MediaBrowserTriggerView>();
    // Wraps each handler so that it holds the view weakly and does nothing once the view is
    // deleted. The tokens go into tokens_, which prepareToBeDeleted clears to end the observing.
    auto on = [&](const char* name, std::function<void(MediaBrowserTriggerView&, const Notification&)> fn) {
        tokens_.push_back(
            NotificationCenter::defaultCenter().addObserver(name, nullptr, [weak, fn](const Notification& n) {
                if (Ref<MediaBrowserTriggerView> self = weak.lock())
                    if (!self->deleted()) fn(*self, n);
            }));
    };
    on("HardwareLearnFlagChangedNotification",
       [](MediaBrowserTriggerView& v, const Notification&) { v.requestRedraw(); });
    on(kCanvasLayersChangedNotification,
       [](MediaBrowserTriggerView& v, const Notification& n) { v.layersChangedNotification(n); });
    on(kLayerPrepareToBeDeletedNotification,
       [](MediaBrowserTriggerView& v, const Notification& n) { v.layerPrepareToBeDeletedNotification(n); });
    on(kKXFileEjectedNotification, [](MediaBrowserTriggerView& v, const Notification& n) {
        Ref<KXFile> file = std::dynamic_pointer_cast<KXFile>(n.object);
        if (!file) return;
        for (const Ref<KXFile>& f : v.displayedFiles())
            if (f == file) {
                // The list itself has not changed, so an ejected file that is on display needs
                // only its state refreshed, not a reload.
                v.statesNeedRefresh_ = true;
                v.requestRedraw();
                return;
            }
    });
    // Pages announce their own edits (clips filed, moved or deleted).
    on("KXMediaPageContentsDidChangeNotification", [](MediaBrowserTriggerView& v, const Notification& n) {
        if (Ref<KXFile> page = std::dynamic_pointer_cast<KXFile>(n.object)) v.fileDidChange(page);
    });
    // Movie ends are posted from inside a player's render pass, under its render lock: the bin
    // looks up and loads layers only after that pass, on the main queue, in order.
    on(kKXMovieEndedNotification, [](MediaBrowserTriggerView& v, const Notification& n) {
        WeakRef<MediaBrowserTriggerView> weakView = v.weakSelf<MediaBrowserTriggerView>();
        dispatch::async(dispatch::main(), [weakView, n] {
            if (Ref<MediaBrowserTriggerView> self = weakView.lock()) self->movieEndedNotification(n);
        });
    });
    // A layer took a new file: the clip states follow it.
    on("LayerTriggerNotification", [](MediaBrowserTriggerView& v, const Notification&) {
        v.statesNeedRefresh_ = true;
        v.requestRedraw();
    });
    on("PresetStartNotification", [](MediaBrowserTriggerView& v, const Notification&) { v.presetStartNotification(); });
    on("PresetDoneNotification", [](MediaBrowserTriggerView& v, const Notification&) { v.presetDoneNotification(); });
}

void MediaBrowserTriggerView::prepareToBeDeleted() {
    // A second call returns here, so the teardown below runs once.
    if (deleted()) return;
    ThreadedCallbackSpriteView::prepareToBeDeleted();
    tokens_.clear();
    if (inspected()) setInspected(false);
    setCurrentLayer(nullptr);
    std::string root;
    {
        std::lock_guard guard(nodeLock_);
        triggeredIndexNode_ = nullptr;
        triggeredIndexNormalizedNode_ = nullptr;
        // The path is moved out under the lock and used after it, so the address space is not
        // called with nodeLock_ held. It stays empty when prepareDataSources never got as far as
        // setting the nodes.
        root = std::move(nodeRoot_);
    }
    if (!root.empty()) OSCAddressSpace::mainAddressSpace()->setNode(nullptr, root);
    Ref<KXFile> pageController;
    {
        std::lock_guard guard(itemsLock_);
        // Moved out under itemsLock_ so that removeDelegate, which calls into another object, runs
        // without the lock.
        pageController = std::move(pageController_);
    }
    if (pageController) pageController->removeDelegate(selfRef<Object>(), false);
    for (const Ref<MBPopUp>& p :
         {pagesPopUp_, layerPopUp_, quantizationPopUp_, metadataLayerPopUp_, metadataModePopUp_})
        if (p) p->prepareToBeDeleted();
    if (quantizedTriggerButton_) quantizedTriggerButton_->prepareToBeDeleted();
    for (const auto& [key, b] : playButtons())
        if (b) b->prepareToBeDeleted();
    tearDownReceivers();
    tearDownSenders();
    releaseLibraryMenuItems();
    if (contextMenu_) contextMenu_->setDelegate(nullptr);
    Ref<KXFile> current;
    {
        std::lock_guard guard(lock_);
        // Reads the member directly, because currentDirectoryFile() answers null for a deleted
        // view and the delegate would then never be removed.
        current = currentDirectoryFile_.lock();
        currentDirectoryFile_.reset();
        mergedCollection_ = nullptr;
    }
    if (current) current->removeDelegate(selfRef<Object>(), false);
}

// ---- names and nodes

std::string MediaBrowserTriggerView::pluginName() const {
    Ref<KXPlugin> p = plugin();
    return p ? p->pluginName() : std::string();
}

std::string MediaBrowserTriggerView::uiDescription() const { return uiDescription_.get(); }

void MediaBrowserTriggerView::setUIItemDescription(const std::string& d) {
    if (deleted()) return;
    uiDescription_.set(d);
    pagesPopUp_->setUIItemDescription(d + " Pages");
    layerPopUp_->setUIItemDescription(d + " Layer");
    quantizationPopUp_->setUIItemDescription(d + " Quantization");
    metadataLayerPopUp_->setUIItemDescription(d + " Similarity Layer");
    metadataModePopUp_->setUIItemDescription(d + " Similarity Mode");
    quantizedTriggerButton_->setUIItemDescription(d + " Manual Trigger");
    for (const auto& [key, b] : playButtons()) b->setUIItemDescription(d);
    describeReceivers(d);
}

void MediaBrowserTriggerView::prepareDataSources() {
    const std::string name = pluginName();
    // Without a plugin the name is empty and the paths would begin with "//", so no nodes are set
    // up.
    if (deleted() || name.empty()) return;
    const Ref<OSCAddressSpace>& space = OSCAddressSpace::mainAddressSpace();
    // A plugin named Bin gets "/Bin/Triggered Index" and "/Bin/Normalized Triggered Index". Both
    // are looked up before nodeLock_ is taken, so the lock covers only the assignment of the
    // results.
    Ref<OSCNode> index = space->findNodeForAddress("/" + name + "/Triggered Index", true);
    Ref<OSCNode> norm = space->findNodeForAddress("/" + name + "/Normalized Triggered Index", true);
    if (index) index->setNodeType(kOSCNodeTypeNumber);
    if (norm) norm->setNodeType(kOSCNodeTypeNumber);
    std::lock_guard guard(nodeLock_);
    triggeredIndexNode_ = index;
    triggeredIndexNormalizedNode_ = norm;
    // Kept so that prepareToBeDeleted can clear the same address without asking the plugin for its
    // name again.
    nodeRoot_ = "/" + name;
}

Ref<OSCNode> MediaBrowserTriggerView::triggeredIndexNode() const {
    std::lock_guard guard(nodeLock_);
    return triggeredIndexNode_;
}

Ref<OSCNode> MediaBrowserTriggerView::triggeredIndexNormalizedNode() const {
    std::lock_guard guard(nodeLock_);
    return triggeredIndexNormalizedNode_;
}

// ---- settings

void MediaBrowserTriggerView::setIconAspectRatio(double ratio) {
    if (deleted()) return;
    // A ratio outside the limits is replaced by the default, not moved to the nearest limit. The
    // isfinite test is needed for NaN, for which both comparisons are false.
    if (!std::isfinite(ratio) || ratio < kMinIconAspectRatio || ratio > kMaxIconAspectRatio) {
        KXLog("\t\terr: icon aspect ratio %g refused, using %g", ratio, kDefaultIconAspectRatio);
        ratio = kDefaultIconAspectRatio;
    }
    iconAspectRatio_ = ratio;
    layOutOnMain();
    requestRedraw();
}

void MediaBrowserTriggerView::setColumns(int32_t columns) {
    if (deleted()) return;
    columns_ = std::clamp(columns, int32_t(1), kMaxColumns);
    // With automatic sizing on, the number is only stored and nothing is laid out for it.
    if (!autoSize()) {
        layOutOnMain();
        requestRedraw();
    }
}

void MediaBrowserTriggerView::setPreloadFiles(bool flag) {
    if (deleted()) return;
    preloadFiles_ = flag;
    // While a preset or snapshot loads only the flag is stored. Otherwise the current directory is
    // told to update its status, since statusForFile answers for it according to this flag.
    if (presetLoading() || snapshotLoading()) return;
    if (Ref<KXFile> current = currentDirectoryFile()) current->updateStatus();
}

void MediaBrowserTriggerView::setInspected(bool flag) {
    inspected_ = flag;
    requestRedraw();
    // Only switching inspection off goes on from here: each inspector is then given -1, an index
    // no receiver or sender can have.
    if (flag) return;
    inspectNavReceiverAtIndex(-1);
    inspectRowReceiverAtIndex(-1);
    inspectSenderAtIndex(-1);
}

void MediaBrowserTriggerView::layOutOnMain() {
    WeakRef<MediaBrowserTriggerView> weak = weakSelf<MediaBrowserTriggerView>();
    dispatch::asyncMainOrNow([weak] {
        if (Ref<MediaBrowserTriggerView> self = weak.lock()) self->resizeView();
    });
}

// ---- the displayed clip list

std::vector<Ref<KXFile>> MediaBrowserTriggerView::displayedFiles() const {
    // Returns a copy, so callers can walk the list without holding the lock while a reload
    // replaces it.
    std::lock_guard guard(listLock_);
    return displayed_;
}

std::vector<long> MediaBrowserTriggerView::lineBreaks() const {
    std::lock_guard guard(listLock_);
    return lineBreaks_;
}

Ref<KXFile> MediaBrowserTriggerView::currentDirectoryFile() const {
    if (deleted()) return nullptr;
    std::lock_guard guard(lock_);
    return currentDirectoryFile_.lock();
}

std::vector<Ref<KXFile>> MediaBrowserTriggerView::nonEmptyClips() const {
    std::vector<Ref<KXFile>> clips;
    // Reads the directory's raw contents, not the filtered ones that clipsToTrigger returns. The
    // empty clips that loadFiles adds to fill rows are skipped here.
    if (Ref<KXFile> current = currentDirectoryFile())
        for (const Ref<KXFile>& f : current->contents())
            if (f && !f->isEmptyFile()) clips.push_back(f);
    return clips;
}

// A merged view was filtered page by page.
std::vector<Ref<KXFile>> MediaBrowserTriggerView::contentsShownOf(const Ref<KXFile>& current,
                                                                  const Ref<KXFile>& merged) const {
    // With no directory the list is empty. The merged collection is returned as it stands, since
    // loadFiles already passed each of its items through shownContentsOf; a second pass would
    // filter the padding clips too.
    return !current ? std::vector<Ref<KXFile>>() : current == merged ? current->contents() : shownContentsOf(current);
}

std::vector<Ref<KXFile>> MediaBrowserTriggerView::clipsToTrigger() const {
    if (deleted()) return {};
    Ref<KXFile> current, merged;
    {
        // Both are read under one lock so that they belong together; a directory paired with an
        // older merged collection would be filtered wrongly.
        std::lock_guard guard(lock_);
        current = currentDirectoryFile_.lock();
        merged = mergedCollection_;
    }
    return contentsShownOf(current, merged);
}

void MediaBrowserTriggerView::reloadData() {
    if (deleted()) return;
    {
        std::lock_guard guard(lock_);
        // The sprites and the selection stand for the old list, so they go before the new one is
        // put in place.
        if (Ref<KXSpriteManager> m = spriteManager()) m->removeAllSprites();
        deselectAll();
        std::vector<Ref<KXFile>> contents = contentsShownOf(currentDirectoryFile_.lock(), mergedCollection_);
        // listLock_ is taken inside lock_, as fileDidChange also does through displayedFiles().
        // Taking them the other way round elsewhere could deadlock.
        std::lock_guard list(listLock_);
        displayed_ = std::move(contents);
    }
    setSpritesNeedUpdate(true);
    statesNeedRefresh_ = true;
    requestRedraw();
    needsReloadData_ = false;
}

void MediaBrowserTriggerView::loadFiles(const std::vector<Ref<KXFile>>& items) {
    if (deleted()) return;
    std::vector<Ref<KXFile>> merged;
    std::vector<long> breaks;
    // At least 1, because it is the divisor in the row arithmetic below.
    const size_t c = size_t(std::max(1, columns()));
    for (const Ref<KXFile>& item : items) {
        if (!item) continue;
        const std::vector<Ref<KXFile>> contents = shownContentsOf(item);
        merged.insert(merged.end(), contents.begin(), contents.end());
        // Each item is filled up to whole rows so that the next starts on a new one. With 6
        // columns, 8 clips leave 2 in the last row and get 4 empty clips, making 12. An item with
        // nothing to show gets a full row of 6, making 18, so it still takes up space in the grid.
        size_t pad = merged.size() % c != 0 ? c - merged.size() % c : contents.empty() ? c : 0;
        while (pad-- > 0) merged.push_back(KXFileClip::createEmptyClip());
        // A break is the index just past an item's last row; the example above gives 12 and 18.
        breaks.push_back(long(merged.size()));
    }
    {
        std::lock_guard guard(listLock_);
        lineBreaks_ = breaks;
    }
    Ref<KXFileCollection> collection = KXFileCollection::createWithName(pluginName() + "-Bin");
    if (!collection) return;
    // The collection exists only to be displayed, so it is kept off the disk.
    collection->setShouldWriteToDisk(false);
    // The clips go in first and the collection is made read-only afterwards, which closes it to
    // later edits.
    collection->moveFilesToIndex(merged, 0);
    collection->setIsReadOnly(true);
    setCurrentDirectoryFile(collection);
    std::lock_guard guard(lock_);
    // Set only if the collection really became current, as setCurrentDirectoryFile may have fallen
    // back to the first page. currentDirectoryFile_ is a weak reference, so this strong one is
    // what the view itself holds to keep the collection alive.
    if (currentDirectoryFile_.lock() == collection) mergedCollection_ = collection;
}

void MediaBrowserTriggerView::setCurrentDirectoryFile(const Ref<KXFile>& file) {
    // Once the view is deleted, null is still accepted but a new directory is not.
    if (deleted() && file) return;
    Ref<Object> self = selfRef<Object>();
    Ref<KXFile> previous;
    {
        std::lock_guard guard(lock_);
        Ref<KXFile> current = currentDirectoryFile_.lock();
        if (file != current) {
            {
                std::lock_guard items(itemsLock_);
                // The record of triggered clips and the transposition belong to the directory
                // being left, so both start afresh.
                recentlyTriggered_.clear();
            }
            transpose_ = 0;
            Ref<KXFile> next = file;
            // addDelegate can refuse. A refused file is treated like null, and the first page is
            // tried in its place.
            if (next && !next->addDelegate(self)) next = nullptr;
            if (!next && !deleted()) {
                Ref<KXFile> first = KXPageController::defaultController()
                                        ? Ref<KXFile>(KXPageController::defaultController()->firstPage())
                                        : nullptr;
                if (first && first != current && first->addDelegate(self)) next = first;
                // When the first page is already current the view is its delegate, so it is kept
                // without being added a second time.
                if (first == current) next = current;
            }
            // Only a directory has clips to list. The delegate added a moment ago is taken off
            // again, and the view ends up with no directory.
            if (next && !next->isDirectory()) {
                next->removeDelegate(self);
                next = nullptr;
            }
            currentDirectoryFile_ = next;
            // Remembered here and dealt with after the lock is released, so that removeDelegate
            // and purgeFile run outside it.
            if (current && current != next) previous = current;
            // This releases the old merged collection whenever something else becomes current,
            // including a page shown after several were merged.
            if (mergedCollection_ != next) mergedCollection_ = nullptr;
        }
    }
    if (previous) {
        previous->removeDelegate(self);
        if (Ref<KXFileManager> manager = KXFileManager::defaultManager())
            if (previous->type() == kxfiletype::Collection) manager->purgeFile(previous);
    }
    WeakRef<MediaBrowserTriggerView> weak = weakSelf<MediaBrowserTriggerView>();
    // The reload and the menu update touch sprites and controls, so they are left to the main
    // queue. They are queued even when the same directory is set again, which makes that a way to
    // refresh.
    dispatch::async(dispatch::main(), [weak] {
        if (Ref<MediaBrowserTriggerView> s = weak.lock()) {
            s->reloadData();
            s->updatePageMenu();
        }
    });
    statesNeedRefresh_ = true;
    requestRedraw();
}

// ---- file delegate

int64_t MediaBrowserTriggerView::statusForFile(const Ref<KXFile>& file) {
    if (deleted() || !file) return kxfilestatus::NotLoaded;
    // Preloading works through this answer: with it on, the current directory is asked to be
    // cached as well as loaded.
    if (file == currentDirectoryFile()) return preloadFiles() ? kxfilestatus::LoadedAndCached : kxfilestatus::Loaded;
    // The library submenus list what these hold.
    if (file == favorites_.get() || file == recentFiles_.get() || file == recentPlaces_.get())
        return kxfilestatus::Loaded;
    return kxfilestatus::NotLoaded;
}

void MediaBrowserTriggerView::fileDidLoad(const Ref<KXFile>& file) {
    if (deleted() || presetLoading() || snapshotLoading()) return;
    fileDidChange(file);
}

void MediaBrowserTriggerView::fileDidChange(const Ref<KXFile>& file) {
    if (deleted() || presetLoading() || snapshotLoading() || !file) return;
    // Files the library submenus list are handled there and go no further.
    if (libraryMenusFollow(file)) return;
    std::lock_guard guard(lock_);
    if (file == currentDirectoryFile_.lock()) {
        // A change to the directory itself may have added, moved or removed clips, so the whole
        // list is read again on main.
        needsReloadData_ = true;
        WeakRef<MediaBrowserTriggerView> weak = weakSelf<MediaBrowserTriggerView>();
        dispatch::async(dispatch::main(), [weak] {
            if (Ref<MediaBrowserTriggerView> s = weak.lock()) s->reloadData();
        });
    }
    Ref<KXFile> controller;
    {
        std::lock_guard items(itemsLock_);
        // Copied under itemsLock_ so that the comparison and updatePageItems run after that lock
        // is released.
        controller = pageController_;
    }
    // Either the page list or one of its direct children changed, for example by a rename, so the
    // page items are brought up to date.
    if (controller && (file == controller || file->parent() == controller)) updatePageItems();
    // A change to a single clip on display leaves the list as it is, so refreshing the states and
    // redrawing is enough.
    for (const Ref<KXFile>& f : displayedFiles())
        if (f == file) {
            statesNeedRefresh_ = true;
            requestRedraw();
            break;
        }
}

void MediaBrowserTriggerView::fileWillBeDeleted(const Ref<KXFile>& file) {
    if (deleted() || !file) return;
    std::lock_guard guard(lock_);
    if (file->type() == kxfiletype::Page)
        if (Ref<MBPageItem> item = pageItemForPageNamed(file->fileName())) item->setPage(nullptr);
    if (file == currentDirectoryFile_.lock()) {
        // There is no fallback to the first page here: the queued reload finds no directory and
        // empties the grid.
        currentDirectoryFile_.reset();
        transpose_ = 0;
        WeakRef<MediaBrowserTriggerView> weak = weakSelf<MediaBrowserTriggerView>();
        dispatch::async(dispatch::main(), [weak] {
            if (Ref<MediaBrowserTriggerView> s = weak.lock()) s->reloadData();
        });
        requestRedraw();
    }
}

// ---- snapshot

Value MediaBrowserTriggerView::createSnapshot() {
    if (deleted()) return Value();
    Value snap = Value::dictionary({});
    snap.set("quantizationPopUpButton", quantizationPopUp_->createSnapshot());
    snap.set("quantizedTriggerButton", quantizedTriggerButton_->createSnapshot());
    snap.set("voiceMode", Value(int64_t(voiceMode())));
    snap.set("stopOnNoteOff", Value(stopOnNoteOff()));
    snap.set("ejectOnEmptyClip", Value(ejectOnEmptyClip()));
    snap.set("skipClipsOnOtherLayers", Value(skipClipsOnOtherLayers()));
    snap.set("preloadFiles", Value(preloadFiles()));
    // Written only when set; loadSnapshot reads a missing key as false.
    if (ignoreReceiversIfNotVisible()) snap.set("NoRcrNoVis", Value(true));
    // The trip through float rounds the ratio to single precision: 16/9 is saved as about
    // 1.77777779.
    snap.set("iconAspectRatio", Value(double(float(iconAspectRatio()))));
    Value::Array layers, pages;
    for (const Ref<MBLayerItem>& item : layersArray()) layers.push_back(item->createSnapshot());
    for (const Ref<MBPageItem>& item : pagesArray()) pages.push_back(item->createSnapshot());
    snap.set("layersArray", Value(std::move(layers)));
    snap.set("autoAddLayers", Value(autoAddLayers()));
    snap.set("pagesArray", Value(std::move(pages)));
    snap.set("autoAddPages", Value(autoAddPages()));
    if (Ref<KXFile> current = currentDirectoryFile())
        snap.set("currentDirectoryFileID", Value(current->uniqueFileID()));
    for (const auto& [key, b] : playButtons()) snap.set(key, b->createSnapshot());
    snap.set("metadataLayerPopUpButton", metadataLayerPopUp_->createSnapshot());
    snap.set("metadataModePopUpButton", metadataModePopUp_->createSnapshot());
    snap.set("stateSender", stateSender_->createSnapshot());
    saveReceivers(snap);
    saveSenders(snap);
    snap.set("autoSize", Value(autoSize()));
    snap.set("displayMode", Value(int64_t(displayMode())));
    snap.set("columns", Value(int64_t(columns())));
    snap.set("drawReceiverTitles", Value(drawReceiverTitles()));
    return snap;
}

namespace {
// Moves the element to position k of the list (the end when k lies past it).
template <class T>
void moveTo(std::vector<Ref<T>>& list, const Ref<T>& item, size_t k) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    list.erase(it);
    // The size is read after the erase, so moving D to position 1 in A B C D gives A D B C, and a
    // k of 9 puts the item last.
    list.insert(list.begin() + long(std::min(k, list.size())), item);
}
}  // namespace

// Restores what createSnapshot wrote. Most keys are optional, and a setting whose key is missing
// keeps its present value. snapshotLoading_ stays set throughout, so file callbacks and
// setPreloadFiles do not start work on half-restored state.
void MediaBrowserTriggerView::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    snapshotLoading_ = true;
    if (snap.has("autoAddLayers")) setAutoAddLayers(snap["autoAddLayers"].toBool());
    if (snap.has("autoAddPages")) setAutoAddPages(snap["autoAddPages"].toBool());
    // A value that is not a number becomes NaN, which setIconAspectRatio refuses in favour of its
    // default.
    if (snap.has("iconAspectRatio")) setIconAspectRatio(snap["iconAspectRatio"].toDouble(NAN));
    // Called whether or not the key is there, because createSnapshot leaves it out when the
    // setting is off; skipping the call would leave an earlier true in force.
    setIgnoreReceiversIfNotVisible(snap.has("NoRcrNoVis") && snap["NoRcrNoVis"].toBool());
    if (snap["layersArray"].isArray()) {
        updateLayerItems();
        // The items by name, the first of each as layerItemForLayerName finds it: one lookup a
        // saved entry, with no walk of the list each.
        std::unordered_map<std::string, Ref<MBLayerItem>> byName;
        // try_emplace keeps the entry already there, so with two items of one name the first in
        // the list wins.
        for (const Ref<MBLayerItem>& item : layersArray()) byName.try_emplace(item->itemName(), item);
        const Value::Array& saved = snap["layersArray"].asArray();
        for (size_t k = 0; k < saved.size(); ++k) {
            const Value& entry = saved[k];
            // Entries without an itemName are matched by layerName instead; those with neither are
            // skipped.
            const std::string name = entry.has("itemName")    ? entry["itemName"].toString()
                                     : entry.has("layerName") ? entry["layerName"].toString()
                                                              : std::string();
            if (name.empty()) continue;
            auto found = byName.find(name);
            Ref<MBLayerItem> item = found != byName.end() && found->second->itemName() == name
                                        ? found->second
                                        : layerItemForLayerName(name);  // renamed by an entry before
            if (!item) continue;
            item->loadSnapshot(entry);
            std::lock_guard guard(itemsLock_);
            // Entries are placed in ascending order, which rebuilds the saved sequence. With
            // layers A B C and a saved list of C A, C goes to 0 and A to 1, giving C A B; layers
            // the snapshot does not name drift to the end.
            moveTo(layers_, item, k);
        }
        updateLayerMenu();
        updateMetadataLayerPopUpButton();
    }
    Ref<KXFile> controller = KXPageController::defaultController();
    if (snap["pagesArray"].isArray()) {
        updatePageItems();
        const Value::Array& saved = snap["pagesArray"].asArray();
        for (size_t k = 0; k < saved.size(); ++k) {
            const Value& entry = saved[k];
            std::string name = entry["itemName"].toString();
            // The id takes precedence over the saved name, so a page renamed since the snapshot is
            // still found. If no page has the id, the saved name is used.
            if (entry.has("uniqueID") && controller)
                for (const Ref<KXFile>& page : controller->contents())
                    if (page->type() == kxfiletype::Page && page->uniqueFileID() == entry["uniqueID"].toInt(-1))
                        name = page->fileName();
            Ref<MBPageItem> item = pageItemForPageNamed(name);
            if (!item) continue;
            item->loadSnapshot(entry);
            std::lock_guard guard(itemsLock_);
            moveTo(pages_, item, k);
        }
        updatePageMenu();
    }
    // Only pages in the page list are matched, so a snapshot taken while a merged collection was
    // shown leaves the current directory unchanged.
    if (snap.has("currentDirectoryFileID") && controller) {
        const int64_t id = snap["currentDirectoryFileID"].toInt(-1);
        for (const Ref<KXFile>& page : controller->contents())
            if (page->type() == kxfiletype::Page && page->uniqueFileID() == id) setCurrentDirectoryFile(page);
    }
    if (snap["stateSender"].isDictionary()) {
        stateSender_->loadSnapshot(snap["stateSender"]);
        statesNeedRefresh_ = true;
        requestRedraw();
    }
    if (snap.has("quantizationPopUpButton")) quantizationPopUp_->loadSnapshot(snap["quantizationPopUpButton"]);
    if (snap.has("quantizedTriggerButton"))
        quantizedTriggerButton_->loadSnapshotAndOutput(snap["quantizedTriggerButton"], false);
    // Clamped as a 64-bit number before it is narrowed: 4294967296 becomes 2 here, where a plain
    // cast to 32 bits would turn it into 0.
    if (snap.has("voiceMode")) setVoiceMode(int32_t(std::clamp<int64_t>(snap["voiceMode"].toInt(), -1, 2)));
    if (snap.has("displayMode")) setDisplayMode(int32_t(std::clamp<int64_t>(snap["displayMode"].toInt(2), -1, 2)));
    if (snap.has("stopOnNoteOff")) setStopOnNoteOff(snap["stopOnNoteOff"].toInt() != 0);
    if (snap.has("ejectOnEmptyClip")) setEjectOnEmptyClip(snap["ejectOnEmptyClip"].toBool());
    if (snap.has("skipClipsOnOtherLayers")) setSkipClipsOnOtherLayers(snap["skipClipsOnOtherLayers"].toBool());
    for (const auto& [key, b] : playButtons())
        if (snap[key].isDictionary()) b->loadSnapshotAndOutput(snap[key], false);
    if (snap.has("metadataLayerPopUpButton")) metadataLayerPopUp_->loadSnapshot(snap["metadataLayerPopUpButton"]);
    if (snap.has("metadataModePopUpButton")) metadataModePopUp_->loadSnapshot(snap["metadataModePopUpButton"]);
    // Must come before the columns, since setColumns lays the grid out only when automatic sizing
    // is already off.
    if (snap.has("autoSize")) setAutoSize(snap["autoSize"].toBool());
    if (snap.has("columns")) setColumns(int32_t(std::clamp<int64_t>(snap["columns"].toInt(6), 1, kMaxColumns)));
    if (snap.has("drawReceiverTitles")) setDrawReceiverTitles(snap["drawReceiverTitles"].toBool());
    loadReceivers(snap);
    loadSenders(snap);
    // With snapshotLoading_ still set this only stores the flag and does not ask the directory to
    // update its status.
    if (snap.has("preloadFiles")) setPreloadFiles(snap["preloadFiles"].toBool());
    snapshotLoading_ = false;
}
