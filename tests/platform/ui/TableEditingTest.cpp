// Editing table cells in place with real keys: commits through the data source, Escape
// cancels, Return, Tab and Backtab move on, focus loss and clicks commit, reloads and
// abortEditing end an edit without committing; and the will-draw pass before drawing.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "platform/ui/Application.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/private/ViewBacking.h"

using namespace ui;
using gfx::Rect;

namespace {
// Three columns: "name" and "note" editable, "index" not.
struct Grid : TableViewDataSource {
    // Indexed by row, then column. Each starting text carries its own row, such as "n2" for the
    // note of row 2, so a commit that lands in the wrong cell shows in the comparisons.
    std::vector<std::vector<std::string>> cells{{"a0", "0", "n0"}, {"a1", "1", "n1"}, {"a2", "2", "n2"}};
    // The column comes before the row, as in edited() and editColumn, so a position read before a
    // key press can be put straight into an expected Commit.
    struct Commit {
        long column, row;
        std::string text;
        bool operator==(const Commit&) const = default;
    };
    std::vector<Commit> commits;
    TableView* table = nullptr;
    long numberOfRowsInTableView(TableView*) override { return long(cells.size()); }
    // The column index is looked up from the identifier, so the order in which SetUp adds the
    // columns must match the order of the texts in a row of cells: "name" is 0, "index" 1 and
    // "note" 2.
    Value objectValueForTableColumn(TableView* t, TableColumn* column, long row) override {
        return Value(cells[size_t(row)][size_t(t->columnWithIdentifier(column->identifier()))]);
    }
    // Logs the commit and stores the text as well. The log lets a test tell a cancelled edit from
    // one that wrote back the same text, which cells alone could not show.
    void setObjectValue(TableView* t, TableColumn* column, long row, const Value& value) override {
        long c = t->columnWithIdentifier(column->identifier());
        commits.push_back({c, row, value.toString()});
        cells[size_t(row)][size_t(c)] = value.toString();
    }
    std::vector<std::vector<SortDescriptor>> sorts;  // the descriptors before each change
    void sortDescriptorsDidChange(TableView*, const std::vector<SortDescriptor>& old) override { sorts.push_back(old); }
};

class TableEditingTest : public ::testing::Test {
protected:
    // Builds a window that just fits the grid: three rows of 20 fill the height of 60. A fatal
    // assertion here skips the test body but still runs TearDown, which is fine because the window
    // exists by then.
    void SetUp() override {
        app = Application::sharedApplication();
        window = Window::initWithContentRect(Rect(0, 0, 300, 60), kTitledWindowMask);
        window->setContentView(View::make());
        table = TableView::initWithFrame(Rect(0, 0, 300, 60));
        for (auto [id, editable] : {std::pair{"name", true}, std::pair{"index", false}, std::pair{"note", true}}) {
            Ref<TableColumn> c = TableColumn::initWithIdentifier(id);
            c->setEditable(editable);
            table->addTableColumn(c);
        }
        table->setRowHeight(20);
        table->setDataSource(grid);
        table->reloadData();
        window->contentView()->addSubview(table);
        other = TextField::initWithFrame(Rect(0, 0, 10, 10));
        // Installed before the window is shown, so any focus the field gets on activation is
        // counted too. That is why the count is set back to zero as the last step of SetUp.
        detail::widgetOf(other.get())->installEventFilter(&otherFocus);
        window->contentView()->addSubview(other);
        window->makeKeyAndOrderFront();
        ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 5));
        ASSERT_TRUE(window->makeFirstResponder(table.get()));
        otherFocus.ins = 0;  // the field may have had the focus first
    }
    void TearDown() override { window->close(); }

    // Gives the Qt line edit behind the table's current editor, or null when no cell is being
    // edited. It is looked up again for each use because Return and Tab move the edit on. The
    // table keeps the editor alive, not the returned pointer.
    QLineEdit* editor() const {
        Ref<TextField> f = table->currentEditor();
        return f ? static_cast<QLineEdit*>(detail::widgetOf(f.get())) : nullptr;
    }
    // Column first, then row; both are kNotFound once editing has ended.
    std::pair<long, long> edited() const { return {table->editedColumn(), table->editedRow()}; }
    // A click (count 2: the second press of a double click) on a cell, y from the table's top.
    void click(double x, double yFromTop, int count) {
        // Window points grow upward from the bottom of the 60 high content, so the distance from
        // the top is turned round: 25 from the top becomes y 35, which lies in row 1.
        Event e = Event::mouseEvent(EventType::LeftMouseDown, {x, 60 - yFromTop}, 0, count);
        window->sendEvent(e);
        e.type = EventType::LeftMouseUp;
        window->sendEvent(e);
    }

    Ref<Application> app;
    Ref<Window> window;
    Ref<TableView> table;
    Ref<TextField> other;
    std::shared_ptr<Grid> grid = std::make_shared<Grid>();
    // Counts the focus-in events that reach the other field's widget. Returning false lets each
    // event carry on to the widget. As the last member it is destroyed first, and Qt then drops it
    // from the widget's filters by itself.
    struct FocusCount : QObject {
        int ins = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            ins += e->type() == QEvent::FocusIn;
            return false;
        }
    } otherFocus;
};
}  // namespace

