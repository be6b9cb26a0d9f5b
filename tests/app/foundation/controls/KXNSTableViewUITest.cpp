// The themed table: the reload scheme from any thread and its data-source guard (drawing,
// will-draw and editing), key routing with and without hardware-learn mode, the end of an edit
// in place, the colour pass and its pixels, and the additions.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/foundation/controls/KXNSTableColumn.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "app/foundation/ground/AppServices.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/foundation/controls/RowDragSupport.h"
#include "tests/app/foundation/controls/ThemeTestSupport.h"

using gfx::Rect;
using themetest::bytes;
using themetest::near;
using themetest::rgba;

namespace {
// Counts what the table asks of its source. A rise in counts is how the tests recognise a reload,
// and a rise in values shows that cells were really fetched.
struct Rows : Object, ui::TableViewDataSource {
    long numberOfRowsInTableView(ui::TableView*) override {
        ++counts;
        // The hook runs before the answer is given, so a test can act in the middle of a reload.
        if (onCount) onCount();
        return rows;
    }
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn*, long row) override {
        ++values;
        if (onValue) onValue(row);
        return Value("row " + std::to_string(row));
    }
    void setObjectValue(ui::TableView*, ui::TableColumn*, long row, const Value& value) override {
        // An edit is recorded but not stored: the cell goes on reading "row 1" after a rename.
        commits.push_back({row, value.toString()});
    }
    long rows = 5;
    // Atomic because reloadData is also called from a second thread while the tests read these.
    std::atomic<int> counts{0}, values{0};
    std::function<void(long)> onValue;
    std::function<void()> onCount;
    std::vector<std::pair<long, std::string>> commits;
};

// A subview that runs a hook in the will-draw pass.
class WillDrawProbe : public ui::View {
public:
    static Ref<WillDrawProbe> make() { return makeObject<WillDrawProbe>(gfx::Rect(0, 0, 1, 1)); }
    // Doesn't call the base class; the probe is there to show whether the pass reached the
    // subviews, and to run code inside it.
    void viewWillDraw() override {
        ++calls;
        if (hook) hook();
    }
    int calls = 0;
    std::function<void()> hook;

protected:
    using ui::View::View;
    friend struct ::ObjectFactory;
};

// A table in a window (tables outside windows draw nothing), themed by a pane around it.
struct Fixture {
    Ref<ui::Window> window = ui::Window::initWithContentRect(Rect(0, 0, 200, 120), ui::kTitledWindowMask);
    Ref<themetest::Pane> pane = themetest::Pane::make(Rect(0, 0, 200, 120));
    Ref<KXNSTableView> table = KXNSTableView::initWithFrame(Rect(0, 0, 200, 120));
    Ref<Rows> rows = makeObject<Rows>();
    Fixture() {
        window->setContentView(pane);
        pane->addSubview(table);
        auto column = KXNSTableColumn::initWithIdentifier("name");
        column->setWidth(200);
        // Needed by the tests that edit; editColumn is expected to open an editor in this column.
        column->setEditable(true);
        table->addTableColumn(column);
        table->setDataSource(rows);
        // Gives the table its five rows up front. This already raises counts, so the tests take a
        // baseline and compare with that, not with zero.
        table->reloadData();
    }
    ~Fixture() { window->close(); }
    // Grabbing the table puts it through will-draw and draw, so a test can run a whole pass
    // whenever it needs one.
    Ref<ui::Image> draw() { return table->grab(); }
};

// Collects the keys the table passes on to the application. The handlers are global, so a log has
// to exist before the keys are sent.
struct KeyLog {
    std::vector<std::pair<uint16_t, bool>> keys;  // code, down
    KeyLog() {
        appservices::keyPressed.install([this](const ui::Event& e) {
            keys.push_back({e.keyCode, e.type == ui::EventType::KeyDown});
        });
    }
    ~KeyLog() {
        // The installed handler holds a pointer to this object and would outlive it. The learn
        // flag is reset here too, so a test that turns it on can't affect the next one.
        appservices::keyPressed.reset();
        appservices::hardwareLearnFlag.reset();
    }
};

ui::Event key(ui::EventType type, uint16_t code) { return ui::Event::keyEvent(type, code, ""); }

// Types into the cell editor and ends the edit with a key sent to the window.
void typeAndEnd(Fixture& f, const std::string& text, uint16_t code, uint32_t mods = 0) {
    // A failed assertion leaves this helper but not the test that called it.
    ASSERT_TRUE(f.table->currentEditor());
    f.table->currentEditor()->setStringValue(text);
    f.window->sendEvent(ui::Event::keyEvent(ui::EventType::KeyDown, code, "", mods));
}
}  // namespace

