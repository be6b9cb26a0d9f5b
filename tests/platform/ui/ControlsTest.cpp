// Standard controls: buttons, text fields and pop-ups run their actions on user input; the
// table view draws its data source's rows, selects on clicks and keys, and tells its
// delegate; scroll and split views place their content; frames pushed from another thread
// show in an image view; interfaces build by name.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

#include <thread>

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Scroller.h"
#include "platform/ui/SplitView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ThreadCheck.h"
#include "platform/ui/Window.h"
#include "platform/ui/private/ViewBacking.h"

using namespace ui;
using gfx::Rect;

namespace {
// The Qt button is looked up among the descendants of the view's widget, because findChild does
// not return the widget it is called on. It gives null when there is none, and the callers pass
// the result on unchecked.
QAbstractButton* qbutton(const Ref<Button>& b) { return detail::widgetOf(b.get())->findChild<QAbstractButton*>(); }

// The action captures this counter's address, so a Counter has to stay in place and outlive any
// control that may still run the action. The sender is a plain pointer kept for comparing, not an
// owning reference.
struct Counter {
    int calls = 0;
    Object* sender = nullptr;
    Action action() {
        return Action([this](Object* s) {
            ++calls;
            sender = s;
        });
    }
};
}  // namespace

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override { app = Application::sharedApplication(); }
    // The window is null in tests that never call show, hence the check. A window that a test
    // holds in a local variable is not reached from here.
    void TearDown() override {
        if (window) window->close();
    }
    // Containers lay out their children once shown, as in a real window.
    void show(const Ref<View>& content, gfx::Size size) {
        // Being borderless, the window has no title bar to take room from the content size that
        // the layout tests calculate with. The wait for exposure below matters because those tests
        // read frames straight after this returns.
        window = Window::initWithContentRect(Rect(0, 0, size.width, size.height), kBorderlessWindowMask);
        window->setContentView(content);
        window->orderFront();
        ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 5));
    }
    Ref<Application> app;
    Ref<Window> window;
};

TEST_F(ControlsTest, ButtonsChangeStateAndRunTheirAction) {
    struct Case {
        ButtonType type;
        bool mixed;
        // The expected state after the first click, the second and so on, starting from a new
        // button. The length also sets how many clicks are sent and how many action calls are
        // expected.
        std::vector<ControlState> afterClicks;
    };
    using S = ControlState;
    // A momentary button never keeps a state. A plain switch alternates, while one with the mixed
    // state goes On, Mixed, Off. A radio button stays On when clicked again, since a click cannot
    // turn it off.
    const Case cases[] = {
        {ButtonType::MomentaryPushIn, false, {S::Off, S::Off}},
        {ButtonType::Switch, false, {S::On, S::Off, S::On}},
        {ButtonType::Switch, true, {S::On, S::Mixed, S::Off}},
        {ButtonType::PushOnPushOff, false, {S::On, S::Off}},
        {ButtonType::Radio, false, {S::On, S::On}},
    };
    for (const Case& c : cases) {
        // Declared before the button, so it is destroyed after the button's local reference and
        // the address inside the action stays valid.
        Counter counter;
        Ref<Button> b = Button::initWithFrame(Rect(0, 0, 80, 24), c.type);
        b->setAllowsMixedState(c.mixed);
        b->setAction(counter.action());
        for (size_t i = 0; i < c.afterClicks.size(); ++i) {
            QTest::mouseClick(qbutton(b), Qt::LeftButton, {}, QPoint(6, 12));  // a real click, on a box's indicator too
            EXPECT_EQ(b->state(), c.afterClicks[i]) << int(c.type) << " click " << i;
        }
        // The action runs once a click even where the state does not change, as with the second
        // click on a radio button.
        EXPECT_EQ(counter.calls, int(c.afterClicks.size())) << int(c.type);
        EXPECT_EQ(counter.sender, b.get());
        // A disabled button must ignore a click made by code as well, so the count stays where it
        // was, at 3 for the plain switch.
        b->setEnabled(false);
        b->performClick();
        EXPECT_EQ(counter.calls, int(c.afterClicks.size())) << int(c.type);
    }
}

// A state given as text takes the sign of its leading whole number, however long.
TEST_F(ControlsTest, ButtonStatesGivenAsTextFollowTheNumbersSign) {
    using S = ControlState;
    // Leading spaces, a sign and trailing text are accepted, and text without a number counts as
    // zero. The twenty-digit values do not fit in 64 bits, so their sign must survive overflow.
    // 4294967296 is 2 to the 32nd, whose low 32 bits are all zero: cutting it down to 32 bits
    // would wrongly give Off.
    const std::pair<const char*, S> cases[] = {
        {"1", S::On},
        {" +2 on", S::On},
        {"-1", S::Mixed},
        {"0", S::Off},
        {"junk", S::Off},
        {"", S::Off},
        {"99999999999999999999", S::On},
        {"-99999999999999999999", S::Mixed},
        {"4294967296", S::On},
    };
    Ref<Button> b = Button::initWithFrame(Rect(0, 0, 80, 24), ButtonType::Switch);
    b->setAllowsMixedState(true);
    for (const auto& [text, state] : cases) {
        // One button serves all rows, so a row also has to replace the state left by the row
        // before: "0" must bring it from Mixed back to Off.
        b->setStringValue(text);
        EXPECT_EQ(b->state(), state) << text;
    }
}

