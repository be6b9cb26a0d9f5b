/*
 * Builds two windows once and keeps them, with their controls, in one state block behind a single
 * pointer. Buttons call the relinking controller directly, and the controller comes back through
 * three callbacks: one shows a conflict, one runs the open panel, one refreshes the window. The
 * missing clips are not cached here; the table's data source asks the controller for them on each
 * call. The accessors build the windows on demand, and tearDown unhooks the callbacks before it
 * frees the state, after which the next use builds everything afresh.
 */
#include "app/filebrowser/FileRelinkingWindow.h"

#include <map>

#include "app/filebrowser/FileBrowserTableViewController.h"
#include "app/filebrowser/FileRelinkingController.h"
#include "app/filebrowser/LibraryDirectories.h"
#include "app/library/items/KXFile.h"
#include "platform/ui/Button.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {
constexpr const char* kCandidatesPath = "jexo:/Relink Candidates";

// The missing clips of the pages, as the relinker last listed them.
class MissingList : public Object, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    long numberOfRowsInTableView(ui::TableView*) override { return long(clips().size()); }
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override {
        std::vector<Ref<KXFile>> all = clips();
        // The row count and each cell fetch the list separately, so a row counted earlier can lie
        // past the end by now: with 3 rows counted and 2 clips left, row 2 gives an empty value.
        if (!column || row < 0 || size_t(row) >= all.size()) return {};
        // The column identifiers given in make() double as keys: "mediaFilePath" is answered by a
        // method of the clip, "fileName" by its attribute dictionary.
        return librarydirs::valueForKey(all[size_t(row)], column->identifier());
    }
    // Returns a list by value, so an index is good only for the vector it was checked against.
    // Fetch once, then test and use that one.
    std::vector<Ref<KXFile>> clips() const { return FileRelinkingController::mainInstance()->allMissingClips(); }

protected:
    MissingList() = default;
    friend struct ::ObjectFactory;
};

struct Windows {
    Ref<ui::Window> window, conflicts;
    Ref<ui::TableView> missing;
    Ref<MissingList> list;
    Ref<ui::TextField> status, clipName, hint;
    Ref<ui::Button> related;
    Ref<FileBrowserTableViewController> candidates;
    // Two maps, because "Relink All" is a title in both windows; in a shared map the later button
    // would replace the earlier one.
    std::map<std::string, Ref<ui::Button>> buttons, conflictButtons;  // by title, per window
};
// Null before make() and after tearDown(). Code the controller can call back tests it first.
Windows* windows = nullptr;

// Wraps the action so that callers need not take the sender. The title is the lookup key, so it
// must be unique within its map: a second button of the same title would stay on screen but hide
// the first from lookup.
Ref<ui::Button> addButton(std::map<std::string, Ref<ui::Button>>& keyed, const Ref<ui::View>& to,
                          const std::string& title, gfx::Rect frame, std::function<void()> action) {
    Ref<ui::Button> b = ui::Button::buttonWithTitle(title, ui::Action([action](Object*) { action(); }));
    b->setFrame(frame);
    to->addSubview(b);
    keyed[title] = b;
    return b;
}

Ref<ui::TextField> addLabel(const Ref<ui::View>& to, gfx::Rect frame) {
    Ref<ui::TextField> t = ui::TextField::labelWithString("");
    t->setFrame(frame);
    to->addSubview(t);
    return t;
}

// Only hides the panel. The run still waits for its answer, so the button handlers follow this
// with a call to the controller.
void closeConflicts() {
    if (windows && windows->conflicts) windows->conflicts->orderOut();
}

// Fills the panel before showing it. The candidates have to be loaded before one can be selected.
void present(const FileRelinkingController::Conflict& c) {
    if (!windows) return;
    windows->clipName->setStringValue(c.clipName);
    windows->hint->setStringValue(c.hint);
    windows->candidates->loadFiles(c.candidates);
    windows->candidates->refresh();
    // The default of -1 and an index past the end both fall back to the first row: of 3
    // candidates, 2 selects the last one, while -1 or 3 selects the first row.
    if (c.preselected >= 0 && size_t(c.preselected) < c.candidates.size())
        windows->candidates->selectFiles({c.candidates[size_t(c.preselected)]});
    else
        windows->candidates->selectFirstRow();
    windows->conflicts->makeKeyAndOrderFront();
}

std::string locate(const std::string& message, const std::string& folder) {
    Ref<ui::OpenPanel> panel = ui::OpenPanel::openPanel();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setMessage(message);
    panel->setDirectory(folder);
    // Anything but OK gives an empty path, which the controller takes as a skip.
    if (panel->runModal() != ui::kModalResponseOK) return {};
    return panel->path();
}

