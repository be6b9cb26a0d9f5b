/*
 * Builds and runs the pane that shows one inspected media page as a table of its files and a set
 * of sync folder controls. The base class keeps the inspected objects; pages() filters them and
 * page() reduces them to a single page or nullptr, which the handlers ask for afresh instead of
 * caching. Inspecting or uninspecting marks the pane for refresh(), which fills the title and then
 * both tabs. User input goes the other way: a control's handler writes to the page, may have it
 * update from its sync folder, and the controls are then set from the result.
 */
#include "app/filebrowser/MediaPageInspector.h"

#include "app/elements/inspectors/InspectorPages.h"
#include "app/filebrowser/FileBrowserBrowserController.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/library/items/KXFile.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace {
constexpr const char* kIconColumn = "icon";
}  // namespace

// A pop-up choice comes back as an index into this list, so the order decides which type is
// stored: index 4 is GIFs.
const std::vector<std::pair<std::string, long>>& MediaPageInspector::fileTypes() {
    static const std::vector<std::pair<std::string, long>> types = {
        {"All Types", 0},           {"Movies", kxfiletype::Movie}, {"Images", kxfiletype::Image},
        {"Text", kxfiletype::Text}, {"GIFs", kxfiletype::GIF},     {"PDFs", kxfiletype::PDF},
    };
    return types;
}

// The order must fit sortIndex() and its inverses in the header: 2 * mode, plus 1 when descending.
// "Name (Z-A)" at index 3 is mode 1 descending and "Date (Newest)" at 7 is mode 3 descending. A
// title inserted alone would shift the mode of those after it.
const std::vector<std::string>& MediaPageInspector::sortTitles() {
    static const std::vector<std::string> titles = {
        "Page Order", "Page Order (Reversed)", "Name (A-Z)",    "Name (Z-A)", "Kind (A-Z)",
        "Kind (Z-A)", "Date (Oldest)",         "Date (Newest)",
    };
    return titles;
}

// The static's initialiser runs once, on the first call. The object must already have an owning
// Ref when buildViews() takes references to it, and it is registered only after its views exist.
Ref<MediaPageInspector> MediaPageInspector::shared() {
    static const Ref<MediaPageInspector> instance = [] {
        Ref<MediaPageInspector> i = makeObject<MediaPageInspector>();
        i->setName(kName);
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }();
    return instance;
}