TEST_F(ControlsTest, RadioButtonsInOneSuperviewExcludeEachOther) {
    Ref<View> group = View::initWithFrame(Rect(0, 0, 200, 100));
    Ref<Button> a = Button::radioButtonWithTitle("A"), b = Button::radioButtonWithTitle("B");
    // This one is never added to the group. It shows that the exclusion goes by superview and does
    // not reach every radio button there is.
    Ref<Button> elsewhere = Button::radioButtonWithTitle("C");
    group->addSubview(a);
    group->addSubview(b);
    a->setState(ControlState::On);
    elsewhere->setState(ControlState::On);
    b->performClick();
    EXPECT_EQ(a->state(), ControlState::Off);
    EXPECT_EQ(b->state(), ControlState::On);
    EXPECT_EQ(elsewhere->state(), ControlState::On);
    // The Qt button is checked as well as the model, because turning a sibling off has to reach
    // what is on screen.
    EXPECT_FALSE(qbutton(a)->isChecked());
}

TEST_F(ControlsTest, TextFieldsSendOnReturnAndTellTheirDelegate) {
    struct Delegate : TextFieldDelegate {
        int began = 0, changed = 0, ended = 0;
        void controlTextDidBeginEditing(TextField*) override { ++began; }
        void controlTextDidChange(TextField*) override { ++changed; }
        void controlTextDidEndEditing(TextField*) override { ++ended; }
    };
    Ref<Window> w = Window::initWithContentRect(Rect(0, 0, 200, 100), kTitledWindowMask);
    w->setContentView(View::make());
    Ref<TextField> field = TextField::initWithFrame(Rect(10, 10, 120, 22));
    w->contentView()->addSubview(field);
    auto delegate = std::make_shared<Delegate>();
    field->setDelegate(delegate);
    Counter counter;
    field->setAction(counter.action());
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(app->runUntil([&] { return w->isExposed(); }, 5));
    ASSERT_TRUE(w->makeFirstResponder(field.get()));
    // Here the view's own widget is the line edit, unlike a button, whose Qt control is a child.
    // The cast is unchecked, so it has to follow any change of the widget class behind TextField.
    auto* edit = static_cast<QLineEdit*>(detail::widgetOf(field.get()));
    // Four characters are typed, so the delegate hears of four changes but of one beginning:
    // editing begins once, not once a key.
    QTest::keyClicks(edit, "12.5");
    EXPECT_EQ(field->stringValue(), "12.5");
    EXPECT_DOUBLE_EQ(field->doubleValue(), 12.5);
    EXPECT_EQ(delegate->changed, 4);
    EXPECT_EQ(delegate->began, 1);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(counter.calls, 1);
    field->setStringValue("set by code");
    EXPECT_EQ(delegate->changed, 4);  // programmatic changes are not edits

    Ref<TextField> label = TextField::labelWithString("Label");
    EXPECT_FALSE(label->isEditable());
    EXPECT_FALSE(label->acceptsFirstResponder());
    EXPECT_EQ(label->stringValue(), "Label");
    // The label was given no frame, so a real width shows that it sized itself to its text. The
    // low bound keeps the check independent of the font.
    EXPECT_GT(label->frame().width(), 10);
    w->close();
}

TEST_F(ControlsTest, PopUpButtonsRunTheChosenItemThenTheirAction) {
    Ref<PopUpButton> popup = PopUpButton::initWithFrame(Rect(0, 0, 120, 24));
    // Adding the second "Medium" drops the first and appends the new one, which leaves three items
    // with "High" at index 1. The indexes used below rely on that.
    popup->addItemsWithTitles({"Low", "Medium", "High", "Medium"});  // a repeated title moves
    EXPECT_EQ(popup->itemTitles(), (std::vector<std::string>{"Low", "High", "Medium"}));
    // The first item is selected without anyone asking for it.
    EXPECT_EQ(popup->indexOfSelectedItem(), 0);
    std::vector<std::string> order;
    popup->itemAtIndex(1)->setAction(Action([&](Object*) { order.push_back("item"); }));
    popup->itemAtIndex(1)->setTag(42);
    popup->setAction(Action([&](Object*) { order.push_back("button"); }));

    auto* combo = static_cast<QComboBox*>(detail::widgetOf(popup.get()));
    ASSERT_EQ(combo->count(), 3);
    // Emitting the signal does not move the combo box's own current index. The selection checked
    // below must therefore come from the index that the signal carries.
    Q_EMIT combo->activated(1);  // what choosing the entry in the list does
    EXPECT_EQ(order, (std::vector<std::string>{"item", "button"}));
    EXPECT_EQ(popup->titleOfSelectedItem(), "High");
    EXPECT_EQ(popup->selectedItem()->tag(), 42);

    EXPECT_TRUE(popup->selectItemWithTag(42));
    // A failed search does not keep the old selection: it clears it, as the next check shows.
    EXPECT_FALSE(popup->selectItemWithTitle("Missing"));
    EXPECT_EQ(popup->indexOfSelectedItem(), kNotFound);
    popup->selectItemAtIndex(2);
    // The selection belongs to the item, not to its index. "Medium" moves from index 2 to 1 when
    // the first item goes and is still the selected one.
    popup->removeItemAtIndex(0);
    EXPECT_EQ(popup->titleOfSelectedItem(), "Medium");
    popup->removeAllItems();
    EXPECT_EQ(popup->selectedItem(), nullptr);
    EXPECT_EQ(combo->count(), 0);
}

