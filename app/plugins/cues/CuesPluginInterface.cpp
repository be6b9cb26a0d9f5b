// The cue list's window content: the time label, the time slider (showing the list's slider
// model, its cue marks under it), the sync button and sync-source picker, and the cue-name label
// over the outline of cues (time, name, target, value, jump button; groups expand to their
// members), and the bottom bar's + and − buttons beside the transport (previous cue, pause,
// next cue, a random cue: the list's button models) and the CSV export and import buttons.

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/control/inspectors/DragPayloads.h"
#include "app/foundation/additions/DrawingAdditions.h"
#include "app/foundation/controls/KXColorWellCell.h"
#include "app/foundation/controls/KXControlArtwork.h"
#include "app/foundation/controls/KXNSButtonCell.h"
#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/foundation/menus/KXTablePopUpCell.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "app/plugins/cues/KXNSCuesOutlineView.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "app/uiviews/nibslider/KXSliderControl.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace {
// Builds the cue list window and links its controls to the plug-in's models. buildPanel lays out
// the views, hands them to the CuesPlugin and returns the objects that must outlive it. The
// outline then asks a CuesOutlineController for counts, children, cells and values, and the
// controller answers from the plug-in; edits, clicks, keys and drags go back the same way. One set
// of cells serves all rows, so each is set up again whenever a row asks for it. Views, actions and
// controller hold the plug-in weakly and do nothing useful once it is gone.
constexpr const char* kLastExportKey = "lastCueListCSVExportLocation";

// A check box whose state the outline sets per row; its title stays empty.
class CueCheckCell : public KXNSButtonCell {
    friend struct ::ObjectFactory;

public:
    // The cell is constructed first and then set up by generalInit, so cells have to be made
    // through here rather than by makeObject alone.
    static Ref<CueCheckCell> make() {
        Ref<CueCheckCell> cell = makeObject<CueCheckCell>();
        cell->generalInit();
        return cell;
    }
    // Ignored, so that a value handed to the cell can't replace the state
    // dataCellForTableColumnItem has just set.
    void setObjectValue(const Value&) override {}

protected:
    CueCheckCell() = default;
};

// A pop-up cell showing the item titled as the row's value (or at the index it gives).
class CueTitledPopUpCell : public KXTablePopUpCell {
    friend struct ::ObjectFactory;

public:
    static Ref<CueTitledPopUpCell> make() {
        Ref<CueTitledPopUpCell> cell = makeObject<CueTitledPopUpCell>();
        cell->generalInit();
        return cell;
    }
    // A string is looked up among the menu's titles, so the row's menu has to be set before its
    // value; other kinds of value go to the pop-up's own handling.
    void setObjectValue(const Value& value) override {
        if (!value.isString()) return KXTablePopUpCell::setObjectValue(value);
        // Calls KXCell's version directly, passing over the pop-up's, to clear the stored value
        // before an item is chosen by title. Without a menu the selection is kNotFound, so the
        // previous row's choice doesn't linger in the shared cell.
        KXCell::setObjectValue(Value());
        selectItemAtIndex(menu() ? menu()->indexOfItemWithTitle(value.asString()) : kNotFound);
    }

protected:
    CueTitledPopUpCell() = default;
};