// Follows one edit through its possible ends: a double click opens it, Return commits and opens
// the row below, Escape drops the typed text, and Return in the last row has nowhere to go.
TEST_F(TableEditingTest, DoubleClickEditsReturnCommitsAndMovesDownEscapeCancels) {
    int doubles = 0;
    table->setDoubleAction(Action([&](Object*) { ++doubles; }));
    click(150, 5, 2);  // the "index" column is not editable: the double action runs
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(table->editedRow(), kNotFound);
    EXPECT_EQ(table->currentEditor(), nullptr);

    click(10, 25, 2);
    // Still one: on an editable cell the double click opens the editor instead of running the
    // double action.
    EXPECT_EQ(doubles, 1);
    ASSERT_EQ(edited(), (std::pair<long, long>{0, 1}));
    EXPECT_EQ(table->selectedRow(), 1);
    ASSERT_TRUE(editor());
    EXPECT_EQ(table->currentEditor()->stringValue(), "a1");
    EXPECT_EQ(window->firstResponder(), table->currentEditor().get());
    // The editor lies exactly over the cell it edits.
    EXPECT_EQ(table->currentEditor()->frame(), table->frameOfCellAtColumn(0, 1));

    QTest::keyClicks(editor(), "Zeta");  // replaces the selected text
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(grid->commits, (std::vector<Grid::Commit>{{0, 1, "Zeta"}}));
    ASSERT_EQ(edited(), (std::pair<long, long>{0, 2}));  // the same column of the next row
    EXPECT_EQ(table->selectedRow(), 2);

    QTest::keyClicks(editor(), "dropped");
    QTest::keyClick(editor(), Qt::Key_Escape);
    // The count of commits and the untouched "a2" together show that Escape neither told the data
    // source nor changed the cell.
    EXPECT_EQ(grid->commits.size(), 1u);
    EXPECT_EQ(grid->cells[2][0], "a2");
    EXPECT_EQ(table->editedRow(), kNotFound);
    EXPECT_EQ(table->currentEditor(), nullptr);
    EXPECT_EQ(window->firstResponder(), table.get());

    // Return in the last row commits and ends there.
    table->editColumn(2, 2, false);
    // With false as the last argument the old text is not selected, so typing adds to "n2" and the
    // commit below reads "n2!".
    QTest::keyClicks(editor(), "!");  // the caret starts at the end
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(grid->commits.back(), (Grid::Commit{2, 2, "n2!"}));
    EXPECT_EQ(table->editedRow(), kNotFound);
    EXPECT_EQ(window->firstResponder(), table.get());
    EXPECT_EQ(otherFocus.ins, 0);  // the keyboard focus never passed to the other field
}

// Each step types a text of its own and presses a key, then checks both the commit for the cell
// that was left and the cell that was entered.
TEST_F(TableEditingTest, TabAndBacktabMoveThroughTheEditableCells) {
    struct Step {
        Qt::Key key;
        std::pair<long, long> next;  // (column, row); kNotFound: editing ended
    };
    const Step steps[] = {
        {Qt::Key_Tab, {2, 0}},                                                 // skips the column that is not editable
        {Qt::Key_Tab, {0, 1}},                                                 // wraps to the next row
        {Qt::Key_Backtab, {2, 0}},                                             // and back
        {Qt::Key_Backtab, {0, 0}}, {Qt::Key_Backtab, {kNotFound, kNotFound}},  // nothing before the first cell
    };
    table->editColumn(0, 0, true);
    int n = 0;
    for (const Step& s : steps) {
        // The trace shows the step from 0, and n is already one higher when the text is typed:
        // step 0 types "t1", step 1 types "t2".
        SCOPED_TRACE(n++);
        // Read before the key is pressed, since the key moves the edit on and the commit must name
        // the cell that was left.
        std::pair<long, long> from = edited();
        // Fatal, because an edit that ended too early would hand a null widget to QTest.
        ASSERT_TRUE(editor());
        QTest::keyClicks(editor(), QString("t%1").arg(n));
        QTest::keyClick(editor(), s.key);
        // The first Tab commits {0, 0, "t1"} and opens {2, 0}; the last Backtab commits {0, 0,
        // "t5"} and ends the edit. The exact texts also show that each new editor starts with its
        // old text selected, so that typing replaces it.
        EXPECT_EQ(grid->commits.back(), (Grid::Commit{from.first, from.second, "t" + std::to_string(n)}));
        EXPECT_EQ(edited(), s.next);
    }
    EXPECT_EQ(window->firstResponder(), table.get());
    table->editColumn(2, 2, true);
    QTest::keyClick(editor(), Qt::Key_Tab);  // nothing after the last cell either
    EXPECT_EQ(table->editedRow(), kNotFound);
}