namespace {
// One object plays both roles, so the test can change the rows and count the delegate calls in the
// same place. The table asks for its rows through numberOfRowsInTableView, so a change to the
// names needs a reloadData to be taken up.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::string> names{"Alpha", "Beta", "Gamma", "Delta"};
    int selectionChanges = 0, deletes = 0, customDraws = 0;
    long numberOfRowsInTableView(TableView*) override { return long(names.size()); }
    // Columns other than "name" get the row number as their value. That includes "swatch", whose
    // value never shows because drawCell paints that cell itself.
    Value objectValueForTableColumn(TableView*, TableColumn* column, long row) override {
        return column->identifier() == "name" ? Value(names[size_t(row)]) : Value(row);
    }
    void tableViewSelectionDidChange(TableView*) override { ++selectionChanges; }
    void tableViewDeleteKeyPressed(TableView*) override { ++deletes; }
    // The refusal goes by name, so it concerns row 2 as long as the list keeps its order.
    bool shouldSelectRow(TableView*, long row) override { return names[size_t(row)] != "Gamma"; }
    // Returning false leaves the cell to the table, which then draws the column's value. Returning
    // true says that the cell is done.
    bool drawCell(TableView*, TableColumn* column, long row, const Rect& cell, gfx::Context& ctx) override {
        if (column->identifier() != "swatch") return false;
        ++customDraws;
        ctx.setFillColor(Color::redColor());
        ctx.fillRect(cell);
        return true;
    }
};
}  // namespace