// The pane: the title over a tab view of the files and the sync folder.
void MediaPageInspector::buildViews() {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 320, 300));
    Ref<MediaPageInspector> self = selfRef<MediaPageInspector>();
    // This object owns the controls, so their actions hold it weakly; a strong capture would form
    // a cycle that keeps both alive.
    WeakRef<MediaPageInspector> weak = self;
    auto act = [weak](void (MediaPageInspector::*used)()) {
        return ui::Action([weak, used](Object*) {
            if (Ref<MediaPageInspector> i = weak.lock()) ((*i).*used)();
        });
    };
    title_ = ui::TextField::labelWithString("");
    title_->setFrame(gfx::Rect(4, 278, 312, 18));
    pane->addSubview(title_);
    // The tab view's content is its frame less the tab strip (22) and a 3-point border.
    const double pageW = 310, pageH = 247;

    auto filesPage = ui::View::initWithFrame(gfx::Rect(0, 0, pageW, pageH));
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, 0, pageW, pageH));
    scroll->setHasVerticalScroller(true);
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    files_ = ui::TableView::initWithFrame(gfx::Rect(0, 0, pageW, pageH));
    auto icon = ui::TableColumn::initWithIdentifier(kIconColumn);
    icon->setTitle("");
    icon->setWidth(22);
    files_->addTableColumn(icon);
    auto name = ui::TableColumn::initWithIdentifier("fileName");
    name->setTitle("Name");
    // 310 - 30 gives 280, which with the 22-point icon column makes 302 and stays inside the
    // page's width.
    name->setWidth(pageW - 30);
    name->setEditable(true);
    files_->addTableColumn(name);
    files_->setAllowsMultipleSelection(true);
    files_->setDataSource(WeakRef<ui::TableViewDataSource>(self));
    files_->setDelegate(WeakRef<ui::TableViewDelegate>(self));
    scroll->setDocumentView(files_);
    filesPage->addSubview(scroll);

    auto syncPage = ui::View::initWithFrame(gfx::Rect(0, 0, pageW, pageH));
    // The rows are laid out downwards from here: the path field at 219, the check boxes at 193,
    // the pop-ups and Refresh at 165.
    const double top = pageH - 28;
    folderPath_ = ui::TextField::initWithFrame(gfx::Rect(4, top, 210, 20));
    folderPath_->setEditable(true);
    folderPath_->setAction(act(&MediaPageInspector::folderPathFieldUsed));
    syncPage->addSubview(folderPath_);
    browse_ = inspectorpages::itemButton(syncPage, "Browse", act(&MediaPageInspector::doFolderBrowse), 218, top, 88);
    autoAdd_ = ui::Button::checkboxWithTitle("Add New Files", act(&MediaPageInspector::autoAddButtonUsed));
    autoAdd_->setFrame(gfx::Rect(4, top - 26, 146, 20));
    syncPage->addSubview(autoAdd_);
    autoDelete_ = ui::Button::checkboxWithTitle("Delete Missing Files", act(&MediaPageInspector::autoDeleteButtonUsed));
    autoDelete_->setFrame(gfx::Rect(154, top - 26, 152, 20));
    syncPage->addSubview(autoDelete_);
    // Both pop-ups are 120 wide: at x 4 and 128 they end at 124 and 248, which leaves Refresh its
    // place at 252. The first item is selected before the handler is attached, so this initial
    // choice is not written to a page.
    auto popUp = [&](const std::vector<std::string>& titles, double x, void (MediaPageInspector::*chosen)(long)) {
        Ref<KXPopUpButton> p = KXPopUpButton::initWithFrame(gfx::Rect(x, top - 54, 120, 22));
        p->addItemsWithTitles(titles);
        p->selectItemAtIndex(0, false);
        p->setPreventClickInspect(true);
        inspectorpages::applyChoiceOnMain(p, self, chosen);
        syncPage->addSubview(p);
        return p;
    };
    // Titles are copied in list order, so an item's index is also its index in fileTypes().
    std::vector<std::string> types;
    for (const auto& [t, type] : fileTypes()) types.push_back(t);
    fileType_ = popUp(types, 4, &MediaPageInspector::fileTypePopUpButtonUsed);
    fileSort_ = popUp(sortTitles(), 128, &MediaPageInspector::fileSortPopUpButtonUsed);
    refresh_ =
        inspectorpages::itemButton(syncPage, "Refresh", act(&MediaPageInspector::refreshButtonUsed), 252, top - 54, 54);

    // The pages' size derives from this frame: 316 less 3 on each side is 310, and 272 less the 22
    // strip and one 3 is 247. Change them together.
    tabView_ = KXNSTabView::initWithFrame(gfx::Rect(2, 0, 316, 272),
                                          {KXNSTabViewItem::initWithIdentifier("files", "Files", filesPage),
                                           KXNSTabViewItem::initWithIdentifier("sync", "Sync Folder", syncPage)});
    tabView_->setAction(ui::Action(std::static_pointer_cast<Object>(self), [weak](Object*) {
        if (Ref<MediaPageInspector> i = weak.lock()) i->tabViewElementChanged();
    }));
    tabView_->setPreventClickInspect(true);
    pane->addSubview(tabView_);
    tabView_->selectTabViewItemAtIndex(0);
    pane->setObject(self);
    setObjectView(pane);
    // Passes the current description on to the controls, which did not exist when it could have
    // been set earlier.
    setUIItemDescription(uiItemDescription());
}

void MediaPageInspector::setUIItemDescription(const std::string& description) {
    InspectorObject::setUIItemDescription(description);
    // Read back from the base instead of using the argument, so the controls get what the base
    // answers. The null checks below allow a call before buildViews() has made the controls.
    const std::string d = uiItemDescription();
    for (const Ref<KXButton>& b : {browse_, refresh_})
        if (b) b->setUIItemDescription(d);
    if (fileType_ && fileType_->popUpButtonUIObject())
        fileType_->popUpButtonUIObject()->setUIItemDescription(d + " -> File Type");
    if (tabView_) tabView_->setUIItemDescription(d + ", Tab View");
}

