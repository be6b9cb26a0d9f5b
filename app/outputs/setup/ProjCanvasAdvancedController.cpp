/*
 * Edits a list of output windows and shares it out among the screens' displays. windArray_ is the
 * master list, and recalculate derives each display's own window list from it. Cell edits, the
 * plus and minus actions and a CSV import change windArray_ and then call tableChanged, which
 * marks the controller stale and has the output setup recalculate and push. The list is loaded
 * from the user defaults at the first recalculation and written back after a cell edit and by
 * applicationWillTerminateNotification. The tap menu behind the source column is cached under its
 * own lock and rebuilt when read after a change.
 */
#include "app/outputs/setup/ProjCanvasAdvancedController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/foundation/additions/AttributedStringAdditions.h"
#include "app/outputs/csv/OutputLayoutCSV.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/render/services/RenderSettings.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/bufferpool/KXSizingTool.h"
#include "platform/foundation/FileViewer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/SavePanel.h"

namespace {
std::string rectText(const gfx::Rect& r) {
    // NaN, infinities and values of 2e9 or more in size become 0, since converting a double that
    // does not fit an int is undefined. Fractions are cut, so 10.7 shows as 10.
    auto i = [](double v) { return std::isfinite(v) && std::abs(v) < 2e9 ? int(v) : 0; };
    // Four numbers of at most 11 characters and 10 characters of punctuation need 55 with the
    // terminator, so nothing is cut off.
    char text[96];
    std::snprintf(text, sizeof text, "(%d, %d) : %d x %d", i(r.x()), i(r.y()), i(r.width()), i(r.height()));
    return text;
}

// Four runs of up to nine characters of digits, point and minus, separated by anything else: the
// first four runs in a row of which the middle two are whole runs of at most nine; of a longer
// first run its last nine characters count, of a longer fourth its first nine. One pass.
std::optional<gfx::Rect> rectFromTableText(const std::string& text) {
    // Brackets, commas, colons and the x all count as separators, so the text rectText makes can
    // be read back: "(0, -25) : 640 x 480" gives the runs 0, -25, 640 and 480.
    auto numeric = [](char c) { return c == '-' || c == '.' || (c >= '0' && c <= '9'); };
    struct Run {
        size_t begin, length;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < text.size();) {
        if (!numeric(text[i])) {
            ++i;
            continue;
        }
        const size_t begin = i;
        while (i < text.size() && numeric(text[i])) ++i;
        runs.push_back({begin, i - begin});
    }
    constexpr size_t kMost = 9;
    // Written as k + 3 < size because the unsigned size() - 3 would wrap round for a list of fewer
    // than three runs.
    for (size_t k = 0; k + 3 < runs.size(); ++k) {
        // For "1 2 1234567890 3 4 5" the starts at 1 and at 2 fail, as the ten-digit run would be
        // in the middle. The third start takes it as the first run, cut to 234567890, followed by
        // 3, 4 and 5.
        if (runs[k + 1].length > kMost || runs[k + 2].length > kMost) continue;
        const Run& first = runs[k];
        const size_t skip = first.length > kMost ? first.length - kMost : 0;
        const std::string parts[4] = {text.substr(first.begin + skip, first.length - skip),
                                      text.substr(runs[k + 1].begin, runs[k + 1].length),
                                      text.substr(runs[k + 2].begin, runs[k + 2].length),
                                      text.substr(runs[k + 3].begin, std::min(runs[k + 3].length, kMost))};
        double v[4];
        // The fallback is NAN and not 0, so a run that is no number, such as a lone minus, is not
        // turned into a plausible coordinate; the caller tests the rect before storing it.
        for (int n = 0; n < 4; ++n) v[n] = Value(parts[n]).toDouble(NAN);
        return gfx::Rect(v[0], v[1], v[2], v[3]);
    }
    return std::nullopt;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "/a/b.csv" gives "/a", "/b.csv" gives "/", and a bare "b.csv" gives ".", so the result is
    // not empty for a file directly under the root or without a folder.
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::vector<gfx::Rect> screenFrames() {
    std::vector<gfx::Rect> frames;
    for (const auto& s : ProjCanvas::screens()) frames.push_back(gfx::Rect(s.x, s.y, s.width, s.height));
    return frames;
}
}  // namespace

ProjCanvasAdvancedController::ProjCanvasAdvancedController() : windArray_(MutLockArray<CanvasWindowPtr>::make()) {}

Ref<ProjCanvasAdvancedController> ProjCanvasAdvancedController::make() {
    auto controller = makeObject<ProjCanvasAdvancedController>();
    controller->observeTermination();
    // The controller owns the token, so the observer holds it weakly and does not keep it alive.
    WeakRef<ProjCanvasAdvancedController> weak = controller;
    controller->tapsToken_ = NotificationCenter::defaultCenter().addObserver(kKXTapSendArrayChangedNotification,
                                                                             nullptr, [weak](const Notification&) {
                                                                                 if (auto c = weak.lock())
                                                                                     c->tapsUpdatedNotification();
                                                                             });
    return controller;
}

void ProjCanvasAdvancedController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    tapsToken_.reset();
    ProjCanvasController::prepareToBeDeleted();
}