TEST_F(ControlsTest, TableViewDrawsSelectsAndTellsItsDelegate) {
    auto rows = std::make_shared<Rows>();
    Ref<TableView> table = TableView::initWithFrame(Rect(0, 0, 200, 100));
    // The widths add up to the table's 200 points, which puts the column edges at 0, 100, 120 and
    // 200. The hit tests and pixel checks below depend on them.
    for (auto [id, width] : {std::pair{"name", 100.0}, std::pair{"swatch", 20.0}, std::pair{"index", 80.0}}) {
        Ref<TableColumn> c = TableColumn::initWithIdentifier(id);
        c->setWidth(width);
        table->addTableColumn(c);
    }
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->setRowHeight(20);
    table->reloadData();
    EXPECT_EQ(table->numberOfRows(), 4);
    // Four rows of 20 points make 80: reloading fits the table's height to its rows in place of
    // the 100 it was created with.
    EXPECT_EQ(table->frame().height(), 80);

    // Geometry (flipped: row 0 on top).
    EXPECT_EQ(table->rectOfRow(1), Rect(0, 20, 200, 20));
    // 45 / 20 falls in row 2, while 85 lies past the last row, which ends at 80. Likewise x 110
    // lies in the 100 to 120 column, and the cell in column 2, row 3 starts at x 120, y 60.
    EXPECT_EQ(table->rowAtPoint({5, 45}), 2);
    EXPECT_EQ(table->rowAtPoint({5, 85}), kNotFound);
    EXPECT_EQ(table->columnAtPoint({110, 5}), 1);
    EXPECT_EQ(table->frameOfCellAtColumn(2, 3), Rect(120, 60, 80, 20));

    Ref<Image> img = table->grab();
    ASSERT_TRUE(img);
    // One grab draws each of the four swatch cells exactly once.
    EXPECT_EQ(rows->customDraws, 4);
    EXPECT_EQ(img->rgbaAt(110, 10), 0xFF0000FFu);  // the custom-drawn column
    int ink = 0;                                   // the text of "Alpha" in row 0
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x) ink += img->colorAt(x, y).red < 0.5;
    // Counts dark pixels against a low threshold, so the check asks for visible text without
    // depending on a font's exact shapes.
    EXPECT_GT(ink, 20);

    // Clicks select (y up in the window: row 1 is 20..40 from the top of an 80-high table).
    Ref<Window> w = Window::initWithContentRect(Rect(0, 0, 200, 80), kBorderlessWindowMask);
    w->setContentView(table);
    // Takes y from the top, as the table counts its rows, and turns it into the window's upward y:
    // 25 becomes 55. The press and the release are both sent, as one full click.
    auto click = [&](double x, double yFromTop, uint32_t mods = 0, int count = 1) {
        Event e = Event::mouseEvent(EventType::LeftMouseDown, {x, 80 - yFromTop}, mods, count);
        w->sendEvent(e);
        e.type = EventType::LeftMouseUp;
        w->sendEvent(e);
    };
    click(10, 25);
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_EQ(table->clickedRow(), 1);
    // The click also has to make the table first responder, since the key events further down are
    // sent to the window and not to the table.
    EXPECT_EQ(w->firstResponder(), table.get());
    click(10, 45);  // Gamma refuses selection
    EXPECT_EQ(table->selectedRow(), 1);
    table->setAllowsMultipleSelection(true);
    // 65 from the top is row 3. The command key adds it to the selected row 1 where a plain click
    // would replace the selection.
    click(10, 65, kCommandKeyMask);
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{1, 3}));
    click(10, 5, kShiftKeyMask);  // the range, without the row that refuses
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{0, 1, 3}));
    EXPECT_EQ(table->selectedRow(), 0);

    // Keys: arrows move the single selection past refusing rows, delete asks the delegate.
    w->sendEvent(Event::keyEvent(EventType::KeyDown, keycode::DownArrow, ""));
    // The selection of three rows shrinks to a single one, the row after row 0.
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{1}));
    w->sendEvent(Event::keyEvent(EventType::KeyDown, keycode::DownArrow, ""));
    // From row 1 the next row down is Gamma at 2, which refuses, so the selection goes on to row
    // 3.
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{3}));
    w->sendEvent(Event::keyEvent(EventType::KeyDown, keycode::Delete, "\x7f"));
    // The delete key only tells the delegate. The table takes no row away itself, and the rows are
    // still four in the cases below.
    EXPECT_EQ(rows->deletes, 1);

    // The row-index helper: in range selects exactly it, anything else deselects all.
    struct Case {
        long index;
        std::set<long> expected;
    };
    // Index 4 is one past the last row. The cases run on one table, so the empty results also show
    // that an earlier selection was cleared and not just left alone.
    for (const Case& c : {Case{3, {3}}, Case{4, {}}, Case{kNotFound, {}}, Case{0, {0}}}) {
        table->selectRowIndex(c.index);
        EXPECT_EQ(table->selectedRowIndexes(), c.expected) << c.index;
    }
    // Rows that disappear leave the selection.
    table->selectRowIndexes({2, 3}, false);
    // Delta, row 3, disappears while Gamma, row 2, remains. Gamma can be selected here although it
    // refuses clicks, because a selection made by code does not go through the delegate's refusal.
    rows->names.resize(3);
    // Read after the selection was set and before the reload, so the one extra notice expected
    // below is the reload's own.
    int before = rows->selectionChanges;
    table->reloadData();
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{2}));
    EXPECT_EQ(rows->selectionChanges, before + 1);
}

TEST_F(ControlsTest, ScrollViewShowsAndScrollsItsDocument) {
    Ref<ScrollView> scroll = ScrollView::initWithFrame(Rect(0, 0, 100, 100));
    // Without a scroller the document has the full width of 100, which the visible rectangles
    // below expect.
    scroll->setHasVerticalScroller(false);
    Ref<View> doc = View::initWithFrame(Rect(0, 0, 100, 400));  // unflipped: y 0 at the bottom
    scroll->setDocumentView(doc);
    show(scroll, {100, 100});
    EXPECT_EQ(doc->superview(), scroll.get());
    // The document is 400 high and 100 of it show, so with y going up its top part starts at 300.
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 300, 100, 100));  // the top shows first
    scroll->scrollToPoint({0, 0});
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 0, 100, 100));
    scroll->scrollRectToVisible(Rect(0, 150, 10, 10));
    Rect visible = scroll->documentVisibleRect();
    // Only the bounds are checked: the strip from 150 to 160 must be inside the visible part,
    // wherever exactly the scroll stops.
    EXPECT_LE(visible.minY(), 150);
    EXPECT_GE(visible.maxY(), 160);
    scroll->setDocumentView(nullptr);
    EXPECT_EQ(doc->superview(), nullptr);
    EXPECT_TRUE(scroll->documentVisibleRect().isEmpty());
}