// Three ways to leave an editor without a key: the window changes its first responder, Qt moves
// the focus, and the mouse is pressed elsewhere in the table. Each must commit once and open no
// other cell.
TEST_F(TableEditingTest, FocusLossAndClicksCommitWithoutMovingOn) {
    table->editColumn(0, 0, true);
    QTest::keyClicks(editor(), "left");
    ASSERT_TRUE(window->makeFirstResponder(other.get()));
    EXPECT_EQ(grid->commits, (std::vector<Grid::Commit>{{0, 0, "left"}}));
    EXPECT_EQ(table->editedRow(), kNotFound);
    EXPECT_EQ(window->firstResponder(), other.get());

    // Focus that Qt moves (a click on another field).
    table->editColumn(0, 2, true);
    QTest::keyClicks(editor(), "moved");
    // Goes to the widget directly and past the window's makeFirstResponder, so the table has to
    // notice the loss of focus from Qt's side.
    detail::widgetOf(other.get())->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(grid->commits.back(), (Grid::Commit{0, 2, "moved"}));
    EXPECT_EQ(table->editedRow(), kNotFound);

    table->editColumn(2, 1, true);
    QTest::keyClicks(editor(), "clicked");
    // The edit is in row 1 and the click lands in row 0, so one press both commits the text and
    // moves the selection.
    click(150, 5, 1);  // elsewhere in the table
    EXPECT_EQ(grid->commits.back(), (Grid::Commit{2, 1, "clicked"}));
    EXPECT_EQ(table->editedRow(), kNotFound);
    EXPECT_EQ(table->selectedRow(), 0);
}

TEST_F(TableEditingTest, AbortAndVanishingRowsEndWithoutCommitting) {
    // The result tells whether there was an edit to end: false here, true further down once a cell
    // is open.
    EXPECT_FALSE(table->abortEditing());
    table->editColumn(1, 0, true);  // not editable
    EXPECT_EQ(table->editedRow(), kNotFound);
    table->editColumn(0, 5, true);  // no such row
    EXPECT_EQ(table->editedRow(), kNotFound);

    table->editColumn(0, 0, true);
    // Typed so that there is something to lose; the check for no commits at the end of the test
    // covers this text as well.
    QTest::keyClicks(editor(), "x");
    EXPECT_TRUE(table->abortEditing());
    EXPECT_EQ(table->editedRow(), kNotFound);
    EXPECT_EQ(window->firstResponder(), table.get());

    table->editColumn(0, 1, true);
    table->reloadData();  // the row is still there: the edit goes on
    EXPECT_EQ(table->editedRow(), 1);
    // Leaves row 0 only, so the edited row 1 no longer exists and the next reload must end the
    // edit. Committing at that point would index past the end of cells.
    grid->cells.resize(1);
    table->reloadData();
    EXPECT_EQ(table->editedRow(), kNotFound);
    EXPECT_TRUE(grid->commits.empty());
}

namespace {
// A view that writes its name to a shared log at each will-draw and draw call, so that the order
// across several views can be read from one list.
class Recorder : public View {
public:
    // The log is borrowed and must outlive the view; the test declares it before the views, so it
    // is destroyed after them.
    static Ref<Recorder> make(std::vector<std::string>* log, std::string name) {
        Ref<Recorder> r = makeObject<Recorder>(Rect(0, 0, 20, 20));
        r->log_ = log;
        r->name_ = std::move(name);
        return r;
    }
    // Logs before calling the base, which passes the call on to the subviews, so a parent's entry
    // comes before its children's. Without the base call the pass would stop at this view.
    void viewWillDraw() override {
        log_->push_back(name_ + " will draw");
        View::viewWillDraw();
    }
    void drawRect(const Rect&, gfx::Context&) override { log_->push_back(name_ + " draw"); }

protected:
    using View::View;
    friend struct ::ObjectFactory;

private:
    std::vector<std::string>* log_ = nullptr;
    std::string name_;
};
}  // namespace