// A media cue's thumbnail, fitted to the cell's height at its left end; a template glyph is
// drawn in the text colour.
class CueImageCell : public KXCell {
    friend struct ::ObjectFactory;

public:
    static Ref<CueImageCell> make() { return makeObject<CueImageCell>(); }
    // The picture comes through setImage, so a row's value is of no use here.
    void setObjectValue(const Value&) override {}
    void setImage(const Ref<ui::Image>& image) { image_ = image; }
    const Ref<ui::Image>& image() const { return image_; }
    // Where the image goes in a cell frame (empty without one).
    gfx::Rect imageRectForFrame(const gfx::Rect& frame) const {
        // Besides a missing image this turns away one of zero height, which would be a divisor
        // below.
        if (!image_ || image_->width() <= 0 || image_->height() <= 0) return {};
        const gfx::Rect inner = frame.insetBy(3, 1);
        const double h = std::max(0.0, inner.height());
        // The width follows from the height: in a frame 80 wide and 18 high the inner part is 74
        // by 16, and an image of 160 by 80 gets 16 * 160 / 80 = 32, placed at the left. The inner
        // width is the upper limit.
        const double w = std::min(inner.width(), h * double(image_->width()) / double(image_->height()));
        return gfx::Rect(inner.x(), inner.y(), std::max(0.0, w), h);
    }
    void drawWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) override {
        const gfx::Rect dst = imageRectForFrame(frame);
        if (dst.isEmpty()) return;
        Ref<ui::Image> shown = image_;
        // This compares references, not pixels: only the very image object that imageNamed returns
        // is tinted, and thumbnails keep their own colours.
        if (image_ == controlart::imageNamed("StopProgressTemplate"))
            shown = images::tintedImageWithColor(image_, textColor().value_or(ui::Color::system("controlTextColor")));
        if (!shown) return;
        // The table is flipped: mirrored about the image's centre, it stands upright.
        ctx.saveGState();
        if (view && view->isFlipped()) {
            // With dst running from y 10 to 26, cy is 18 and the three calls map y to 36 - y. The
            // image therefore stays in the same rectangle with top and bottom exchanged.
            const double cy = dst.y() + dst.height() / 2;
            ctx.translate(0, cy);
            ctx.scale(1, -1);
            ctx.translate(0, -cy);
        }
        ctx.drawImage(*shown, dst);
        ctx.restoreGState();
    }

protected:
    CueImageCell() = default;

private:
    Ref<ui::Image> image_;
};

// A tick under the time slider at each of the list's slider marks, across the knob's travel.
class CueSliderMarksView : public ui::View {
    friend struct ::ObjectFactory;

public:
    static Ref<CueSliderMarksView> make(const gfx::Rect& frame, const Ref<CuesPlugin>& plugin) {
        auto view = makeObject<CueSliderMarksView>(frame);
        view->plugin_ = plugin;
        return view;
    }
    // Range and marks are read from the plug-in at each draw and not kept, so a change in either
    // shows only after the view is redrawn.
    void drawRect(const gfx::Rect&, gfx::Context& ctx) override {
        auto p = plugin_.lock();
        if (!p) return;
        const double lo = p->startTime(), hi = p->timelineEnd();
        // An empty or reversed range draws nothing, which also keeps hi - lo above zero for the
        // division below. Written as a negation, the test catches NaN too.
        if (!(hi > lo)) return;
        const gfx::Rect b = bounds();
        const double travel = std::max(0.0, b.width() - 2 * kKnobInset);
        ctx.setFillColor(ui::Color::system("controlTextColor"));
        for (double mark : p->sliderMarks()) {
            // Marks exactly on either end are still drawn; those beyond would fall outside the
            // knob's travel.
            if (mark < lo || mark > hi) continue;
            // In a view 160 wide the travel is 160 - 16 = 144. For a range of 0 to 60 a mark at 15
            // lands at 8 + 15 / 60 * 144 = 44. Rounding down puts the one-wide tick on a whole
            // coordinate.
            const double x = std::floor(b.x() + kKnobInset + (mark - lo) / (hi - lo) * travel);
            ctx.fillRect(gfx::Rect(x, b.y(), 1, b.height()));
        }
    }

protected:
    explicit CueSliderMarksView(const gfx::Rect& frame) : ui::View(frame) {}

private:
    // Half the knob: where its centre stops at either end.
    static constexpr double kKnobInset = 8;
    // Weak because the plug-in is itself handed this view in buildPanel; drawRect draws nothing
    // once it is gone.
    WeakRef<CuesPlugin> plugin_;
};

// Titles are added in the order given, so an item's place in the menu matches its place in the
// vector.
Ref<ui::Menu> menuOfTitles(const std::vector<std::string>& titles) {
    auto menu = ui::Menu::initWithTitle();
    for (const auto& title : titles) menu->addItemWithTitle(title);
    return menu;
}