// Grown before its window shows, a document still scrolls once the scroll view tiles, and its
// frame tells where the scroll view placed it (the top shows first).
TEST_F(ControlsTest, ScrollViewTakesADocumentGrownInAHiddenWindow) {
    // This window is never ordered front, so the layout that comes with showing does not happen
    // and the test calls tile itself.
    Ref<Window> hidden = Window::initWithContentRect(Rect(0, 0, 100, 100), kBorderlessWindowMask);
    Ref<ScrollView> scroll = ScrollView::initWithFrame(Rect(0, 0, 100, 100));
    scroll->setHasVerticalScroller(false);
    hidden->setContentView(scroll);
    Ref<View> doc = View::initWithFrame(Rect(0, 0, 100, 50));
    scroll->setDocumentView(doc);
    doc->setFrameSize({100, 400});
    scroll->tile();
    // The document's top edge meets the scroll view's top: 100 - 400 = -300. Scrolling to the
    // bottom then brings the frame's y to 0.
    EXPECT_EQ(doc->frame(), Rect(0, -300, 100, 400));
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 300, 100, 100));
    scroll->scrollToPoint({0, 0});
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 0, 100, 100));
    EXPECT_EQ(doc->frame(), Rect(0, 0, 100, 400));
    hidden->close();
}

namespace {
// A scroll view drawing its own frame colour around the document.
class FramedScrollView : public ScrollView {
public:
    static Ref<FramedScrollView> make(const Rect& r) { return makeObject<FramedScrollView>(r); }
    // Fills all of the dirty area, not just the border. The document is drawn over it, which
    // leaves the colour visible in the inset.
    void drawRect(const Rect& dirty, gfx::Context& context) override {
        context.setFillColor(Color{1, 0, 0, 1});
        context.fillRect(dirty);
    }

protected:
    using ScrollView::ScrollView;
    friend struct ::ObjectFactory;
};
}  // namespace

TEST_F(ControlsTest, ScrollViewTilesAndFollowsItsOwnScrollers) {
    Ref<FramedScrollView> scroll = FramedScrollView::make(Rect(0, 0, 100, 100));
    // The inset and the bar share out the 100 points: 100 - 4 - 15 = 81 across, where the bar
    // takes the place of the right inset, and 100 - 4 - 4 = 92 down. The document is 368 high,
    // four times 92, which gives the knob proportion of 0.25.
    scroll->setContentInset(4);
    Ref<Scroller> bar = Scroller::initWithFrame(Rect(0, 0, 15, 50));
    scroll->setVerticalScroller(bar);
    Ref<View> doc = View::initWithFrame(Rect(0, 0, 81, 368));
    scroll->setDocumentView(doc);
    show(scroll, {100, 100});
    auto* area = static_cast<QScrollArea*>(detail::widgetOf(scroll.get()));
    EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << "ours replaces the system's";
    EXPECT_EQ(bar->superview(), scroll.get());
    EXPECT_FALSE(bar->isHidden());
    // The bar keeps its width of 15 but is stretched from 50 to the scroll view's full height,
    // outside the inset.
    EXPECT_EQ(bar->frame(), Rect(85, 0, 15, 100));
    EXPECT_EQ(scroll->contentSize(), (gfx::Size{81, 92}));
    EXPECT_NEAR(bar->knobProportion(), 0.25, 1e-9);
    // The scroller's value runs from 0 at the top to 1 at the bottom, opposite to the document's
    // upward y.
    EXPECT_EQ(bar->doubleValue(), 0);
    EXPECT_EQ(scroll->hitTest({90, 50}), bar.get()) << "the bar comes before the document below it";

    // A press in the slot below the knob pages down; dragging the knob to the end scrolls to the bottom.
    const Rect knob = bar->rectForPart(Scroller::kKnob);
    // Events carry window coordinates, so a point in the bar is converted with a null target view.
    // An x of 7 is about the middle of the 15-point bar.
    auto at = [&](double y) { return bar->convertPointToView({7, y}, nullptr); };
    bar->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, at(knob.minY() - 5)));
    bar->mouseUp(Event::mouseEvent(EventType::LeftMouseUp, at(knob.minY() - 5)));
    // One page is the visible height: from 276 at the top down by 92 to 184. The value is then 92
    // of the 276 points that can be scrolled, one third.
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 184, 81, 92));
    EXPECT_NEAR(bar->doubleValue(), 92.0 / 276, 1e-9);
    // The knob moved with the page, so its rectangle is read again before the drag. Dragging 500
    // points goes far past the slot's end and has to stop at the bottom, with the value at 1.
    const Rect moved = bar->rectForPart(Scroller::kKnob);
    bar->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, at(moved.midY())));
    bar->mouseDragged(Event::mouseEvent(EventType::LeftMouseDragged, at(moved.midY() - 500)));
    bar->mouseUp(Event::mouseEvent(EventType::LeftMouseUp, at(moved.midY() - 500)));
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 0, 81, 92));
    EXPECT_EQ(bar->doubleValue(), 1);
    scroll->scrollToPoint({0, 368 - 92});
    EXPECT_EQ(bar->doubleValue(), 0) << "scrolling moves the knob";

    // A wheel turned toward the user over the bar or the document scrolls down.
    Event wheel = Event::mouseEvent(EventType::ScrollWheel, at(50));
    // With precise deltas set, the scrolling delta of -30 counts and the coarse -1 does not. The
    // event goes once to the bar and once to the document, 60 points in all, down from 276 to 216.
    wheel.deltaY = -1;
    wheel.hasPreciseScrollingDeltas = true;
    wheel.scrollingDeltaY = -30;
    bar->scrollWheel(wheel);
    doc->scrollWheel(wheel);
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 368 - 92 - 60, 81, 92));

    // The frame hook paints around the document; a short document hides the bar.
    Ref<Image> shot = scroll->grab();
    // This pixel lies inside the 4-point inset at the left edge, where only the scroll view's own
    // drawing can show.
    EXPECT_EQ(shot->rgbaAt(1, 50), 0xFF0000FFu);
    // 50 points fit into the 92 visible ones. The bar hides some time after the size change, so
    // the application has to run before the check. The content then gets the bar's room back: 100
    // - 4 - 4 = 92 across.
    doc->setFrameSize({81, 50});
    ASSERT_TRUE(app->runUntil([&] { return bar->isHidden(); }, 5));
    EXPECT_EQ(scroll->contentSize(), (gfx::Size{92, 92}));

    // Without it the system's bar comes back.
    scroll->setVerticalScroller(nullptr);
    EXPECT_EQ(bar->superview(), nullptr);
    EXPECT_EQ(scroll->verticalScroller(), nullptr);
}

