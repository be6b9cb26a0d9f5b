// The curve inspector: node rows and their edits in place (types, typed coordinates, unreadable
// text), the expression field of an expression node, add and remove with even spacing, locked
// curves refusing every edit, the latent row, and a press on a node in the editor inspecting
// its curve.

#include <gtest/gtest.h>

#include <functional>

#include "app/uiviews/curves/KXWaveformGLView.h"
#include "app/uiviews/curves/KXWaveformInspector.h"
#include "platform/foundation/Log.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
// Drives the shared curve inspector through the calls its table and buttons would make, and
// compares the curve's nodes and the visible rows afterwards. Edits go straight to the nodes,
// while rows, lock mark and selection catch up when refresh is called, so the tests refresh before
// they look at those. Each test gets a fresh curve, but the inspector is one instance for the
// whole process and must be emptied at the end of each test.
class CurveInspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        curve = KXWaveform::make();
        curve->resetToDefaultForType(0);  // (0, 0), (0.5, 0.75), (1, 1)
        inspector->inspectThisObject(curve);
        // These controls are used directly by the tests, so a missing one stops the test here
        // instead of crashing later.
        ASSERT_TRUE(inspector->tableView && inspector->exprField);
        inspector->refresh();
    }
    void TearDown() override {
        inspector->uninspectAll();
        curve->prepareToBeDeleted();
    }
    ui::TableColumn* column(const char* id) { return inspector->tableView->tableColumnWithIdentifier(id).get(); }
    // Calls the table's data source method directly, with a null table; the column object alone
    // says which property is edited.
    void edit(const char* id, long row, const Value& v) { inspector->setObjectValue(nullptr, column(id), row, v); }
    // Copies the coordinates in node order, so a comparison also catches a wrong sort and the copy
    // stays as it was when the curve changes.
    std::vector<std::pair<double, double>> points() const {
        std::vector<std::pair<double, double>> out;
        for (auto& n : curve->nodes()) out.emplace_back(n->x(), n->y());
        return out;
    }
    const Ref<KXWaveformInspector>& inspector = KXWaveformInspector::instance();
    Ref<KXWaveform> curve;
};
using Points = std::vector<std::pair<double, double>>;
}  // namespace

TEST_F(CurveInspectorTest, RowsEditTheNodesInPlace) {
    EXPECT_EQ(inspector->numberOfRowsInTableView(nullptr), 3);
    EXPECT_TRUE(curve->inspected());
    EXPECT_DOUBLE_EQ(inspector->objectValueForTableColumn(nullptr, column("y"), 1).toDouble(), 0.75);
    struct Edit {
        const char* column;
        long row;
        Value typed;
        // The edits build on each other: each expected list is the state left by the edits before
        // it. In the last one the node of row 0 moves to x = 0.75, passes the node at 0.5 and so
        // becomes row 1.
        Points after;
    } edits[] = {
        {"y", 1, Value("0.25"), {{0, 0}, {0.5, 0.25}, {1, 1}}},
        {"y", 1, Value("abc"), {{0, 0}, {0.5, 0.25}, {1, 1}}},  // unreadable: kept
        {"x", 1, Value(""), {{0, 0}, {0.5, 0.25}, {1, 1}}},
        {"x", 0, Value(0.75), {{0.5, 0.25}, {0.75, 0}, {1, 1}}},  // past the next node: resorted
    };
    for (const auto& e : edits) {
        edit(e.column, e.row, e.typed);
        EXPECT_EQ(points(), e.after) << e.column << " " << e.typed.debugString();
    }
    // An expression node shows its expression; others show "-".
    edit("type", 2, Value(int64_t(8)));
    EXPECT_TRUE(inspector->exprField->isEnabled());
    EXPECT_EQ(inspector->exprField->stringValue(), KXWaveformNode::kDefaultExpression);
    inspector->tableView->selectRowIndex(2);
    // An incomplete expression is refused and the node keeps the one it had; the complete one
    // below replaces it.
    inspector->exprField->setStringValue("$X +");
    inspector->exprItemUsed(inspector->exprField.get());
    EXPECT_EQ(curve->nodes()[2]->exprString(), std::string(KXWaveformNode::kDefaultExpression));
    inspector->exprField->setStringValue("$Y * 0.5 + $TIME");
    inspector->exprItemUsed(inspector->exprField.get());
    EXPECT_EQ(curve->nodes()[2]->exprString(), std::string("$Y * 0.5 + $TIME"));
    inspector->tableView->selectRowIndex(0);
    EXPECT_FALSE(inspector->exprField->isEnabled());
    EXPECT_EQ(inspector->exprField->stringValue(), "-");
}