void ProjCanvasAdvancedController::recalculate() {
    if (needsToLoadDefaults_) {
        const Value stored = UserDefaults::standard().objectForKey(kWindowsKey);
        // A stored value that is not an array loads nothing. An entry that is not a dictionary is
        // skipped but still uses up one of the kMaxWindows places.
        for (size_t i = 0; stored.isArray() && i < stored.size() && i < OutputLayoutCSV::kMaxWindows; ++i) {
            if (!stored.at(i).isDictionary()) continue;
            auto w = CanvasWindowPtr::create();
            w->loadSnapshot(stored.at(i));
            windArray_->lockAddObject(w);
        }
        // Cleared whatever was found, so later recalculations work on the edited list and do not
        // add the stored windows again.
        needsToLoadDefaults_ = false;
    }
    // A working copy that is used up: a window is erased from it once a display takes it and so
    // ends on one display at most. Windows that no display takes stay in windArray_ and in the
    // table.
    std::vector<Ref<CanvasWindowPtr>> remaining = windArray_->lockCreateArrayCopy();
    const auto displays = displayArray_->lockCreateArrayCopy();
    for (const auto& d : displays) {
        d->setDrivesCanvasRender(false);
        // Emptied before windows are shared out, or each recalculation would add the same windows
        // once more.
        d->windowArray()->lockRemoveAllObjects();
        d->setFullscreenFlag(true);
        const gfx::Rect df = d->displayFrame();
        std::erase_if(remaining, [&](const Ref<CanvasWindowPtr>& w) {
            const gfx::Rect wf = w->displayFrame();
            const gfx::Rect i = wf.intersection(df);
            // The first display holding at least a tenth of the window's area takes it, not the
            // one holding the most. A window lying 20 percent on the first screen and 80 percent
            // on the second goes to the first. A window without area has no overlap and is taken
            // by none.
            if (!(i.width() > 0 && i.height() > 0 && i.width() * i.height() >= 0.1 * wf.width() * wf.height()))
                return false;
            // Worked out here because it depends on the region, the frame and the sizing mode; an
            // edit to one of these must therefore lead to a recalculation, as tableChanged sees
            // to.
            w->setDisplayToCanvasTransform(
                KXSizingTool::inverseTransformThatFitsRect(w->sourceRect(), wf, w->canvasSizingMode()));
            w->setParentDisplay(d);
            d->addWindow(w);
            return true;
        });
    }
    if (RenderSettings::displayDrivenRenderer()) {
        // All flags were cleared in the loop above, so at most one display ends up driving: the
        // first with a window, else the first of all. If display 0 is empty and 1 and 2 have
        // windows, 1 drives.
        Ref<CanvasDisplayPtr> driving;
        for (const auto& d : displays)
            if (!driving && d->windowArray()->lockCount() > 0) driving = d;
        if (!driving && !displays.empty()) driving = displays.front();
        if (driving)
            driving->setDrivesCanvasRender(true);
        else
            KXLog("\t\tERR: couldn't find something to drive rendering, %s",
                  "-[ProjCanvasAdvancedController recalculate]");
    }
    setNeedsRecalc(false);
}

