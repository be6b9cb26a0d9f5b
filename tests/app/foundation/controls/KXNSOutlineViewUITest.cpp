// The themed outline view: the shown tree, expanding by the triangle, themed triangles and
// their geometry, the selection additions (the row index checked against the rows), and
// renaming items in place.

#include <gtest/gtest.h>

#include <map>

#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/foundation/controls/KXNSTableColumn.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/foundation/controls/ThemeTestSupport.h"

using gfx::Rect;

namespace {
// An item of the test tree. Whether it can be expanded is stored apart from its children, so the
// two can be set independently.
struct Node : Object {
    explicit Node(std::string n) : name(std::move(n)) {}
    std::string name;
    std::vector<Ref<Node>> children;
    bool expandable = false;
};

Ref<Node> node(const std::string& name, std::vector<Ref<Node>> children = {}, bool expandable = false) {
    auto n = makeObject<Node>(name);
    n->children = std::move(children);
    // Children make a node expandable whatever the argument says: node("A2", {node("A2a")}) is
    // expandable, node("B") is not. The test reads n->children because the parameter has been
    // moved from by now.
    n->expandable = expandable || !n->children.empty();
    return n;
}

// Serves the nodes to the outline view. It keeps no copy of the shown rows, so replacing roots
// must be followed by reloadData.
struct Tree : Object, KXNSOutlineViewDataSource {
    std::vector<Ref<Node>> roots;
    const std::vector<Ref<Node>>& of(const Ref<Object>& item) {
        // A null item stands for the invisible root. The cast is unchecked and relies on the items
        // being nodes that this source handed out. The result is a reference into the tree, so it
        // lasts only as long as that vector does.
        return item ? std::static_pointer_cast<Node>(item)->children : roots;
    }
    long numberOfChildrenOfItem(KXNSOutlineView*, const Ref<Object>& item) override { return long(of(item).size()); }
    // There is no range check: the view has to ask for indexes below the count it was given.
    Ref<Object> childOfItem(KXNSOutlineView*, long i, const Ref<Object>& item) override { return of(item)[size_t(i)]; }
    bool isItemExpandable(KXNSOutlineView*, const Ref<Object>& item) override {
        return std::static_pointer_cast<Node>(item)->expandable;
    }
    Value objectValueForTableColumnByItem(KXNSOutlineView*, ui::TableColumn*, const Ref<Object>& item) override {
        return Value(std::static_pointer_cast<Node>(item)->name);
    }
    void setObjectValueForTableColumnByItem(KXNSOutlineView*, const Value& value, ui::TableColumn*,
                                            const Ref<Object>& item) override {
        // The new name goes straight into the node, so a test can see a rename through its own
        // reference, such as f.a2.
        std::static_pointer_cast<Node>(item)->name = value.toString();
    }
};

// A window, a themed pane and an outline over the tree A (A1, A2 (A2a)), B. Everything starts
// collapsed, so two rows show.
struct Fixture {
    Ref<ui::Window> window = ui::Window::initWithContentRect(Rect(0, 0, 200, 200), ui::kTitledWindowMask);
    Ref<themetest::Pane> pane = themetest::Pane::make(Rect(0, 0, 200, 200));
    Ref<KXNSOutlineView> outline = KXNSOutlineView::initWithFrame(Rect(0, 0, 200, 200));
    Ref<Tree> tree = makeObject<Tree>();
    // Must stay declared ahead of a, whose initializer uses it; members are initialized in the
    // order of their declaration.
    Ref<Node> a2 = node("A2", {node("A2a")});
    Ref<Node> a = node("A", {node("A1"), a2});
    Ref<Node> b = node("B");
    Fixture() {
        tree->roots = {a, b};
        window->setContentView(pane);
        pane->addSubview(outline);
        auto column = KXNSTableColumn::initWithIdentifier("name");
        column->setWidth(200);
        outline->addTableColumn(column);
        outline->setCustomRowHeight(20);
        // Comes after the roots and the column are in place. No reloadData follows: setting the
        // source is enough for A and B to show.
        outline->setOutlineDataSource(tree);
    }
    ~Fixture() { window->close(); }
    std::vector<std::string> shown() const {
        std::vector<std::string> names;
        // Walks the view's rows instead of the tree, so children of collapsed items are missing
        // and the order is the one on screen.
        for (long r = 0; r < outline->numberOfRows(); ++r)
            names.push_back(std::static_pointer_cast<Node>(outline->itemAtRow(r))->name);
        return names;
    }
};
}  // namespace

TEST(KXNSOutlineView, ShowsChildrenOfExpandedItemsAndTogglesByTheTriangle) {
    Fixture f;
    EXPECT_EQ(f.shown(), (std::vector<std::string>{"A", "B"}));
    f.outline->expandItem(f.a);
    f.outline->expandItem(f.a2);
    EXPECT_EQ(f.shown(), (std::vector<std::string>{"A", "A1", "A2", "A2a", "B"}));
    // Levels count from 0 at the roots: A is 0, A2 is 1, and A2a in row 3 is 2.
    EXPECT_EQ(f.outline->levelForRow(3), 2);
    f.outline->collapseItem(f.a);
    EXPECT_EQ(f.shown(), (std::vector<std::string>{"A", "B"}));

    f.outline->grab();  // the layout after the colour pass
    Rect cell = f.outline->frameOfOutlineCellAtRow(0);
    // The spot is 5 across and 6 down from the cell's corner, inside the triangle whose corners
    // the next test lists. It is converted out of the outline's own coordinates before it goes
    // into the event.
    gfx::Point inTriangle = f.outline->convertPointToView({cell.x() + 5, cell.y() + 6}, nullptr);
    f.outline->mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, inTriangle));
    // One click on A brings back five rows. Had the collapse of A also forgotten A2, there would
    // be four, without A2a.
    EXPECT_TRUE(f.outline->isItemExpanded(f.a));
    EXPECT_EQ(f.shown().size(), 5u);  // A2 stayed expanded
}