std::vector<Ref<KXMediaPage>> MediaPageInspector::pages() const {
    std::vector<Ref<KXMediaPage>> out;
    // Walks a copy of the inspected set, so a change to the set during the loop does not disturb
    // it.
    for (const Ref<Object>& o : inspectedObjects()->lockCreateArrayCopy())
        if (auto p = std::dynamic_pointer_cast<KXMediaPage>(o)) out.push_back(p);
    return out;
}

// None and several both give nullptr. The handlers rely on this to do nothing unless the target is
// unambiguous.
Ref<KXMediaPage> MediaPageInspector::page() const {
    std::vector<Ref<KXMediaPage>> all = pages();
    return all.size() == 1 ? all[0] : nullptr;
}

std::string MediaPageInspector::title() const {
    std::string out;
    for (const Ref<KXMediaPage>& p : pages()) out += (out.empty() ? "" : ", ") + p->fileName();
    return out;
}

void MediaPageInspector::inspectThisObject(const Ref<Object>& object) {
    // An object of another kind is ignored and what was inspected before stays.
    if (!std::dynamic_pointer_cast<KXMediaPage>(object) || deleted()) return;
    InspectorObject::inspectThisObject(object);
    setNeedsRefresh(true);
}

void MediaPageInspector::inspectThisObjectToo(const Ref<Object>& object) {
    if (!std::dynamic_pointer_cast<KXMediaPage>(object) || deleted()) return;
    InspectorObject::inspectThisObjectToo(object);
    setNeedsRefresh(true);
}

void MediaPageInspector::uninspectThisObject(const Ref<Object>& object) {
    InspectorObject::uninspectThisObject(object);
    setNeedsRefresh(true);
}

void MediaPageInspector::uninspectAll() {
    InspectorObject::uninspectAll();
    setNeedsRefresh(true);
}

bool MediaPageInspector::refresh() {
    // The base runs first and its answer is returned unchanged, also when this object is already
    // deleted and its views are left alone.
    const bool answer = InspectorObject::refresh();
    if (deleted()) return answer;
    title_->setStringValue(title());
    tabViewElementChanged();
    return answer;
}

// Refills both tabs whichever one is in front, so refresh() can use it too and a hidden tab is not
// stale when chosen.
void MediaPageInspector::tabViewElementChanged() {
    if (deleted()) return;
    files_->reloadData();
    showSyncFolder();
}

void MediaPageInspector::showSyncFolder() {
    // Without a single page the path becomes empty and both boxes are cleared, while the pop-ups
    // keep their last item and end up disabled.
    Ref<KXMediaPage> p = page();
    Ref<KXFile> folder = p ? p->syncFile() : nullptr;
    folderPath_->setStringValue(folder ? folder->filePath() : std::string());
    autoAdd_->setState(p && p->autoLoadOnSyncFileChange() ? ui::ControlState::On : ui::ControlState::Off);
    autoDelete_->setState(p && p->autoDeleteOnSyncFileChange() ? ui::ControlState::On : ui::ControlState::Off);
    // A disabled pop-up takes no choice: both show the page's first, then take their state.
    fileType_->setEnabled(true);
    fileSort_->setEnabled(true);
    if (p) {
        // A type the pop-up does not list shows no item, not the last page's.
        long shown = -1;
        // Stops at the first match: a page kept at GIF gives 4, and an unlisted type leaves -1.
        for (size_t i = 0; i < fileTypes().size() && shown < 0; ++i)
            if (fileTypes()[i].second == p->autoLoadFileType()) shown = long(i);
        fileType_->selectItemAtIndex(int32_t(shown), false);
    }
    if (p) fileSort_->selectItemAtIndex(int32_t(sortIndex(p->sortMode(), p->sortDirection())), false);
    // Must come last: it reads the auto add box set above and takes back the enabling done for the
    // pop-ups.
    updateEnabledStates();
}