// Answers the outline's questions from the plug-in; deletes with the Delete key.
class CuesOutlineController : public Object,
                              public KXNSOutlineViewDataSource,
                              public ui::TableViewDelegate,
                              public KXNSCuesOutlineViewDelegate {
public:
    // The cells already exist from the member initialisers; this gives them their actions. Those
    // capture the weak plug-in and not the controller, so they keep neither alive, and they can
    // use checkState because it is static.
    static Ref<CuesOutlineController> make(const Ref<CuesPlugin>& plugin) {
        auto c = makeObject<CuesOutlineController>();
        c->plugin_ = plugin;
        WeakRef<CuesPlugin> weak = plugin;
        // A press in a check box flips the row's flag (a mixed group's becomes set).
        c->check_->setAction(ui::Action([weak](Object* sender) {
            auto p = weak.lock();
            auto* outline = dynamic_cast<KXNSOutlineView*>(sender);
            if (!p || !outline) return;
            // The cell is shared and doesn't know its row, so the press is located through the
            // outline that sends the action.
            const long row = outline->clickedRow(), column = outline->clickedColumn();
            auto cue = std::dynamic_pointer_cast<CueValue>(outline->itemAtRow(row));
            // A press that hits no cue or no column ends here, before the column is used as an
            // index.
            if (!cue || column < 0 || size_t(column) >= outline->tableColumns().size()) return;
            const std::string id = outline->tableColumns()[size_t(column)]->identifier();
            // Only state 1 turns into 0; every other state, mixed included, turns into 1. The
            // column's identifier tells setCellValue which flag to change.
            p->setCellValue(cue, id, Value(int64_t(CuesOutlineController::checkState(*p, *cue, id) == 1 ? 0 : 1)));
        }));
        c->well_->setAction(ui::Action([weak](Object* sender) {
            auto* outline = dynamic_cast<KXNSOutlineView*>(sender);
            if (auto p = weak.lock(); p && outline) p->colorClick(outline->clickedRow());
        }));
        c->jump_->setSquared(true);
        c->jump_->setActionMode(1);
        c->jump_->setAction(ui::Action([weak](Object* sender) {
            auto* outline = dynamic_cast<KXNSOutlineView*>(sender);
            if (auto p = weak.lock(); p && outline) p->jumpToCueButtonUsed(outline->clickedRow());
        }));
        return c;
    }
    // Anything other than "value" and "enabled" is answered with the lock state, so a further
    // check box column needs its own case here. Both the drawing of the box and its action rely on
    // this method, which keeps the press in step with what was shown.
    static int checkState(CuesPlugin& p, CueValue& cue, const std::string& column) {
        if (column == "value") return cue.boolValue() ? 1 : 0;
        return int(column == "enabled" ? cue.enabledState() : cue.lockedState());
    }
    // Check boxes for the flags and boolean values, pop-ups for targets and values from a list,
    // the colour cell for colour values; the other cells are edited as text.
    Ref<KXCell> dataCellForTableColumnItem(KXNSOutlineView* outline, ui::TableColumn* column,
                                           const Ref<Object>& item) override {
        auto p = plugin_.lock();
        auto cue = std::dynamic_pointer_cast<CueValue>(item);
        if (!p || !cue || !column) return nullptr;
        const std::string& id = column->identifier();
        // A locked cue's target, value and On cells are shown but disabled.
        const bool open = !cue->locked();
        // State and enabling are both set each time, as the shared cell still carries those of the
        // last row that asked.
        auto checkBox = [&](bool usable) {
            check_->setState(checkState(*p, *cue, id));
            check_->setEnabled(usable);
            return check_;
        };
        if (id == "enabled") return checkBox(open);
        // Usable even on a locked cue, since otherwise the box could not be used to unlock it.
        if (id == "locked") return checkBox(true);
        if (id == "jump") {
            // Members have none: their group's button jumps.
            if (cue->parentCue()) return nullptr;
            auto* table = dynamic_cast<KXNSOutlineView*>(outline);
            const auto look = p->jumpButtonLook(cue, table ? table->fillColor() : std::nullopt,
                                                table ? std::optional(table->highlightColorForCell()) : std::nullopt);
            jump_->setRepresentedColor(look.fill);
            jump_->setActionColor(look.triangle);
            jump_->setFrameColor(look.frame);
            return jump_;
        }
        // Placed after the flags and the jump button, so a group still has those but gets no
        // special cell for its target or value.
        if (cue->isGroup()) return nullptr;
        if (id == "target") {
            // The menu is made afresh for each row that asks, so it follows the targets the
            // plug-in knows at that moment.
            targets_->setMenu(p->makeTargetsMenu());
            targets_->setEnabled(open);
            return targets_;
        }
        if (id != "value") return nullptr;
        // Tested before the data source's list and the cue's type, so a cue that shows a picture
        // gets the image cell whatever the later tests would say.
        if (p->cellShowsImage(cue, id)) {
            image_->setImage(cue->thumbnail());
            image_->setTextColor(outline->defaultTextColor());
            return image_;
        }
        auto target = cue->targetName();
        // A media trigger isn't looked up by its target name, so it never gets the pop-up of
        // possible values.
        auto ds = target && cue->type() != kCueTypeMediaTrigger ? p->findDataSourceWithName(*target) : nullptr;
        // The list has to be supported, switched on and not empty; otherwise the cue's type
        // decides below. A boolean cue whose source offers such a list therefore gets a pop-up
        // rather than a check box.
        if (ds && ds->typeSupportsPossibleVals() && ds->usePossibleVals() && !ds->possibleVals().empty()) {
            std::vector<std::string> titles;
            // A value without a title still adds an empty one, so the titles keep the same indexes
            // as the possible values.
            for (size_t i = 0; i < ds->possibleVals().size(); ++i)
                titles.push_back(ds->displayTitleForPossibleValAtIndex(int32_t(i)).value_or(""));
            values_->setMenu(menuOfTitles(titles));
            values_->setEnabled(open);
            return values_;
        }
        if (cue->type() == kCueTypeBool) return checkBox(open);
        if (cue->type() == kCueTypeColor) {
            // A cue without a colour shows the default OSCColor.
            const OSCColor c = cue->colorValue().value_or(OSCColor{});
            well_->setRepresentedColor(ui::Color{c.red, c.green, c.blue, c.alpha});
            well_->setEnabled(open);
            return well_;
        }
        return nullptr;
    }
    // The root's count is asked first on every walk: the shown cues are copied once for it.
    long numberOfChildrenOfItem(KXNSOutlineView*, const Ref<Object>& item) override {
        auto p = plugin_.lock();
        if (!p) return 0;
        // A null item stands for the root. Only this branch renews shown_, so the root's count has
        // to be asked again before a changed filter, order or list can appear.
        if (!item) {
            shown_ = p->sortedFilteredCues();
            return static_cast<long>(shown_.size());
        }
        auto cue = std::dynamic_pointer_cast<CueValue>(item);
        return cue ? cue->subCueCount() : 0;
    }
    // Top-level cues come from the copy made by the last root count, so count and indexes agree
    // even if the plug-in's list changes between the two questions. An index outside the copy
    // gives null. Members of a group are asked from the cue itself.
    Ref<Object> childOfItem(KXNSOutlineView*, long index, const Ref<Object>& item) override {
        if (!item)
            return index >= 0 && index < static_cast<long>(shown_.size()) ? shown_[static_cast<size_t>(index)]
                                                                          : nullptr;
        auto cue = std::dynamic_pointer_cast<CueValue>(item);
        return cue ? cue->subCueAtIndex(static_cast<int32_t>(index)) : nullptr;
    }
    // Decided by the cue being a group, not by its count, so a group without members is expandable
    // too.
    bool isItemExpandable(KXNSOutlineView*, const Ref<Object>& item) override {
        auto cue = std::dynamic_pointer_cast<CueValue>(item);
        return cue && cue->isGroup();
    }
    Value objectValueForTableColumnByItem(KXNSOutlineView*, ui::TableColumn* column, const Ref<Object>& item) override {
        auto p = plugin_.lock();
        if (!p || !column) return Value();
        return p->cellValue(std::dynamic_pointer_cast<CueValue>(item), column->identifier());
    }
    void setObjectValueForTableColumnByItem(KXNSOutlineView*, const Value& value, ui::TableColumn* column,
                                            const Ref<Object>& item) override {
        auto p = plugin_.lock();
        if (p && column) p->setCellValue(std::dynamic_pointer_cast<CueValue>(item), column->identifier(), value);
    }
    // Name, time and value cells drawn as the table draws text, an empty one with its
    // placeholder slanted; the time cell of a cue the list publishes now (a group's, when one of its
    // members) is framed.
    bool drawCell(ui::TableView* table, ui::TableColumn* column, long row, const gfx::Rect& cellRect,
                  gfx::Context& ctx) override {
        auto p = plugin_.lock();
        auto* outline = dynamic_cast<KXNSOutlineView*>(table);
        const std::string id = column ? column->identifier() : "";
        // False reports that nothing was drawn here; it is the answer for the other columns and
        // for a row without a cue.
        if (!p || !outline || (id != "name" && id != "time" && id != "value")) return false;
        auto cue = std::dynamic_pointer_cast<CueValue>(outline->itemAtRow(row));
        if (!cue) return false;
        // The outline's own text colour wins when it is set; only without one does the selection
        // decide between white and the system's colour.
        const ui::Color text = outline->defaultTextColor().value_or(
            outline->isRowSelected(row) ? ui::Color::whiteColor() : ui::Color::system("controlTextColor"));
        const ui::Font& font = outline->tableFont();
        const std::string value = p->cellValue(cue, id).toString();
        if (!value.empty())
            KXCell::drawText(value, font, text, cellRect.insetBy(3, 0), ctx, column->alignment());
        else if (const std::string placeholder = p->cellPlaceholder(cue, id); !placeholder.empty())
            KXCell::drawText(placeholder, ui::Font(font.familyName(), font.pointSize(), font.bold(), true), text,
                             cellRect.insetBy(3, 0), ctx, column->alignment());
        if (id == "time" && p->cueIsCurrent(cue)) {
            ctx.setStrokeColor(text);
            ctx.setLineWidth(1);
            // A line of width 1 is centred on its path, so the inset of half a unit keeps it
            // inside the cell: the left edge at x 0 is drawn from 0 to 1.
            ctx.strokeRect(cellRect.insetBy(0.5, 0.5));
        }
        return true;
    }
    void tableViewSelectionDidChange(ui::TableView*) override {
        if (auto p = plugin_.lock()) p->outlineSelectionChanged();
    }
    void tableViewDeleteKeyPressed(ui::TableView*) override {
        if (auto p = plugin_.lock()) p->deleteSelectedCues();
    }
    void cuesOutlineReturnKeyPressed(KXNSCuesOutlineView*, const ui::Event& e) override {
        if (auto p = plugin_.lock()) p->returnKeyPressed(e.modifierFlags);
    }
    // The answer is the reverse of arrowKeyPressed: false when the plug-in has used the key, true
    // when it hasn't or is gone.
    bool cuesOutlineShouldArrow(KXNSCuesOutlineView*, const ui::Event& e, bool right) override {
        auto p = plugin_.lock();
        return !p || !p->arrowKeyPressed(right, e.modifierFlags);
    }
    Ref<ui::Menu> cuesOutlineContextMenu(KXNSCuesOutlineView*, const ui::Event&) override {
        auto p = plugin_.lock();
        return p ? p->makeContextMenu() : nullptr;
    }
    Ref<ui::Menu> cuesOutlineClipMenu(KXNSCuesOutlineView*, long row) override {
        auto p = plugin_.lock();
        return p ? p->makeClipMenu(row) : nullptr;
    }
    // The tests run left to right, so inspectMedia is called only for a media trigger, as a list
    // of one.
    bool cuesOutlineInspectMedia(KXNSCuesOutlineView* outline, long row) override {
        auto p = plugin_.lock();
        auto cue = std::dynamic_pointer_cast<CueValue>(outline->itemAtRow(row));
        return p && cue && cue->type() == kCueTypeMediaTrigger && p->inspectMedia({cue});
    }
    // The set yields the rows in ascending order, so the cues are written in the order shown and
    // not in the order they were selected. Rows without a cue are skipped.
    bool cuesOutlineWriteRows(KXNSCuesOutlineView* outline, const std::set<long>& rows, ui::Pasteboard& pb) override {
        auto p = plugin_.lock();
        if (!p) return false;
        std::vector<Ref<CueValue>> cues;
        for (long row : rows)
            if (auto cue = std::dynamic_pointer_cast<CueValue>(outline->itemAtRow(row))) cues.push_back(cue);
        return p->writeCuesToPasteboard(cues, pb);
    }
    bool cuesOutlineWriteDataSource(KXNSCuesOutlineView* outline, long row, ui::Pasteboard& pb) override {
        auto p = plugin_.lock();
        auto data =
            p ? p->dataSourceDragData(std::dynamic_pointer_cast<CueValue>(outline->itemAtRow(row))) : std::nullopt;
        // Leaves before declareTypes, so a row with nothing to drag doesn't touch the pasteboard.
        if (!data) return false;
        pb.declareTypes({dragpayloads::kDataSourceDragType});
        return pb.setData(*data, dragpayloads::kDataSourceDragType);
    }
    void cuesOutlineDragEnded(KXNSCuesOutlineView*) override {
        if (auto p = plugin_.lock()) p->dragSessionEnded();
    }
    // An item that is no cue, such as the root's null, reaches acceptDrop as a null cue.
    bool cuesOutlineAcceptDrop(KXNSCuesOutlineView*, const ui::Pasteboard& pb, const Ref<Object>& item, long index,
                               bool copy) override {
        auto p = plugin_.lock();
        return p && p->acceptDrop(pb, std::dynamic_pointer_cast<CueValue>(item), index, copy);
    }

protected:
    CuesOutlineController() = default;
    friend struct ::ObjectFactory;

private:
    WeakRef<CuesPlugin> plugin_;
    // The top-level cues as of the last root count. The strong references keep these cues alive
    // until the next count, even if the list drops them meanwhile.
    std::vector<Ref<CueValue>> shown_;
    // One of each, set up for the row that asks.
    Ref<CueCheckCell> check_ = CueCheckCell::make();
    Ref<CueTitledPopUpCell> targets_ = CueTitledPopUpCell::make(), values_ = CueTitledPopUpCell::make();
    Ref<KXColorWellCell> well_ = KXColorWellCell::make(), jump_ = KXColorWellCell::make();
    Ref<CueImageCell> image_ = CueImageCell::make();
};