TEST(KXNSTableView, ReloadFromAnotherThreadIsQueuedAndGuardsTheDataSource) {
    Fixture f;
    f.draw();
    ASSERT_GT(f.rows->values.load(), 0);
    f.table->setNeedsReloadBeforeDraw();
    // The call clears the before-draw flag on its own thread but leaves the reload itself to the
    // main queue, which doesn't run until this test pumps it. The count read after the join is
    // therefore still the old one.
    std::thread([&] { f.table->reloadData(); }).join();
    EXPECT_FALSE(f.table->needsReloadBeforeDraw());  // cleared at once
    EXPECT_TRUE(f.table->reloadQueued());
    int counts = f.rows->counts.load();

    // Until the queued reload has run, a draw asks nothing: the old row count may be stale.
    f.rows->rows = 2;
    // Zeroed so that the draw below can be judged alone: five known rows, yet no value asked for.
    f.rows->values = 0;
    f.draw();
    EXPECT_EQ(f.rows->values.load(), 0);
    EXPECT_EQ(f.table->numberOfRows(), 5);

    // Waits up to five seconds and stops as soon as the queued reload has run. It asks for the row
    // count once; the next draw then fetches two values, one for each row of the single column.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !f.table->reloadQueued(); }, 5));
    EXPECT_EQ(f.rows->counts.load(), counts + 1);
    EXPECT_EQ(f.table->numberOfRows(), 2);
    f.draw();
    EXPECT_EQ(f.rows->values.load(), 2);
}

TEST(KXNSTableView, ReloadDuringADrawRunsOnceAtItsEnd) {
    Fixture f;
    // The reload is asked for twice while the first cell is being fetched. The guard goes up at
    // once, so rows 1 to 4 are not asked for, and the two requests merge into one reload.
    f.rows->onValue = [&](long row) {
        if (row == 0) {
            f.table->reloadData();
            f.table->reloadData();
        }
    };
    int counts = f.rows->counts.load();
    f.rows->values = 0;
    f.draw();
    EXPECT_EQ(f.rows->values.load(), 1);           // the rest of the pass asked nothing
    EXPECT_EQ(f.rows->counts.load(), counts + 1);  // one reload, right after the draw
    EXPECT_FALSE(f.table->reloadArrivedWhileDrawing());
    EXPECT_FALSE(f.table->dataSourceGuarded());
}

TEST(KXNSTableView, ReloadBeforeDrawHoldsUntilReloadData) {
    Fixture f;
    f.table->setNeedsReloadBeforeDraw();
    // The second pass shows that reloading during a draw doesn't clear the flag: both passes
    // behave alike and it is still set after each.
    for (int pass = 0; pass < 2; ++pass) {
        int counts = f.rows->counts.load();
        f.rows->values = 0;
        f.draw();
        EXPECT_EQ(f.rows->counts.load(), counts + 2) << pass;  // will-draw and draw reload instead
        EXPECT_EQ(f.rows->values.load(), 0) << pass;
        EXPECT_TRUE(f.table->needsReloadBeforeDraw());
    }
    // An explicit reloadData is what lifts the hold, and cells are fetched again from the next
    // draw on.
    f.table->reloadData();
    f.draw();
    EXPECT_GT(f.rows->values.load(), 0);
}

TEST(KXNSTableView, WillDrawReloadsInsteadWhileAskedAndOwesReloadsAskedDuringIt) {
    Fixture f;
    auto probe = WillDrawProbe::make();
    f.table->addSubview(probe);
    f.table->setNeedsReloadBeforeDraw();
    // Cleared so that the mark found after viewWillDraw must have been set by it. With the mark, a
    // later draw can make up for the pass that was skipped.
    f.table->setNeedsDisplay(false);
    int counts = f.rows->counts.load();
    f.table->viewWillDraw();
    EXPECT_EQ(f.rows->counts.load(), counts + 1);
    EXPECT_EQ(probe->calls, 0);  // the pass itself does not run
    EXPECT_TRUE(f.table->needsDisplay());
    EXPECT_TRUE(f.table->needsReloadBeforeDraw());

    // Nor does an edit start, nor is the data source asked for its value.
    f.rows->values = 0;
    f.table->editColumn(0, 1, true);
    EXPECT_EQ(f.table->editedRow(), kNotFound);
    EXPECT_EQ(f.rows->values.load(), 0);

    // Lifts the hold, so the next will-draw pass runs normally. The baseline is read afterwards
    // because this reload raises the count as well.
    f.table->reloadData();
    counts = f.rows->counts.load();
    bool drawingSeen = false;
    // Runs inside the pass, where the table says it is drawing. Both requests must be held back
    // until the pass is over, then count as one.
    probe->hook = [&] {
        drawingSeen = f.table->currentlyDrawing();
        f.table->reloadData();
        f.table->reloadData();
        EXPECT_EQ(f.rows->counts.load(), counts);  // not inside the pass
    };
    f.table->viewWillDraw();
    EXPECT_TRUE(drawingSeen);
    EXPECT_EQ(probe->calls, 1);
    EXPECT_EQ(f.rows->counts.load(), counts + 1);  // once, at its end
    EXPECT_FALSE(f.table->currentlyDrawing());
    EXPECT_FALSE(f.table->dataSourceGuarded());
}