// Works from the check box, not from the page, so callers must have brought the two into agreement
// first. Refresh is not touched here, as it has work to do without a single page as well.
void MediaPageInspector::updateEnabledStates() {
    const bool on = page() && autoAdd_->state() == ui::ControlState::On;
    for (ui::Control* c : std::initializer_list<ui::Control*>{autoDelete_.get(), folderPath_.get()}) c->setEnabled(on);
    fileType_->setEnabled(on);
    fileSort_->setEnabled(on);
    autoAdd_->setEnabled(page() != nullptr);
    browse_->setEnabled(page() != nullptr);
}

void MediaPageInspector::autoAddButtonUsed() {
    Ref<KXMediaPage> p = page();
    if (!p) return;
    const bool on = autoAdd_->state() == ui::ControlState::On;
    p->setAutoLoadOnSyncFileChange(on);
    // Switching on updates the page at once instead of waiting for the next change in the folder;
    // switching off only stores the flag.
    if (on) p->updateContentsWithSyncFile();
    updateEnabledStates();
}

void MediaPageInspector::autoDeleteButtonUsed() {
    Ref<KXMediaPage> p = page();
    if (!p) return;
    const bool on = autoDelete_->state() == ui::ControlState::On;
    p->setAutoDeleteOnSyncFileChange(on);
    if (on) p->updateContentsWithSyncFile();
    updateEnabledStates();
}

void MediaPageInspector::folderPathFieldUsed() {
    Ref<KXMediaPage> p = page();
    if (!p) return;
    const std::string typed = folderPath_->stringValue();
    // An empty field is a valid entry: it skips the checks below and stores nullptr, which removes
    // the sync folder.
    Ref<KXFile> item = typed.empty() ? nullptr : KXFileManager::fileAtPath(typed);
    if (!typed.empty() && (!item || !item->isDiskBased() || item->status() == kxfilestatus::Missing)) {
        KXLog("err: no folder at \"%s\": the page keeps its sync folder", typed.c_str());
        // Puts the page's kept folder back in the field in place of the refused text.
        showSyncFolder();
        return;
    }
    p->setSyncFile(item);
    // Shows the path as the library gives it, which may differ from the typed text.
    showSyncFolder();
}

void MediaPageInspector::doFolderBrowse() {
    // The page is taken before the panel opens and held by this Ref, so the choice goes to that
    // page even if another is inspected by the time the panel closes.
    Ref<KXMediaPage> p = page();
    if (!p) return;
    Ref<ui::OpenPanel> panel = ui::OpenPanel::openPanel();
    panel->setCanChooseDirectories(true);
    panel->setCanChooseFiles(true);
    panel->setAllowsMultipleSelection(false);
    panel->setMessage("Choose a sync folder for page " + p->fileName());
    // Cancel keeps the page's sync folder.
    if (panel->runModal() != ui::kModalResponseOK || panel->path().empty()) return;
    Ref<KXFile> item = KXFileManager::fileAtPath(panel->path());
    // A chosen file stands for the folder it lies in: picking clip.mov inside Media syncs Media.
    if (item && !item->isDirectory()) item = item->parent();
    if (!item || !item->isDirectory()) {
        KXLog("err: no folder for \"%s\": the page keeps its sync folder", panel->path().c_str());
        return;
    }
    p->setSyncFile(item);
    // Choosing a folder also turns auto add on, which enables the other controls. The explicit
    // update belongs to that switch; with auto add already on only the folder is set here.
    if (!p->autoLoadOnSyncFileChange()) {
        p->setAutoLoadOnSyncFileChange(true);
        p->updateContentsWithSyncFile();
    }
    showSyncFolder();
}