// Called after each accepted cell edit as well as at termination. It stores the whole list in
// table order, replacing what was stored before.
void ProjCanvasAdvancedController::applicationWillTerminateNotification() {
    Value::Array snaps;
    windArray_->lockForEach([&](const Ref<CanvasWindowPtr>& w) { snaps.push_back(w->createSnapshot()); });
    UserDefaults::standard().setObject(kWindowsKey, Value(snaps));
    UserDefaults::standard().synchronize();
}

// Taps come and go by the thousand when a large project opens or closes: the menu is made again
// only when it is next read, not once per tap.
void ProjCanvasAdvancedController::tapsUpdatedNotification() { tapMenuStale_ = true; }

// The caller must hold tapMenuLock and keep it while using the result, which refers to the cached
// member itself.
Ref<KXMenuRep>& ProjCanvasAdvancedController::tapMenuLocked() const {
    // The mark is cleared before the menu is built, so a tap change that arrives during the
    // building sets it again and the next read builds anew.
    if (tapMenuStale_.exchange(false)) {
        tapMenu_ = KXTapSend::menuRepOfAllTaps();
        // The items serve as a list to pick from; the choice comes back as an index through
        // tableViewSetObjectValue, not through an item's action.
        if (tapMenu_) tapMenu_->hierNullifyTargetsAndActions();
    }
    return tapMenu_;
}

Ref<KXMenuRep> ProjCanvasAdvancedController::tapMenu() const {
    std::lock_guard lock(tapMenuLock);
    return tapMenuLocked();
}

void ProjCanvasAdvancedController::setTapMenu(const Ref<KXMenuRep>& menu) {
    std::lock_guard lock(tapMenuLock);
    // Clearing the mark keeps the given menu from being replaced at the next read; the next change
    // of taps still replaces it.
    tapMenuStale_ = false;
    tapMenu_ = menu;
}

long ProjCanvasAdvancedController::numberOfRowsInTableView() const { return long(windArray_->lockCount()); }

Value ProjCanvasAdvancedController::tableViewObjectValue(Column column, long row) const {
    Ref<CanvasWindowPtr> w = windArray_->lockObjectAtIndex(row);
    if (!w) return Value();
    switch (column) {
        case Column::Source: {
            Ref<KXMenuRep> menu = tapMenu();
            if (!menu) return Value();
            const auto source = w->source();
            // The cell holds a menu index, found by comparing tool tips with the window's source.
            // No source gives 0, and a source that no item carries gives -1.
            if (!source) return Value(int64_t(0));
            for (long i = 0; i < menu->numberOfItems(); ++i) {
                auto item = menu->itemAtIndex(i);
                if (item && item->toolTip() == *source) return Value(int64_t(i));
            }
            return Value(int64_t(-1));
        }
        case Column::CanvasRegion: return Value(rectText(w->sourceRect()));
        case Column::WindowFrame: return Value(rectText(w->displayFrame()));
        case Column::SizingMode: return Value(w->canvasSizingMode());
    }
    return Value();
}