TEST(KXNSTableView, ReturnCommitsWithoutMovingOnAndTheTableStaysFirstResponder) {
    Fixture f;
    f.table->editColumn(0, 1, true);
    ASSERT_EQ(f.table->editedRow(), 1);
    EXPECT_EQ(f.table->currentEditor()->stringValue(), "row 1");
    // The editor has the keyboard, which is why typeAndEnd can send its key to the window and have
    // it reach the cell.
    EXPECT_EQ(f.window->firstResponder(), f.table->currentEditor().get());
    typeAndEnd(f, "renamed", ui::keycode::Return);
    EXPECT_EQ(f.rows->commits, (std::vector<std::pair<long, std::string>>{{1, "renamed"}}));
    EXPECT_EQ(f.table->editedRow(), kNotFound);  // the platform table would edit row 2 now
    EXPECT_EQ(f.window->firstResponder(), f.table.get());

    // Tab still moves on (to the next row's cell: the only column); Escape still cancels.
    f.table->editColumn(0, 3, true);
    // Row 3 is committed and the editor opens on row 4, the last one. The Escape below ends that
    // edit, so the number of commits stays at two.
    typeAndEnd(f, "tabbed", ui::keycode::Tab);
    EXPECT_EQ(f.rows->commits.back(), (std::pair<long, std::string>{3, "tabbed"}));
    EXPECT_EQ(f.table->editedRow(), 4);
    typeAndEnd(f, "cancelled", ui::keycode::Escape);
    EXPECT_EQ(f.rows->commits.size(), 2u);
    EXPECT_EQ(f.table->editedRow(), kNotFound);
    EXPECT_EQ(f.window->firstResponder(), f.table.get());
}

TEST(KXNSTableView, AnEditEndingDuringAReloadIsDropped) {
    Fixture f;
    f.table->editColumn(0, 2, true);
    f.table->currentEditor()->setStringValue("late");
    bool pendingSeen = false;
    // Sends Return to the open editor while the table is asking for its row count. At that moment
    // the row numbers may be about to change, so a commit could land in the wrong row.
    f.rows->onCount = [&] {
        pendingSeen = f.table->pendingReload();
        f.window->sendEvent(ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::Return, "\r"));
    };
    f.table->reloadData();
    // Taken away so that a later row count doesn't send another Return into the edit that is still
    // open.
    f.rows->onCount = nullptr;
    EXPECT_TRUE(pendingSeen);
    EXPECT_TRUE(f.rows->commits.empty());
    EXPECT_EQ(f.table->editedRow(), 2);  // still editing: nothing was committed
    // The same editor is still usable once the reload is over, and its text is now committed to
    // row 2.
    typeAndEnd(f, "in time", ui::keycode::Return);
    EXPECT_EQ(f.rows->commits, (std::vector<std::pair<long, std::string>>{{2, "in time"}}));
}

TEST(KXNSTableView, EndEditingEndsAnEditInProgressOnly) {
    Fixture f;
    // With no edit open, endEditing must change neither the selection nor the first responder,
    // which is still the window itself.
    f.table->selectRowIndex(3);
    tableviews::endEditing(*f.table);  // nothing to end
    EXPECT_EQ(f.table->selectedRow(), 3);
    EXPECT_EQ(f.window->firstResponder(), f.window.get());

    f.table->editColumn(0, 1, true);
    f.table->currentEditor()->setStringValue("discarded");
    // Ending an edit this way throws the typed text away, unlike Return, and gives the keyboard
    // back to the table.
    tableviews::endEditing(*f.table);
    EXPECT_EQ(f.table->editedRow(), kNotFound);
    EXPECT_EQ(f.table->currentEditor(), nullptr);
    EXPECT_TRUE(f.rows->commits.empty());
    EXPECT_EQ(f.window->firstResponder(), f.table.get());
}