void MediaPageInspector::refreshButtonUsed() {
    if (Ref<KXMediaPage> p = page()) {
        // The preparation comes before the update, here and in the loop below; keep the pair in
        // this order.
        p->prepareToUpdateContentsWithSyncFile();
        p->updateContentsWithSyncFile();
        return;
    }
    // With no page or several inspected, the media pages directly in the default controller are
    // all updated, not just the inspected ones.
    if (Ref<KXPageController> all = KXPageController::defaultController())
        for (const Ref<KXFile>& f : all->contents())
            if (auto each = std::dynamic_pointer_cast<KXMediaPage>(f)) {
                each->prepareToUpdateContentsWithSyncFile();
                each->updateContentsWithSyncFile();
            }
}

void MediaPageInspector::fileTypePopUpButtonUsed(long index) {
    Ref<KXMediaPage> p = page();
    // The index is checked before it is used to read the list, since a pop-up showing no item has
    // no valid one.
    if (!p || index < 0 || size_t(index) >= fileTypes().size()) return;
    p->setAutoLoadFileType(fileTypes()[size_t(index)].second);
    p->updateContentsWithSyncFile();
}

void MediaPageInspector::fileSortPopUpButtonUsed(long index) {
    Ref<KXMediaPage> p = page();
    // A negative index must stop here: -1 / 2 is 0 and -1 % 2 is not 0, so it would be stored as
    // mode 0 descending. Index 5 gives mode 2 descending.
    if (!p || index < 0) return;
    p->setSortMode(sortModeOfIndex(index));
    p->setSortDirection(ascendingOfIndex(index));
    p->updateContentsWithSyncFile();
}

long MediaPageInspector::numberOfRowsInTableView(ui::TableView*) {
    Ref<KXMediaPage> p = page();
    return p ? long(p->contentsCount()) : 0;
}

Value MediaPageInspector::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    // The icon cell has no text value; drawCell() paints it.
    if (column && column->identifier() == kIconColumn) return {};
    Ref<KXMediaPage> p = page();
    // The row is tested before the cast, as -1 would turn into a huge size_t.
    Ref<KXFile> f = p && row >= 0 ? p->fileAtIndex(size_t(row)) : nullptr;
    return f ? Value(f->fileName()) : Value();
}

void MediaPageInspector::setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) {
    if (column && column->identifier() == kIconColumn) return;
    Ref<KXMediaPage> p = page();
    Ref<KXFile> f = p && row >= 0 ? p->fileAtIndex(size_t(row)) : nullptr;
    // An emptied cell is ignored, so a file cannot lose its name by clearing the text.
    if (f && !value.toString().empty()) f->setFileName(value.toString());
}

void MediaPageInspector::tableViewSelectionDidChange(ui::TableView* table) {
    Ref<KXMediaPage> p = page();
    // Clearing first makes the selection replace what was inspected; the loop then adds the
    // selected files one by one. It happens even without a page, so no earlier file lingers.
    KXFile::uninspectAll();
    if (!p || !table) return;
    for (long row : table->selectedRowIndexes())
        if (Ref<KXFile> f = p->fileAtIndex(size_t(row))) KXFile::inspectThisObjectToo(f);
}

bool MediaPageInspector::drawCell(ui::TableView*, ui::TableColumn* column, long row, const gfx::Rect& cellRect,
                                  gfx::Context& ctx) {
    if (!column || column->identifier() != kIconColumn) return false;
    Ref<KXMediaPage> p = page();
    Ref<KXFile> f = p && row >= 0 ? p->fileAtIndex(size_t(row)) : nullptr;
    const Value::Data icon = f ? f->iconForDisplay() : Value::Data();
    // Leaves one point on each side: a cell 22 wide and 18 high gives a 16-point square.
    const double side = std::min(cellRect.size.width, cellRect.size.height) - 2;
    if (Ref<ui::Image> fitted =
            fbcell::fittedImage(icon.empty() ? nullptr : ui::Image::imageWithData(icon), {side, side})) {
        // The fitted image may be narrower or lower than the square, so its own size is used to
        // centre it: 16 by 9 starts 8 left of and 4.5 off the cell's middle.
        const gfx::Size s = fitted->size();
        ctx.drawImage(*fitted,
                      gfx::Rect(cellRect.midX() - s.width / 2, cellRect.midY() - s.height / 2, s.width, s.height));
    }
    // The cell counts as drawn even when there is no icon and it stays blank.
    return true;
}