// Reads the selection while the panel is still up, then hides the panel, then answers. Hiding it
// after the answer could close the panel on the next conflict, if that were already showing.
void relinkSelectedCandidate() {
    Ref<ui::TableView> t = windows ? windows->candidates->tableView() : nullptr;
    Ref<KXFile> chosen = t && t->selectedRow() >= 0 ? windows->candidates->fileAtRow(t->selectedRow()) : nullptr;
    closeConflicts();
    FileRelinkingController::mainInstance()->relinkConflictWithPath(chosen ? chosen->filePath() : std::string());
}

void refreshWindow() {
    if (!windows) return;
    Ref<FileRelinkingController> r = FileRelinkingController::mainInstance();
    // The status first: a run lists the missing clips again before it says how it ended, so the
    // list read after it is at least as new (read before, it could be the list before the run's
    // last step beside the word that the run ended).
    const std::string status = r->statusText();
    windows->missing->reloadData();
    windows->status->setStringValue(status);
    // A conflict can also end without a button of its panel, for example through Stop in the main
    // window, so the panel is closed here whenever nothing is pending.
    if (!r->pendingConflict()) closeConflicts();
}

// Does nothing once the windows exist. The button actions look up the state when pressed instead
// of capturing it.
void make() {
    if (windows) return;
    windows = new Windows;
    Ref<FileRelinkingController> relinker = FileRelinkingController::mainInstance();

    windows->window = ui::Window::initWithContentRect(
        gfx::Rect(120, 120, 560, 360), ui::kTitledWindowMask | ui::kClosableWindowMask | ui::kResizableWindowMask);
    windows->window->setTitle(FileRelinkingController::kWindowTitle);
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, 560, 360));
    windows->window->setContentView(content);
    windows->missing = FileBrowserTableViewController::makeTableIn(
        content, gfx::Rect(10, 80, 540, 270), {{"fileName", "Name"}, {"mediaFilePath", "Path"}}, 200);
    windows->list = makeObject<MissingList>();
    windows->missing->setDataSource(windows->list);
    windows->missing->setDelegate(windows->list);
    windows->status = addLabel(content, gfx::Rect(10, 54, 400, 20));
    windows->related = ui::Button::checkboxWithTitle(
        "Relink Related Files", ui::Action([](Object* sender) {
            // The sender arrives as a plain Object, so it is cast back to the check box to read
            // its state.
            auto b = dynamic_cast<ui::Button*>(sender);
            if (b) FileRelinkingController::mainInstance()->setRelinkRelatedFiles(b->state() == ui::ControlState::On);
        }));
    windows->related->setFrame(gfx::Rect(410, 54, 150, 20));
    // The setting lives in the controller; the box starts from it, so rebuilt windows show the
    // current choice.
    windows->related->setState(relinker->relinkRelatedFiles() ? ui::ControlState::On : ui::ControlState::Off);
    content->addSubview(windows->related);
    addButton(windows->buttons, content, "Relink Selected", gfx::Rect(10, 14, 110, 28), [] {
        long row = windows->missing->selectedRow();
        std::vector<Ref<KXFile>> all = windows->list->clips();
        // With no selection the row is -1 and nothing starts; the same goes for a row beyond the
        // list just fetched.
        if (row >= 0 && size_t(row) < all.size())
            FileRelinkingController::mainInstance()->relinkFileClip(all[size_t(row)]);
    });
    addButton(windows->buttons, content, "Relink All", gfx::Rect(125, 14, 100, 28),
              [] { FileRelinkingController::mainInstance()->relinkAllClips(); });
    addButton(windows->buttons, content, "Smart Relink", gfx::Rect(230, 14, 100, 28),
              [] { FileRelinkingController::mainInstance()->fastRelinkAllClips(); });
    addButton(windows->buttons, content, "Search Folders...", gfx::Rect(335, 14, 120, 28), [] {
        // Cancel keeps the folders as they were.
        Ref<ui::OpenPanel> panel = ui::OpenPanel::openPanel();
        panel->setCanChooseFiles(false);
        panel->setCanChooseDirectories(true);
        panel->setAllowsMultipleSelection(true);
        panel->setMessage("Choose the folders to search for missing files");
        // OK with no paths is ignored too, because an empty list would make the run search every
        // folder of the metadata index.
        if (panel->runModal() == ui::kModalResponseOK && !panel->paths().empty())
            FileRelinkingController::mainInstance()->setSearchFolders(panel->paths());
    });
    addButton(windows->buttons, content, "Stop", gfx::Rect(460, 14, 90, 28),
              [] { FileRelinkingController::mainInstance()->cancel(); });

    windows->conflicts =
        ui::Window::initWithContentRect(gfx::Rect(160, 160, 480, 300), ui::kTitledWindowMask | ui::kUtilityWindowMask);
    windows->conflicts->setTitle("Resolve Conflict");
    Ref<ui::View> panel = ui::View::initWithFrame(gfx::Rect(0, 0, 480, 300));
    windows->conflicts->setContentView(panel);
    windows->clipName = addLabel(panel, gfx::Rect(10, 270, 460, 20));
    windows->hint = addLabel(panel, gfx::Rect(10, 248, 460, 20));
    Ref<ui::TableView> candidates = FileBrowserTableViewController::makeTableIn(
        panel, gfx::Rect(10, 50, 460, 190), {{"fileName", "Name"}, {"filePath", "Path"}}, 180);
    windows->candidates = FileBrowserTableViewController::make(candidates);
    windows->candidates->setTableViewPath(kCandidatesPath);
    windows->candidates->setSelfNavigation(false);
    windows->candidates->setDelegate([](const Ref<KXFile>&) {});
    // Goes through the same function as the Relink button, so the table's selection decides, not
    // the file passed in.
    windows->candidates->setTarget([](const Ref<KXFile>&) { relinkSelectedCandidate(); });
    windows->candidates->setSelfNavigation(true);
    addButton(windows->conflictButtons, panel, "Relink", gfx::Rect(10, 12, 80, 28), [] { relinkSelectedCandidate(); });
    // Skip answers for this one clip and lets the run go on; Cancel below ends the whole run.
    addButton(windows->conflictButtons, panel, "Skip", gfx::Rect(95, 12, 80, 28), [] {
        closeConflicts();
        FileRelinkingController::mainInstance()->skipConflict();
    });
    addButton(windows->conflictButtons, panel, "Cancel", gfx::Rect(180, 12, 80, 28), [] {
        closeConflicts();
        FileRelinkingController::mainInstance()->cancel();
    });
    addButton(windows->conflictButtons, panel, "Relink All", gfx::Rect(265, 12, 90, 28), [] {
        closeConflicts();
        FileRelinkingController::mainInstance()->relinkAllClips();
    });
    // The panel is hidden first, then the controller asks for a file through the open panel runner
    // installed below.
    addButton(windows->conflictButtons, panel, "Browse", gfx::Rect(360, 12, 90, 28), [] {
        closeConflicts();
        FileRelinkingController::mainInstance()->browseForConflict();
    });

    // Installed last, when every control the callbacks touch exists.
    relinker->setConflictPresenter(present);
    relinker->setOpenPanelRunner(locate);
    relinker->setChangeObserver(refreshWindow);
}
}  // namespace