bool ProjCanvasAdvancedController::tableViewSetObjectValue(const Value& value, Column column, long row) {
    // The row the edit was made in: committing an edit by clicking another row has already
    // moved the selection there.
    Ref<CanvasWindowPtr> w = windArray_->lockObjectAtIndex(row);
    if (!w) return false;
    switch (column) {
        case Column::Source: {
            if (!value.isNumber()) return false;
            // Held from fetching the menu until the tool tip is stored, so another thread cannot
            // exchange the menu in between. tapMenu() would lock this mutex a second time, hence
            // tapMenuLocked.
            std::lock_guard lock(tapMenuLock);
            const long index = long(value.toInt(-1));
            const Ref<KXMenuRep>& menu = tapMenuLocked();
            auto item = menu && index >= 0 ? menu->itemAtIndex(index) : nullptr;
            if (!item) return false;
            w->setSource(item->toolTip());
            break;
        }
        case Column::CanvasRegion:
        case Column::WindowFrame: {
            const auto r = rectFromTableText(value.toString());
            // Text with too few numbers is refused before the window is touched, and so is a rect
            // that fails the check for its column; the old value then stays.
            if (!r) return false;
            if (column == Column::CanvasRegion) {
                if (!CanvasWindowPtr::isUsableSourceRect(*r)) return false;
                w->setSourceRect(*r);
            } else {
                if (!CanvasWindowPtr::isUsableWindowFrame(*r)) return false;
                w->setDisplayFrame(*r);
            }
            break;
        }
        case Column::SizingMode: {
            // Infinite and NaN values are refused before the conversion to an integer, which could
            // not represent them.
            if (!value.isNumber() || !std::isfinite(value.toDouble())) return false;
            const int64_t mode = value.toInt();
            if (mode < 0 || mode > 3) return false;
            w->setCanvasSizingMode(mode);
            break;
        }
    }
    // Reached only when a value was stored, as every refusal has returned false by now.
    tableChanged();
    applicationWillTerminateNotification();
    return true;
}

void ProjCanvasAdvancedController::tableChanged() {
    // Marked before the update, which recalculates only marked controllers. Without an output
    // setup the mark stays and the next updateDisplayArrays acts on it.
    setNeedsRecalc(true);
    if (auto setup = projCanvas()) setup->updateDisplayArrays();
}

void ProjCanvasAdvancedController::plusSpriteAction(int lastActionType) {
    if (lastActionType != 1) return;
    // The same limit applies when the stored list is loaded, so windows added here are not cut off
    // at the next launch.
    if (windArray_->lockCount() >= OutputLayoutCSV::kMaxWindows) return;
    auto w = CanvasWindowPtr::create();
    // Frame and canvas region start at the same size, 640 x 480 at the origin. No source is set,
    // so the source column shows index 0.
    w->setDisplayFrame(gfx::Rect(0, 0, 640, 480));
    w->setSourceRect(gfx::Rect(0, 0, 640, 480));
    w->setCanvasSizingMode(2);
    w->setUserResizable(false);
    windArray_->lockAddObject(w);
    tableChanged();
}

void ProjCanvasAdvancedController::minusSpriteAction(int lastActionType) {
    if (lastActionType != 1) return;
    const long row = selectedRow();
    if (row < 0 || !windArray_->lockRemoveObjectAtIndex(row)) return;
    // The rows below have moved up, so keeping the index would let a second click remove the next
    // window.
    setSelectedRow(-1);
    tableChanged();
}

std::string ProjCanvasAdvancedController::csvText() const {
    return OutputLayoutCSV::layoutText(windArray_->lockCreateArrayCopy());
}

std::string ProjCanvasAdvancedController::csvPanelFolder() const {
    UserDefaults& defaults = UserDefaults::standard();
    const std::string file = defaults.stringForKey(kLastCSVImportFileKey);
    // The folder of the last file used comes first, then the stored folder, then the desktop.
    if (!file.empty()) return folderOf(file);
    const std::string folder = defaults.stringForKey(kLastCSVImportLocationKey);
    return folder.empty() ? paths::expandTilde("~/Desktop") : folder;
}

std::string ProjCanvasAdvancedController::csvFormatInfoAddress() {
    return fileviewer::fileURLForPath(paths::resourcesFolder() + "/OutputLayoutCSV.html");
}

Ref<ui::AttributedString> ProjCanvasAdvancedController::csvInfoText() {
    ui::TextAttributes small;
    small.font = ui::Font::systemFont(10);
    Ref<ui::AttributedString> text = ui::AttributedString::initWithString(kCSVInfoText, small);
    // The search text is the whole text, so all of it becomes the link.
    attributedstrings::makeTextClickableLinkTo(*text, kCSVInfoText, csvFormatInfoAddress());
    return text;
}