TEST(KXNSTableView, KeysBeyondArrowsAndDeleteGoToTheKeyHandler) {
    Fixture f;
    KeyLog log;
    f.table->selectRowIndex(1);
    // The arrow moves the selection from row 1 to 2 and is absent from the log, while A, which the
    // table has no use for, arrives as both press and release.
    f.table->keyDown(key(ui::EventType::KeyDown, ui::keycode::DownArrow));
    EXPECT_EQ(f.table->selectedRow(), 2);
    f.table->keyDown(key(ui::EventType::KeyDown, ui::keycode::A));
    f.table->keyUp(key(ui::EventType::KeyUp, ui::keycode::A));
    EXPECT_EQ(log.keys, (std::vector<std::pair<uint16_t, bool>>{{ui::keycode::A, true}, {ui::keycode::A, false}}));

    // Hardware-learn mode: the arrows go to the handler too and the selection stays.
    appservices::hardwareLearnFlag.install([] { return true; });
    // Emptied so that the arrow below stands alone in the log. The selection is still at row 2
    // from before.
    log.keys.clear();
    f.table->keyDown(key(ui::EventType::KeyDown, ui::keycode::DownArrow));
    EXPECT_EQ(f.table->selectedRow(), 2);
    EXPECT_EQ(log.keys, (std::vector<std::pair<uint16_t, bool>>{{ui::keycode::DownArrow, true}}));
}

TEST(KXNSTableView, ColourPassThemesCellsGridHeaderAndRows) {
    Fixture f;
    const ui::Color fill{0.2, 0.2, 0.4, 1}, selection{0.9, 0.6, 0.1, 1}, bg{0.3, 0.3, 0.3, 1};
    const ui::Font font("DejaVu Sans", 12);
    f.pane->background = bg;
    f.pane->table = TableAttribs{fill, ui::Color::redColor(), selection, TextAttribs{font, ui::Color::blackColor()}};
    // The test keeps its own reference to the cell, so it can look at the colour and font the pass
    // puts into it.
    auto dataCell = KXCell::initTextCell("");
    std::static_pointer_cast<KXNSTableColumn>(f.table->tableColumns()[0])->setDataCell(dataCell);
    // Five rows of 20 make the table 100 high instead of the 120 it was created with, which is the
    // image height checked below.
    f.table->setCustomRowHeight(20);
    f.table->selectRowIndex(1);
    f.draw();  // the colour pass changes the row height and so the table's size
    EXPECT_FALSE(f.table->needsColors());
    auto image = f.draw();
    ASSERT_EQ(image->height(), 100);

    // Pure black text: the grid mixes a fifth of the way towards (1/255, 0, 0); cells get black.
    const ui::Color mix = ui::Color::deviceRGB(1.0 / 255, 0, 0, 1);
    ASSERT_TRUE(f.table->gridColor());
    const ui::Color grid = *f.table->gridColor();
    // Each channel moves a fifth of the way from the fill to the near-black: red goes from 0.2 to
    // about 0.161, and blue from 0.4 to 0.32.
    EXPECT_NEAR(grid.red, fill.red + (mix.red - fill.red) / 5, 1e-9);
    EXPECT_NEAR(grid.blue, fill.blue + (mix.blue - fill.blue) / 5, 1e-9);
    EXPECT_EQ(dataCell->textColor(), ui::Color::blackColor());
    EXPECT_EQ(dataCell->font(), font);
    EXPECT_EQ(f.table->rowHeight(), 20);
    // The header takes the background of the surrounding pane, not the table's fill, and the
    // corner is framed in the mixed grid colour.
    EXPECT_EQ(std::dynamic_pointer_cast<ColorTableHeaderView>(f.table->headerView())->bgColor(), bg);
    EXPECT_EQ(std::dynamic_pointer_cast<ColorTableCornerView>(f.table->cornerView())->frameColor(), grid);

    // At 20 points a row, y 10, 30 and 90 are the middles of rows 0, 1 and 4.
    EXPECT_TRUE(near(rgba(*image, 150, 10), bytes(fill)));       // row 0, away from its text
    EXPECT_TRUE(near(rgba(*image, 150, 30), bytes(selection)));  // row 1 is selected
    EXPECT_TRUE(near(rgba(*image, 150, 90), bytes(fill)));       // row 4

    // Measured rows, a theme change, and a theme without fill (grid from "frame").
    f.table->setCustomRowHeight(-1);
    f.draw();
    EXPECT_EQ(f.table->rowHeight(), font.sizeOfString("Tpqyg").height);
    const ui::Color blue{0, 0, 1, 1};
    f.pane->table = TableAttribs{std::nullopt, blue, std::nullopt, std::nullopt};
    // The capture has to be in place before the notification, since the table takes its colours
    // while it is being posted; no draw comes in between. The grid is then the frame colour
    // itself, without mixing.
    logging::Capture capture;
    NotificationCenter::defaultCenter().post("KXRedrawTablesNotification");
    EXPECT_TRUE(capture.contains("\t\terr: using frame color"));
    EXPECT_EQ(f.table->gridColor(), blue);
}