// The folder the CSV panels open on.
std::string lastCSVFolder() {
    // Export and import share this one key. The desktop is used as long as no folder is stored.
    const std::string stored = UserDefaults::standard().stringForKey(kLastExportKey);
    return stored.empty() ? paths::expandTilde("~/Desktop") : stored;
}

// Keeps the folder and drops the file name: "/Shows/May/cues.csv" is stored as "/Shows/May".
void rememberCSVFolder(const std::string& chosen) {
    UserDefaults::standard().setObject(kLastExportKey, std::filesystem::path(chosen).parent_path().string());
    UserDefaults::standard().synchronize();
}

// An owner that isn't a CuesPlugin gives an empty result and builds nothing.
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<CuesPlugin>(owner);
    if (!plugin) return {};
    WeakRef<CuesPlugin> weak = plugin;
    // Coordinates run upward from the bottom: the bar takes the lowest 26, the labels and slider
    // the top 50, and the outline the 324 - 26 - 50 = 248 between. Controls at the top have a
    // flexible lower margin and so stay at the top when the window grows.
    constexpr double kWidth = 420, kHeight = 324, kBar = 26, kTop = 50;
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, kHeight));

    auto timeLabel = ui::TextField::labelWithString(plugin->timeString(0));
    timeLabel->setFrame(gfx::Rect(4, kHeight - 22, 110, 18));
    timeLabel->setAutoresizingMask(ui::kViewMinYMargin);
    content->addSubview(timeLabel);
    // The cue the time counts from (or toward), under the time label and slider.
    auto cueNameLabel = ui::TextField::labelWithString(plugin->descriptionTextString().value_or(""));
    cueNameLabel->setFrame(gfx::Rect(4, kHeight - kTop + 2, kWidth - 8, 18));
    cueNameLabel->setAutoresizingMask(ui::kViewMinYMargin | ui::kViewWidthSizable);
    content->addSubview(cueNameLabel);
    // The list's sync pop-up model, shown in place of the control's own.
    auto syncPicker = KXPopUpButton::initWithFrame(gfx::Rect(kWidth - 104, kHeight - 24, 100, 22));
    // The control's own model is removed before the list's is linked, leaving the shared one as
    // the one it shows.
    syncPicker->deleteLocalPopUpButtonUIObject();
    plugin->syncPicker()->addView(syncPicker->viewLink());
    syncPicker->setAutoresizingMask(ui::kViewMinYMargin | ui::kViewMinXMargin);
    content->addSubview(syncPicker);
    // The time to the followed source's ("Sync"), or to the start without one ("<<").
    auto sync =
        ButtonUIObjectControl::initWithFrame(gfx::Rect(kWidth - 138, kHeight - 24, 32, 22), plugin->syncButton());
    sync->setAutoresizingMask(ui::kViewMinYMargin | ui::kViewMinXMargin);
    content->addSubview(sync);
    // The list's time slider model, shown in place of the control's own.
    auto timeSlider = KXSliderControl::make(gfx::Rect(118, kHeight - 24, kWidth - 260, 22));
    timeSlider->deleteLocalSliderUIObject();
    plugin->timeSlider()->addView(timeSlider->viewLink());
    timeSlider->setAutoresizingMask(ui::kViewMinYMargin | ui::kViewWidthSizable);
    content->addSubview(timeSlider);
    // Same left edge, width and resizing mask as the slider, so the ticks stay under the knob's
    // positions when the window is widened. The strip is 5 high from y 295 and ends at 300, where
    // the slider begins.
    auto marks = CueSliderMarksView::make(gfx::Rect(118, kHeight - 29, kWidth - 260, 5), plugin);
    marks->setAutoresizingMask(ui::kViewMinYMargin | ui::kViewWidthSizable);
    content->addSubview(marks);

    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, kBar, kWidth, kHeight - kBar - kTop));
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    scroll->setHasVerticalScroller(true);
    auto outline = KXNSCuesOutlineView::initWithFrame(gfx::Rect(0, 0, kWidth, kHeight - kBar - kTop));
    // The identifiers are keys, not just labels: the controller compares them by text and passes
    // them to the plug-in as the names of the cell values, so a renamed column must be renamed
    // there too. The widths add up to 420, the panel's width.
    struct Column {
        const char* id;
        const char* title;
        double width;
    } columns[] = {{"time", "Time", 100}, {"name", "Name", 84},  {"target", "Target", 72}, {"value", "Value", 80},
                   {"jump", "Jump", 34},  {"enabled", "On", 24}, {"locked", "Lock", 26}};
    for (const auto& c : columns) {
        auto column = ui::TableColumn::initWithIdentifier(c.id);
        column->setTitle(c.title);
        column->setWidth(c.width);
        // Going through string_view compares the characters; comparing the two pointers would not.
        column->setEditable(std::string_view(c.id) != "jump");
        outline->addTableColumn(column);
    }
    outline->setAllowsMultipleSelection(true);
    auto controller = CuesOutlineController::make(plugin);
    // The outline gets only weak references to the controller, here and in the next two calls, so
    // something else has to own it after this function returns.
    outline->setOutlineDataSource(WeakRef<KXNSOutlineViewDataSource>(controller));
    outline->setDelegate(WeakRef<ui::TableViewDelegate>(controller));
    outline->setCuesDelegate(WeakRef<KXNSCuesOutlineViewDelegate>(controller));
    outline->registerForDraggedTypes({CuesPlugin::kCueDragType, CuesPlugin::kLibraryDragType});
    scroll->setDocumentView(outline);
    content->addSubview(scroll);

    // The action holds the plug-in weakly, so a press after it has gone does nothing.
    auto add = ui::Button::buttonWithTitle("+", ui::Action([weak](Object*) {
                                               if (auto p = weak.lock()) p->createNewCueAtSelectedRow();
                                           }));
    add->setFrame(gfx::Rect(4, 2, 28, 22));
    auto remove = ui::Button::buttonWithTitle("\u2212", ui::Action([weak](Object*) {
                                                  if (auto p = weak.lock()) p->deleteSelectedCues();
                                              }));
    remove->setFrame(gfx::Rect(34, 2, 28, 22));
    content->addSubview(add);
    content->addSubview(remove);

    // The transport: previous cue, pause, next cue, a random cue.
    auto transport = [&](const Ref<ButtonUIObject>& model, double x, double w) {
        auto control = ButtonUIObjectControl::initWithFrame(gfx::Rect(x, 2, w, 22), model);
        content->addSubview(control);
        return control;
    };
    // The bar is laid out by hand: each control starts 2 after the one before it ends, as with 80
    // + 40 = 120 and then 122. A changed width means moving all that follow.
    auto previous = transport(plugin->prevCueButton(), 80, 40);
    auto pause = transport(plugin->pauseButton(), 122, 60);
    auto next = transport(plugin->nextCueButton(), 184, 40);
    auto random = transport(plugin->randCueButton(), 226, 28);
    // CSV files, the folder of the last export or import remembered.
    auto button = [&](const std::string& title, double x, double w, std::function<void(CuesPlugin&)> run) {
        // The function is captured by value, because the parameter is gone long before the button
        // is pressed.
        auto b = ui::Button::buttonWithTitle(title, ui::Action([weak, run](Object*) {
                                                 if (auto p = weak.lock()) run(*p);
                                             }));
        b->setFrame(gfx::Rect(x, 2, w, 22));
        content->addSubview(b);
        return b;
    };
    button("Export\u2026", 258, 78, [](CuesPlugin& p) { p.runCSVExportPanel(); });
    button("Import\u2026", 338, 78, [](CuesPlugin& p) { p.runCSVImportPanel(); });

    plugin->setContentView(content);
    plugin->setOutlineView(outline);
    // Comes after all the controls are made, so the plug-in receives the complete set in one call.
    plugin->setPanelControls(
        {add, remove, timeLabel, cueNameLabel, previous, pause, next, random, sync, timeSlider, marks});
    // The controller is returned beside the content because the outline refers to it only weakly;
    // if the caller dropped it, the outline would lose its data source and both delegates.
    return {content, controller};
}
}  // namespace