bool ProjCanvasAdvancedController::parseCSVFile(const std::string& path) {
    if (path.empty()) return false;
    UserDefaults& defaults = UserDefaults::standard();
    // Remembered before the file is read, so the next panel opens in this folder even after a
    // failed import.
    defaults.setObject(kLastCSVImportFileKey, path);
    defaults.setObject(kLastCSVImportLocationKey, folderOf(path));
    // The screens' frames go along because a line gives its window's place by display and origin.
    OutputLayoutCSV::Result result = OutputLayoutCSV::readFile(path, screenFrames());
    if (!result.ok()) {
        KXLog("%s, ERR: %s", "-[ProjCanvasAdvancedController parser:didFailWithError:]", result.error.c_str());
        KXRunAlertPanel("Problem loading CSV file", result.error, "OK");
        return false;
    }
    // A file of other data (no line names a tap with a canvas region and a window frame) would
    // close every output window; one of comments only still empties the list.
    if (result.windows.empty() && result.linesWithFields > 0) {
        KXLog("%s, ERR: no output window in %s", "-[ProjCanvasAdvancedController parseCSVFile:]", path.c_str());
        KXRunAlertPanel("Problem loading CSV file",
                        "No line of this file describes an output window (a tap name, the canvas region x, y, "
                        "width, height, the display, the origin and the window x, y, width, height). The output "
                        "windows were kept.",
                        "OK");
        return false;
    }
    // Both checks come first, so a failed import leaves the current windows alone. A good one
    // replaces the list and does not add to it.
    windArray_->lockReplaceWithObjectsFromArray(result.windows);
    tableChanged();
    return true;
}

bool ProjCanvasAdvancedController::exportCSVToFile(const std::string& path) { return writeCSVText(path, csvText()); }

bool ProjCanvasAdvancedController::writeCSVText(const std::string& path, const std::string& text) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setObject(kLastCSVImportLocationKey, folderOf(path));
    defaults.setObject(kLastCSVImportFileKey, path);
    defaults.synchronize();
    std::string error;
    // The path has been stored by now, so a failed export also decides where the next panel opens.
    if (OutputLayoutCSV::writeFile(path, text, &error)) return true;
    KXLog("\t\terr: couldn't export CSV to file %s", path.c_str());
    KXRunAlertPanel("Problem exporting CSV file",
                    "The output layout could not be written to " + path + " (" + error + ").", "OK");
    return false;
}

void ProjCanvasAdvancedController::importCSVClicked() {
    UserDefaults& defaults = UserDefaults::standard();
    auto panel = ui::OpenPanel::openPanel();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(false);
    panel->setMessage("Select a CSV output layout file to import");
    panel->setTitle("Import CSV Output Layout");
    panel->setAllowedFileTypes({"csv"});
    const std::string file = defaults.stringForKey(kLastCSVImportFileKey);
    panel->setDirectory(file.empty() ? csvPanelFolder() : folderOf(file));
    // Cancelling changes nothing. The result of parseCSVFile is not needed, as it shows its own
    // alert on failure.
    if (panel->runModal() == ui::kModalResponseOK && !panel->path().empty()) parseCSVFile(panel->path());
}

void ProjCanvasAdvancedController::exportCSVClicked() {
    const std::string text = csvText();  // the list as it is when the button is clicked
    auto panel = ui::SavePanel::savePanel();
    // Import and export remember their path under the same keys, so this panel opens where the
    // last of either took place.
    panel->setDirectory(csvPanelFolder());
    panel->setMessage("Choose the export destination directory and file name");
    panel->setTitle("Export CSV to file:");
    panel->setAllowedFileTypes({"csv"});
    if (panel->runModal() != ui::kModalResponseOK || panel->path().empty()) return;
    writeCSVText(panel->path(), text);
}