TEST(KXNSTableView, NotInAWindowDrawsNothingAndWaitsForItsColours) {
    auto pane = themetest::Pane::make(Rect(0, 0, 100, 50));
    pane->table = TableAttribs{ui::Color::redColor(), std::nullopt, std::nullopt, std::nullopt};
    auto table = KXNSTableView::initWithFrame(Rect(0, 0, 100, 50));
    pane->addSubview(table);
    // The pane has a theme, but the table is in no window. It must keep its need for colours
    // instead of marking them as taken, so it can still get them once it is shown.
    table->grab();
    EXPECT_TRUE(table->needsColors());
    EXPECT_FALSE(table->fillColor());
}

TEST(KXNSTableView, AdditionsSelectWithinTheRowsAndFindColumns) {
    Fixture f;
    struct Case {
        long index;
        long selected;
    };
    // The cases build on each other: -1 comes while row 2 is selected and kNotFound while row 0
    // is, so both show that a bad index clears the selection. Index 5 is just past the last row,
    // 4.
    for (const Case& c :
         {Case{2, 2}, Case{-1, kNotFound}, Case{5, kNotFound}, Case{0, 0}, Case{kNotFound, kNotFound}}) {
        tableviews::selectRowIndex(*f.table, c.index);
        EXPECT_EQ(f.table->selectedRow(), c.selected) << c.index;
    }
    tableviews::selectFirstRow(*f.table);
    EXPECT_EQ(f.table->selectedRow(), 0);
    EXPECT_EQ(tableviews::tableColumnAtIndex(*f.table, 0), f.table->tableColumns()[0]);
    EXPECT_EQ(tableviews::tableColumnAtIndex(*f.table, 1), nullptr);
    EXPECT_EQ(tableviews::tableColumnAtIndex(*f.table, -1), nullptr);

    auto rowView = KXNSTableRowView::initWithFrame(Rect(0, 0, 10, 10));
    {
        // The table lives in this inner scope alone. The row view must not keep it alive, so its
        // link is null once the scope ends.
        auto table = KXNSTableView::initWithFrame(Rect(0, 0, 10, 10));
        rowView->setTableView(table);
        EXPECT_EQ(rowView->tableView(), table);
    }
    EXPECT_EQ(rowView->tableView(), nullptr);  // the table has gone: still draws, no colour chosen
    auto image = ui::Image::make(10, 10);
    auto ctx = gfx::Context::forImage(image);
    // Nothing is compared here: drawing a selection without a table has to get through, and that
    // is the whole check.
    rowView->drawSelectionInRect(rowView->bounds(), *ctx);
}