TEST_F(CurveInspectorTest, AddRemoveSpacingLocksAndTheLatentRow) {
    // With even spacing on, the added fourth node makes the x values 0, 1/3, 2/3 and 1, whatever
    // they were before.
    inspector->autospaceButton->setState(ui::ControlState::On);
    inspector->autoSpaceButtonUsed(nullptr);
    inspector->addNodeButtonUsed(nullptr);
    EXPECT_EQ(points().size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(points()[i].first, double(i) / 3, 1e-9) << i;
    // Without a selected row the remove button has no node to act on, so the count stays at 4.
    inspector->tableView->deselectAll();
    inspector->removeSelectedNodeButtonUsed(nullptr);
    EXPECT_EQ(points().size(), 4u);
    inspector->refresh();
    inspector->tableView->selectRowIndex(1);
    inspector->removeSelectedNodeButtonUsed(nullptr);
    EXPECT_EQ(points().size(), 3u);

    curve->setLocked(true);
    // Taken while the curve is locked, so both the typed value and the add button must leave
    // exactly these points.
    const Points before = points();
    edit("y", 0, Value(0.9));
    inspector->addNodeButtonUsed(nullptr);
    EXPECT_EQ(points(), before);
    inspector->refresh();
    EXPECT_FALSE(inspector->lockField->isHidden());
    curve->setLocked(false);

    // The latent index is a selection to make later: refresh selects row 2 and then sets the index
    // back to -1, so it is used once.
    inspector->setLatentNodeIndexSelection(2);
    inspector->setTablesNeedRefresh();
    inspector->refresh();
    EXPECT_EQ(inspector->tableView->selectedRow(), 2);
    EXPECT_EQ(inspector->latentNodeIndexSelection(), -1);
}

// Changes made outside the inspector (an editor, a recording, a curve without a delegate) reach
// the rows at the next refresh; a torn-down curve is let go.
TEST_F(CurveInspectorTest, ChangesMadeOutsideTheInspectorReachItsRows) {
    // Without a delegate on the curve, the inspector must learn of the changes in another way.
    ASSERT_FALSE(curve->delegate());
    struct Change {
        const char* what;
        std::function<void()> change;
        // Row counts add up over the list: 3 nodes at the start, 4 after the add, 3 after the
        // remove, and no change from locking.
        long rows;
        bool lockShown;
    } changes[] = {
        {"add", [&] { curve->addNodeAtPoint(0.25, 0.5); }, 4, false},
        {"remove", [&] { curve->removeNodeAtIndex(0); }, 3, false},
        {"lock", [&] { curve->setLocked(true); }, 3, true},
        {"unlock", [&] { curve->setLocked(false); }, 3, false},
    };
    for (const auto& c : changes) {
        // Clears what the previous change left pending, so the second refresh has just this one
        // change to notice.
        inspector->refresh();
        c.change();
        inspector->refresh();
        EXPECT_EQ(inspector->tableView->numberOfRows(), c.rows) << c.what;
        EXPECT_EQ(!inspector->lockField->isHidden(), c.lockShown) << c.what;
    }
    inspector->refresh();
    ASSERT_FALSE(inspector->needsRefresh());
    curve->nodes()[1]->setPoint(0.4, 0.1);  // a node dragged in an editor
    EXPECT_TRUE(inspector->needsRefresh());
    // Another curve's changes leave the inspector alone.
    inspector->refresh();
    // The same edit as above, on a curve that is not inspected, must not mark the inspector for a
    // refresh.
    auto other = KXWaveform::make();
    other->resetToDefaultForType(0);
    other->nodes()[1]->setPoint(0.4, 0.1);
    EXPECT_FALSE(inspector->needsRefresh());
    other->prepareToBeDeleted();
    // A curve torn down while shown (its track deleted) leaves the inspector empty.
    curve->prepareToBeDeleted();
    EXPECT_TRUE(inspector->needsRefresh());
    inspector->refresh();
    EXPECT_FALSE(inspector->inspectedCurve());
    EXPECT_FALSE(curve->inspected());
    EXPECT_EQ(inspector->tableView->numberOfRows(), 0);
}

TEST_F(CurveInspectorTest, APressNearACurveInspectsItAndANodePressSelectsItsRow) {
    inspector->uninspectAll();
    auto other = KXWaveform::make();
    other->resetToDefaultForType(0);
    auto view = KXWaveformGLView::initWithFrame(gfx::Rect(0, 0, 212, 112));
    view->setWaveforms({other});
    view->updateSprites();
    // Press and release at one point, with no drag between them, so the nodes stay where they are.
    auto press = [](const Ref<KXSprite>& s, gfx::Point at) {
        s->receivedEvent(kKXSpriteMouseDown, at, 0);
        s->receivedEvent(kKXSpriteMouseUp, at, 0);
    };
    // The background, 3 pixels above the curve's value at 0.5 (0.75): row 0.
    for (const Ref<KXSprite>& s : view->spriteManager()->spriteArray()->lockCreateArrayCopy())
        if (s->hasActionCallback() && s->rect() == view->plotRect()) {
            // The press misses the curve by 3 pixels and still counts as being on it. It hits no
            // particular node, so row 0 is selected.
            const gfx::Point on = view->pointForNode(0.5, 0.75);
            press(s, {on.x, on.y + 3});
        }
    EXPECT_EQ(inspector->inspectedCurve(), other);
    inspector->refresh();
    EXPECT_EQ(inspector->tableView->selectedRow(), 0);
    // The curve has become inspected since the last layout, and node sprites take presses only on
    // an inspected curve, so they are laid out again first.
    view->updateSprites();
    for (const Ref<KXSprite>& s : view->spriteManager()->spriteArray()->lockCreateArrayCopy())
        if (s->NRUserInfo() == other->nodes()[2]) press(s, {s->rect().midX(), s->rect().midY()});
    EXPECT_EQ(inspector->inspectedCurve(), other);
    inspector->refresh();
    EXPECT_EQ(inspector->tableView->selectedRow(), 2);
    view->prepareToBeDeleted();
    other->prepareToBeDeleted();
}