// Runs the save panel modally and writes only after a confirmed choice. Nothing happens once the
// plug-in is marked as deleted.
void CuesPlugin::runCSVExportPanel() {
    if (deleted_.load()) return;
    auto panel = ui::SavePanel::savePanel();
    panel->setMessage("Choose the export destination directory and file name");
    panel->setTitle("Export to file:");
    panel->setAllowedFileTypes({"csv"});
    // The plug-in's name is proposed as the file name, with a fixed one in its place when the name
    // is empty.
    const std::string name = pluginName();
    panel->setNameFieldStringValue(name.empty() ? "JEXO Cues Export" : name);
    panel->setDirectory(lastCSVFolder());
    // A cancelled panel or an empty path ends here, so the remembered folder stays as it was.
    if (panel->runModal() != ui::kModalResponseOK || panel->path().empty()) return;
    // Stored before the file is written, so the folder is remembered whatever comes of the
    // writing.
    rememberCSVFolder(panel->path());
    writeCuesToTextFileAtPath(panel->path());
}

// Follows the same steps as the export and opens on the same remembered folder, so a file just
// exported is found where the panel starts.
void CuesPlugin::runCSVImportPanel() {
    if (deleted_.load()) return;
    auto panel = ui::OpenPanel::openPanel();
    panel->setMessage("Choose the import cues csv");
    panel->setTitle("Import file:");
    panel->setAllowedFileTypes({"csv"});
    panel->setDirectory(lastCSVFolder());
    // Leaving here on cancel keeps both the cues and the remembered folder unchanged.
    if (panel->runModal() != ui::kModalResponseOK || panel->path().empty()) return;
    rememberCSVFolder(panel->path());
    importCuesFromTextFileAtPath(panel->path());
}

// buildPanel has internal linkage, so this registration is how code elsewhere reaches it.
JEXO_REGISTER_INTERFACE(CuesPlugin, buildPanel)