TEST_F(ControlsTest, SplitViewPlacesItsPanes) {
    // The width of 301 is 100 for the left pane, 1 for the divider and 200 for the right one,
    // which therefore starts at 101.
    Ref<SplitView> split = SplitView::initWithFrame(Rect(0, 0, 301, 100));
    split->setDividerThickness(1);
    Ref<View> left = View::make(), right = View::make();
    split->addSubview(left);
    split->addSubview(right);
    show(split, {301, 100});
    split->setPositionOfDividerAtIndex(100, 0);
    EXPECT_EQ(left->frame().width(), 100);
    EXPECT_EQ(right->frame().x(), 101);
    EXPECT_EQ(right->frame().width(), 200);
    EXPECT_EQ(right->frame().height(), 100);
}

// Dragging the divider to either end collapses only a pane that may collapse.
TEST_F(ControlsTest, SplitViewCollapsesOnlyCollapsiblePanesWhenTheDividerIsDragged) {
    Ref<SplitView> split = SplitView::initWithFrame(Rect(0, 0, 301, 100));
    split->setDividerThickness(5);
    Ref<View> left = View::make(), right = View::make();
    split->addSubview(left);
    split->addSubview(right);
    split->setSubviewCollapsible(right.get(), false);
    show(split, {301, 100});
    split->setPositionOfDividerAtIndex(100, 0);
    // QSplitter keeps one handle for each pane and hides the one at index 0. The divider between
    // the first two panes is handle 1, though the split view itself counts it as divider 0.
    auto* handle = static_cast<QSplitter*>(detail::widgetOf(split.get()))->handle(1);
    ASSERT_TRUE(handle);
    struct Drag {
        int dx;
        bool leftCollapsed, rightCollapsed;
    };
    // The drags run one after the other on the same split view. The first goes well past the left
    // end from 100 and closes the left pane. The second starts from there, opens it again and
    // pushes past the right end, where the right pane has to stay open.
    for (const Drag& d : {Drag{-200, true, false}, Drag{+400, false, false}}) {
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, from + QPoint(d.dx / 2, 0));
        QTest::mouseMove(handle, from + QPoint(d.dx, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(d.dx, 0));
        EXPECT_EQ(split->isSubviewCollapsed(left.get()), d.leftCollapsed) << d.dx;
        EXPECT_EQ(split->isSubviewCollapsed(right.get()), d.rightCollapsed) << d.dx;
    }
}