TEST_F(TableEditingTest, HeaderClicksSortByTheColumnsPrototypeAndSelectNothing) {
    table->setHeaderVisible(true);
    table->tableColumns()[0]->setSortDescriptorPrototype(SortDescriptor{"name", true});
    table->tableColumns()[2]->setSortDescriptorPrototype(SortDescriptor{"note", false});
    table->selectRowIndex(1);
    int actions = 0;
    table->setAction(Action([&](Object*) { ++actions; }));
    // Aims at the middle of the header's height at the given x of the table, then converts the
    // point out of the table's coordinates for the event. Only a press is sent, straight to the
    // table.
    const auto headerClick = [&](double x) {
        const gfx::Point at = table->convertPointToView({x, table->headerHeight() / 2}, nullptr);
        table->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, at, 0, 1));
    };
    using D = std::vector<SortDescriptor>;
    struct Step {
        double x;
        D after;
    } steps[] = {
        {150, {}},                                  // a column without a prototype
        {10, {{"name", true}}},                     // the prototype first
        {10, {{"name", false}}},                    // reversed
        {250, {{"note", false}, {"name", false}}},  // another first, the old one breaking ties
        {10, {{"name", true}, {"note", false}}},    // back first, from its prototype again
    };
    for (const Step& step : steps) {
        headerClick(step.x);
        // The steps build on one another. The second click on "name" finds it first in the list
        // and reverses it; the click on "note" puts that in front and keeps the reversed "name"
        // behind it.
        EXPECT_EQ(table->sortDescriptors(), step.after) << step.x;
    }
    EXPECT_EQ(table->sortIndicatorColumn(), 0);
    // Each entry is the list as it stood before a change. Five clicks give four entries, as the
    // click on the column without a prototype changed nothing, and the final list does not appear.
    EXPECT_EQ(grid->sorts,
              (std::vector<D>{{}, {{"name", true}}, {{"name", false}}, {{"note", false}, {"name", false}}}));
    EXPECT_EQ(table->selectedRow(), 1) << "header clicks select nothing";
    EXPECT_EQ(actions, 0);
    table->setSortDescriptors(table->sortDescriptors());
    EXPECT_EQ(grid->sorts.size(), 4u) << "no change, no notice";
}

TEST(ViewWillDraw, RunsThroughVisibleSubviewsBeforeTheyDraw) {
    Ref<Application> app = Application::sharedApplication();
    std::vector<std::string> log;
    Ref<Recorder> root = Recorder::make(&log, "root");
    Ref<Recorder> child = Recorder::make(&log, "child");
    Ref<Recorder> hidden = Recorder::make(&log, "hidden");
    Ref<View> plain = View::initWithFrame(Rect(0, 0, 20, 20));  // passes the pass on
    Ref<Recorder> grandchild = Recorder::make(&log, "grandchild");
    root->addSubview(child);
    root->addSubview(hidden);
    hidden->setHidden(true);
    root->addSubview(plain);
    plain->addSubview(grandchild);
    // Draws the whole tree into an image without a window, which is enough to start the will-draw
    // pass.
    root->grab();
    // Fatal, as the next check reads three entries from the start of the log.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3),
              (std::vector<std::string>{"root will draw", "child will draw", "grandchild will draw"}));
    EXPECT_EQ(std::count(log.begin(), log.end(), "hidden will draw"), 0);

    // A display pass of a window runs it from the content view before drawing.
    Ref<Window> window = Window::initWithContentRect(Rect(0, 0, 40, 40), kBorderlessWindowMask);
    window->setContentView(root);
    window->orderFront();
    ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 5));
    // Lets the first drawing finish, so that the entries after the clear come from the redraw
    // asked for below.
    ASSERT_TRUE(app->runUntil([&] { return !child->needsDisplay(); }, 5));
    log.clear();
    child->setNeedsDisplay(true);
    ASSERT_TRUE(app->runUntil([&] { return std::count(log.begin(), log.end(), "child draw") > 0; }, 5));
    // If the will-draw entry were missing, find would give the end of the log, whose distance is
    // larger than that of the draw entry, and the comparison would fail as it should.
    auto willDraw = std::find(log.begin(), log.end(), "child will draw");
    EXPECT_LT(willDraw - log.begin(), std::find(log.begin(), log.end(), "child draw") - log.begin());
    window->close();
}