TEST(KXNSOutlineView, TrianglesPointDownOrRightInTheThemeColour) {
    struct Case {
        bool expanded;
        std::vector<gfx::Point> corners;
    };
    // With y growing downwards, the expanded triangle has its flat side at y 2.006 and its tip at
    // (6, 9.993). The collapsed one has the flat side at x 2.006 and its tip at (9.994, 6).
    for (const Case& c : {Case{true, {{6.0, 9.993}, {1.389, 2.006}, {10.611, 2.006}}},
                          Case{false, {{2.006, 1.389}, {2.006, 10.611}, {9.994, 6.0}}}}) {
        gfx::Path p = KXNSOutlineView::disclosureTrianglePath({0, 0}, c.expanded);
        // Three corners are compared; the fourth element of the path is counted but not looked at.
        ASSERT_EQ(p.elements().size(), 4u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(p.elements()[i].points[0].x, c.corners[i].x, 1e-9) << c.expanded << i;
            EXPECT_NEAR(p.elements()[i].points[0].y, c.corners[i].y, 1e-9) << c.expanded << i;
        }
    }

    Fixture f;
    EXPECT_FALSE(f.outline->defaultTextColor());
    const ui::Color fill{0.9, 0.9, 0.9, 1};
    f.pane->table = TableAttribs{fill, std::nullopt, std::nullopt, TextAttribs{std::nullopt, ui::Color::blackColor()}};
    // The first grab lets the outline take up the theme just set; the second is the picture drawn
    // with it.
    f.outline->grab();
    auto image = f.outline->grab();
    // Pure black in the theme comes out as a red of 1/255, so comparing with blackColor would
    // fail.
    const ui::Color nearBlack = ui::Color::deviceRGB(1.0 / 255, 0, 0, 1);
    EXPECT_EQ(f.outline->defaultTextColor(), nearBlack);
    // Row 0 is A, which has children, and row 1 is the leaf B. Both are sampled at the same offset
    // in their outline cells, so the triangle makes the difference.
    Rect a = f.outline->frameOfOutlineCellAtRow(0), b = f.outline->frameOfOutlineCellAtRow(1);
    EXPECT_TRUE(themetest::near(themetest::rgba(*image, int(a.x() + 4), int(a.y() + 6)), themetest::bytes(nearBlack)));
    // A leaf has no triangle.
    EXPECT_TRUE(themetest::near(themetest::rgba(*image, int(b.x() + 4), int(b.y() + 6)), themetest::bytes(fill)));

    auto [right, down] = f.outline->disclosureButtonImages();
    ASSERT_TRUE(right && down);
    EXPECT_EQ(right->size(), (gfx::Size{11, 11}));
}

TEST(KXNSOutlineView, SelectionAdditionsUseShownRowsOnly) {
    Fixture f;
    std::vector<Ref<Node>> many;
    for (int i = 0; i < 10; ++i) many.push_back(node("n" + std::to_string(i)));
    f.tree->roots = many;
    f.outline->setAllowsMultipleSelection(true);
    f.outline->reloadData();
    EXPECT_EQ(outlineviews::firstSelectedItem(*f.outline), nullptr);
    // The rows are given out of order on purpose: the selected items come back in row order, and
    // the first one is the lowest row, 2.
    f.outline->selectRowIndexes({5, 2, 9}, false);
    EXPECT_EQ(outlineviews::selectedItems(*f.outline), (std::vector<Ref<Object>>{many[2], many[5], many[9]}));
    EXPECT_EQ(outlineviews::firstSelectedItem(*f.outline), many[2]);

    for (long index : {-1L, kNotFound, 10L}) {
        // Row 3 is selected first so that there is something to clear. An index outside the ten
        // rows, including 10 just past the end, empties the selection instead of leaving it alone.
        outlineviews::selectRowIndex(*f.outline, 3);
        outlineviews::selectRowIndex(*f.outline, index);
        EXPECT_TRUE(f.outline->selectedRowIndexes().empty()) << index;
    }

    f.tree->roots = {f.a, f.b};
    f.outline->reloadData();
    // B is in row 1 because A is collapsed. That selection is also what the next call has to
    // clear.
    outlineviews::selectItem(*f.outline, f.b, true);
    EXPECT_EQ(f.outline->selectedRow(), 1);
    outlineviews::selectItem(*f.outline, f.a2);  // inside a collapsed parent: no row
    EXPECT_TRUE(f.outline->selectedRowIndexes().empty());
}

TEST(KXNSOutlineView, EditsRenameItemsAndReturnDoesNotMoveOn) {
    Fixture f;
    // The fixture doesn't make its column editable, so this comes before the edit starts.
    f.outline->tableColumns()[0]->setEditable(true);
    f.outline->expandItem(f.a);
    // With A expanded the rows are A, A1, A2, B, which puts A2 in row 2.
    f.outline->editColumn(0, 2, true);  // A2
    ASSERT_TRUE(f.outline->currentEditor());
    EXPECT_EQ(f.outline->currentEditor()->stringValue(), "A2");
    f.outline->currentEditor()->setStringValue("Second");
    // The key goes to the window, which passes it to the editor as a real key press would.
    // Afterwards the name is stored, no other row is in edit and the outline has the keyboard
    // again.
    f.window->sendEvent(ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::Return, "\r"));
    EXPECT_EQ(f.a2->name, "Second");
    EXPECT_EQ(f.outline->editedRow(), kNotFound);
    EXPECT_EQ(f.window->firstResponder(), f.outline.get());
}