namespace filerelinkwindow {
// The controller rebuilds its list before the refresh, since the table shows whatever list the
// controller holds at that moment.
void show() {
    make();
    FileRelinkingController::mainInstance()->updateAllMissingClips();
    refreshWindow();
    windows->window->makeKeyAndOrderFront();
}
// Like the other accessors, builds both windows without showing either.
Ref<ui::Window> window() {
    make();
    return windows->window;
}
Ref<ui::Window> conflictsPanel() {
    make();
    return windows->conflicts;
}
Ref<ui::TableView> missingTable() {
    make();
    return windows->missing;
}
Ref<ui::TextField> statusField() {
    make();
    return windows->status;
}
Ref<FileBrowserTableViewController> candidatesTable() {
    make();
    return windows->candidates;
}
Ref<ui::Button> button(const std::string& title) {
    make();
    // Uses find rather than indexing, which would add an empty entry for an unknown title.
    auto found = windows->buttons.find(title);
    return found == windows->buttons.end() ? nullptr : found->second;
}
Ref<ui::Button> conflictsButton(const std::string& title) {
    make();
    auto found = windows->conflictButtons.find(title);
    return found == windows->conflictButtons.end() ? nullptr : found->second;
}
Ref<ui::TextField> conflictClipNameField() {
    make();
    return windows->clipName;
}
Ref<ui::TextField> conflictHintField() {
    make();
    return windows->hint;
}
// Clears the callbacks before freeing the state they use. Resetting the pointer lets make() build
// again and turns a second call into a no-op.
void tearDown() {
    if (!windows) return;
    Ref<FileRelinkingController> relinker = FileRelinkingController::mainInstance();
    relinker->setConflictPresenter(nullptr);
    relinker->setOpenPanelRunner(nullptr);
    relinker->setChangeObserver(nullptr);
    windows->window->orderOut();
    windows->conflicts->orderOut();
    delete windows;
    windows = nullptr;
}
}  // namespace filerelinkwindow