TEST(KXNSTableView, RowDragsStartOnAPressedRowAndDropAboveTheRowUnderThePointer) {
    Fixture f;
    KXNSTableView& table = *f.table;
    EXPECT_FALSE(rowdrag::dragRow(table, 1)) << "no drags until an owner answers them";
    std::vector<long> written;
    std::vector<long> accepted;
    bool writes = true;
    // Hands over the dragged types, a writer that fills the pasteboard and a receiver for drops.
    // Both functions refer to locals of this test, so they must not be called after it ends.
    table.setRowDrags({{"test.row"},
                       [&](const std::vector<long>& rows, ui::Pasteboard& pb) {
                           written = rows;
                           if (!writes) return false;
                           pb.declareTypes({"test.row"});
                           return pb.setData(Value::Data{'r'}, "test.row");
                       },
                       [&](const ui::Pasteboard&, long row) {
                           accepted.push_back(row);
                           return true;
                       }});
    EXPECT_EQ(table.registeredDraggedTypes(), std::vector<std::string>{"test.row"});

    struct Start {
        long row;
        double distance;
        bool writerTakes;
        bool started;
    };
    // A drag needs the pointer to move 4 points. At 3 the writer isn't even asked; at 10 with a
    // refusing writer it is asked for row 3, but no drag results. The press selects its row in all
    // four cases.
    for (const Start& c :
         {Start{1, 10, true, true}, Start{4, 5, true, true}, Start{2, 3, true, false}, Start{3, 10, false, false}}) {
        written.clear();
        writes = c.writerTakes;
        Ref<ui::Pasteboard> pb = rowdrag::dragRow(table, c.row, c.distance);
        EXPECT_EQ(bool(pb), c.started) << "row " << c.row << " moved " << c.distance;
        EXPECT_EQ(written, c.distance >= 4 ? std::vector<long>{c.row} : std::vector<long>{}) << "row " << c.row;
        EXPECT_EQ(table.selectedRow(), c.row) << "the press selects the row";
    }
    writes = true;

    // Where a drop goes: above the row under the pointer, the next row in its bottom quarter.
    Ref<ui::Pasteboard> pb = rowdrag::dragRow(table, 0);
    ASSERT_TRUE(pb);
    struct Drop {
        long row;
        double within;
        long above;
    };
    // The second number is the height within the row, 0 at its top and 1 at its bottom. In row 2,
    // 0.5 drops above row 2, but 0.8 is in the bottom quarter and gives 3. Points far outside are
    // held to the ends: 3.0 in the last row gives 5, after all rows, and -2.0 in row 0 gives 0.
    for (const Drop& c :
         {Drop{0, 0.1, 0}, Drop{2, 0.5, 2}, Drop{2, 0.8, 3}, Drop{4, 0.9, 5}, Drop{4, 3.0, 5}, Drop{0, -2.0, 0}}) {
        accepted.clear();
        EXPECT_TRUE(rowdrag::dropAt(table, pb, rowdrag::inRow(table, c.row, c.within)));
        EXPECT_EQ(accepted, std::vector<long>{c.above}) << "row " << c.row << " at " << c.within;
    }

    // Another type, or no pasteboard, is not offered to the owner.
    accepted.clear();
    // It carries valid data, so the type alone is the reason for the refusal.
    auto foreign = ui::Pasteboard::pasteboardWithUniqueName();
    foreign->declareTypes({"other.row"});
    foreign->setData(Value::Data{'r'}, "other.row");
    ui::DraggingInfo info;
    info.pasteboard = foreign;
    EXPECT_EQ(table.draggingEntered(info), ui::kDragOperationNone);
    EXPECT_FALSE(table.performDragOperation(info));
    info.pasteboard = nullptr;
    EXPECT_FALSE(table.performDragOperation(info));
    EXPECT_TRUE(accepted.empty());

    f.rows->rows = 0;
    table.reloadData();
    EXPECT_EQ(table.dropRowAtPoint({5, 50}), 0) << "an empty table takes drops at row 0";
    // Empty drags unregister the types and take back the functions that refer to this test's
    // locals.
    table.setRowDrags({});
    EXPECT_TRUE(table.registeredDraggedTypes().empty());
}

TEST(ScrollViewAdditions, DocumentViewsStartAtTheirTop) {
    auto scroll = ui::ScrollView::initWithFrame(Rect(0, 0, 100, 100));
    EXPECT_EQ(scrollviews::scrollOrigin(*scroll), (gfx::Point{0, 0}));  // no document view
    auto doc = ui::View::initWithFrame(Rect(0, 0, 100, 400));
    scrollviews::setDocViewAndScrollToTop(*scroll, doc);
    const gfx::Rect visible = scroll->documentVisibleRect();
    // The bottom edge of the visible part isn't checked, so the test doesn't depend on how much of
    // the 400 points the scroll view shows.
    EXPECT_EQ(visible.maxY(), 400);  // the top of an unflipped document
    EXPECT_EQ(scrollviews::scrollOrigin(*scroll), visible.origin);
    scrollviews::scrollToNSValuePoint(*scroll, std::nullopt);  // nothing
    EXPECT_EQ(scroll->documentVisibleRect(), visible);
    // In an unflipped document y 0 is the bottom, so this scrolls all the way from the top where
    // the view began.
    scrollviews::scrollToNSValuePoint(*scroll, gfx::Point{0, 0});
    EXPECT_EQ(scrollviews::scrollOrigin(*scroll).y, 0);
}