// A double click on a divider collapses the pane the split view's owner names (never one that
// may not collapse, nothing when no owner answers), and a second one brings it back at its size.
TEST_F(ControlsTest, SplitViewDividerDoubleClicksCollapseAndRestoreTheNamedPane) {
    struct Case {
        const char* what;
        // Whether a callback is installed at all, what it answers for each pane, and whether the
        // left pane may collapse. The right pane keeps its default, and the two fields after these
        // are the expected result.
        bool ask, leftAnswer, rightAnswer, leftCollapsible;
        bool leftCollapsed, rightCollapsed;
    } cases[] = {
        {"nobody asked", false, true, true, true, false, false},
        {"the left pane named", true, true, false, true, true, false},
        {"the right pane named", true, false, true, true, false, true},
        {"both named: the one before the divider", true, true, true, true, true, false},
        {"the left may not collapse", true, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        Ref<SplitView> split = SplitView::initWithFrame(Rect(0, 0, 301, 100));
        split->setDividerThickness(5);
        Ref<View> left = View::make(), right = View::make();
        split->addSubview(left);
        split->addSubview(right);
        if (!c.leftCollapsible) split->setSubviewCollapsible(left.get(), false);
        int resizes = 0;
        split->setDidResizeSubviews([&](SplitView*) { ++resizes; });
        if (c.ask)
            split->setShouldCollapseOnDoubleClick([&](SplitView*, const View* v, long index) {
                EXPECT_EQ(index, 0);
                return v == left.get() ? c.leftAnswer : c.rightAnswer;
            });
        show(split, {301, 100});
        // Gives the left pane the width of 100 that the second double click has to bring back.
        split->setPositionOfDividerAtIndex(100, 0);
        auto* handle = static_cast<QSplitter*>(detail::widgetOf(split.get()))->handle(1);
        ASSERT_TRUE(handle);
        QTest::mouseDClick(handle, Qt::LeftButton, {}, handle->rect().center());
        EXPECT_EQ(split->isSubviewCollapsed(left.get()), c.leftCollapsed) << c.what;
        EXPECT_EQ(split->isSubviewCollapsed(right.get()), c.rightCollapsed) << c.what;
        const bool collapsed = c.leftCollapsed || c.rightCollapsed;
        // The callback reports the collapse once. Nothing is reported where no pane collapsed, so
        // showing the window and placing the divider by code do not count as resizes here.
        EXPECT_EQ(resizes, collapsed ? 1 : 0) << c.what;
        // Again, through the view's own click handling: back at the widths it had.
        const Rect divider = split->dividerRect(0);
        // The divider must keep an area while a pane is collapsed, as that is where the second
        // click has to land.
        ASSERT_FALSE(divider.isEmpty()) << c.what;
        Event e = Event::mouseEvent(EventType::LeftMouseDown,
                                    split->convertPointToView({divider.midX(), divider.midY()}, nullptr), 0, 2);
        split->mouseDown(e);
        EXPECT_FALSE(split->isSubviewCollapsed(left.get()) || split->isSubviewCollapsed(right.get())) << c.what;
        // This holds in all cases. With the right pane collapsed the left one had grown, so it
        // must shrink back, and where nothing collapsed the second double click must change
        // nothing either.
        EXPECT_EQ(left->frame().width(), 100) << c.what;
    }
}

namespace {
class MarkedSplitView : public SplitView {
public:
    static Ref<MarkedSplitView> make(const Rect& r) { return makeObject<MarkedSplitView>(r); }
    // Records the rectangle it is given and paints all but 10 points at each end of the divider.
    // The bare ends let the test tell this drawing from a divider filled from end to end.
    void drawDividerInRect(gfx::Context& context, const Rect& rect) override {
        dividers.push_back(rect);
        context.setFillColor(Color{0, 1, 0, 1});
        // A divider wider than it is high lies between stacked panes, so its ends are left and
        // right and the inset goes on x. Otherwise it goes on y.
        const bool across = rect.width() > rect.height();
        context.fillRect(rect.insetBy(across ? 10 : 0, across ? 0 : 10));
    }
    std::vector<Rect> dividers;

protected:
    using SplitView::SplitView;
    friend struct ::ObjectFactory;
};
}  // namespace

TEST_F(ControlsTest, SplitViewDividersDrawThroughTheView) {
    for (bool vertical : {true, false}) {
        Ref<MarkedSplitView> split = MarkedSplitView::make(Rect(0, 0, 105, 105));
        split->setVertical(vertical);
        split->setDividerThickness(5);
        split->addSubview(View::make());
        split->addSubview(View::make());
        show(split, {105, 105});
        split->setPositionOfDividerAtIndex(40, 0);
        Ref<Image> shot = split->grab();
        ASSERT_FALSE(split->dividers.empty());
        // Side by side: x 40..45; stacked: 40..45 from the top, y 60..65 unflipped.
        const Rect expected = vertical ? Rect(40, 0, 5, 105) : Rect(0, 60, 105, 5);
        // The divider may have been drawn before the grab, while the window was being shown, so
        // the last recorded rectangle is the one that counts.
        EXPECT_EQ(split->dividers.back(), expected) << vertical;
        // Image rows count from the top, so row 42 lies in the stacked divider at view y 60 to 65:
        // 105 - 65 = 40.
        EXPECT_EQ(vertical ? shot->rgbaAt(42, 50) : shot->rgbaAt(50, 42), 0x00FF00FFu) << vertical;
        EXPECT_NE(vertical ? shot->rgbaAt(42, 5) : shot->rgbaAt(5, 42), 0x00FF00FFu) << "only where drawn";
        window->close();
        // Each round gets its own window. After the last one the member is null, so TearDown does
        // not close that window again.
        window.reset();
    }
}

TEST_F(ControlsTest, ImageViewShowsFramesPushedFromAnotherThread) {
    Ref<ImageView> view = ImageView::initWithFrame(Rect(0, 0, 8, 8));
    // The frame is 4 by 4 and the view 8 by 8. Scaling both axes makes the frame reach the far
    // corner, where the pixel is checked.
    view->setImageScaling(ImageScaling::AxesIndependently);
    Ref<View> host = View::initWithFrame(Rect(0, 0, 8, 8));
    host->addSubview(view);
    std::vector<uint8_t> green(4 * 4 * 4);
    // Four bytes a pixel, in the order red, green, blue, alpha: setting the second and the fourth
    // gives opaque green.
    for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
    std::thread producer([&] {
        // A frame without width is refused and does not count, which is why one shown frame is
        // expected below.
        EXPECT_FALSE(view->pushFrameRGBA(0, 4, green.data()));
        EXPECT_TRUE(view->pushFrameRGBA(4, 4, green.data()));
    });
    // Joined before the grab, so the frame is certain to have been pushed when the view draws. The
    // pixel buffer outlives the thread as well.
    producer.join();
    Ref<Image> img = host->grab();  // draws the pending frame
    EXPECT_EQ(view->framesShown(), 1u);
    EXPECT_EQ(img->rgbaAt(7, 7), 0x00FF00FFu);
    EXPECT_EQ(view->image()->width(), 4);
}

namespace {
// The owner of the test interface: the builder below fills in the view and the button, and loading
// then calls awakeFromNib, which is counted. The protected constructor leaves make as the way to
// create one from outside.
class Panel : public Object, public InterfaceAwakable {
public:
    static Ref<Panel> make() { return makeObject<Panel>(); }
    Ref<View> view;
    Ref<Button> okButton;
    int awakened = 0;
    void awakeFromNib() override { ++awakened; }

protected:
    Panel() = default;
    friend struct ::ObjectFactory;
};
}  // namespace

JEXO_REGISTER_INTERFACE(TestPanel, [](const Ref<Object>& owner) -> std::vector<Ref<Object>> {
    // The cast gives null for an owner of another class or for none. The views are then still
    // built and returned, just without being stored in outlets.
    auto panel = std::dynamic_pointer_cast<Panel>(owner);
    Ref<View> root = View::initWithFrame(Rect(0, 0, 200, 80));
    Ref<Button> ok = Button::initWithFrame(Rect(120, 10, 70, 24));
    ok->setTitle("OK");
    root->addSubview(ok);
    if (panel) {
        panel->view = root;
        panel->okButton = ok;
    }
    // Only the top-level view is returned. The button is reached through it as a subview, hence
    // the single object that the test expects.
    return {root};
})

TEST_F(ControlsTest, InterfacesBuildByNameAndSetOutlets) {
    Ref<Panel> panel = Panel::make();
    auto objects = InterfaceRegistry::shared().loadInterface("TestPanel", panel);
    ASSERT_TRUE(objects);
    ASSERT_EQ(objects->size(), 1u);
    EXPECT_EQ(objects->front(), panel->view);
    ASSERT_TRUE(panel->okButton);
    EXPECT_EQ(panel->okButton->superview(), panel->view.get());
    // The builder never calls awakeFromNib, so this one call comes from loadInterface.
    EXPECT_EQ(panel->awakened, 1);

    // Created before the failing load, so that the message it logs is captured.
    logging::Capture log;
    EXPECT_FALSE(InterfaceRegistry::shared().loadInterface("NoSuchPanel", panel));
    EXPECT_TRUE(log.contains("err: no interface named NoSuchPanel"));
}

// A control's widget touched from another thread reaches the thread check's handler with the
// view's class; model reads and the main thread's own touches do not.
TEST(ThreadCheckTest, AControlTouchedOffTheMainThreadIsReported) {
    std::vector<std::string> touched;
    std::mutex lock;
    // The handler can run on whichever thread touches a widget, so the list is guarded by a lock.
    // It holds references to two locals and has to be replaced before this test ends.
    ui::threadcheck::setHandler([&](const std::string& what) {
        std::lock_guard guard(lock);
        touched.push_back(what);
    });
    auto popUp = ui::PopUpButton::initWithFrame(gfx::Rect(0, 0, 80, 20));
    popUp->addItemsWithTitles({"One", "Two"});
    popUp->selectItemAtIndex(1);
    // The thread is joined at once, so the list can be read afterwards without the lock. An empty
    // list also covers the calls above, made on the main thread with the handler already set.
    std::thread([&] { EXPECT_EQ(popUp->titleOfSelectedItem(), "Two"); }).join();
    EXPECT_TRUE(touched.empty()) << "a model read";
    // Choosing another item has to update the combo box, which makes this a widget touch, unlike
    // reading the title.
    std::thread([&] { popUp->selectItemAtIndex(0); }).join();
    // Replaced before the assertion below, which may leave the test early and destroy the list and
    // the lock that the first handler refers to. From here on, a touch off the main thread is
    // recorded as a test failure.
    ui::threadcheck::setHandler(
        [](const std::string& what) { ADD_FAILURE() << what << " touched off the main thread"; });
    ASSERT_FALSE(touched.empty());
    EXPECT_EQ(touched.front(), popUp->className());
}
