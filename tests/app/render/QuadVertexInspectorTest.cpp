// The vertex inspector: what its fields and title show for the inspected vertices, typed
// coordinates, and the navigation table that binds, enables, clears, learns and shows the X or
// Y receivers of every inspected vertex.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/control/ground/ReceiverInspectorHook.h"
#include "app/render/quads/CompositeeQuad.h"
#include "app/render/quads/CompositeeQuadVertexInspector.h"
#include "tests/support/ScopedInspectorHook.h"

namespace {
// Stands in for the decimal receiver inspector: which receivers it shows.
class ShownReceivers : public Object, public ReceiverInspectorHook {
public:
    void setNeedsRefresh(bool) override {}
    // Empties the list before adding, so this entry always leaves one object shown, while
    // inspectThisObjectToo() adds to those already there.
    void inspectThisObject(const Ref<Object>& o) override {
        uninspectAll();
        inspectThisObjectToo(o);
    }
    void inspectThisObjectToo(const Ref<Object>& o) override {
        flag(o.get(), true);
        shown.push_back(o.get());
    }
    void uninspectThisObject(const Object* o) override {
        flag(o, false);
        // std::erase drops every entry equal to the pointer, so an object shown twice goes in one
        // call and an absent one changes nothing.
        std::erase(shown, o);
    }
    void uninspectAll() override {
        // The flags drop before the list is cleared, because the list is the record of which
        // receivers had theirs raised.
        for (const Object* o : shown) flag(o, false);
        shown.clear();
    }
    static void flag(const Object* o, bool on) {
        // The const cast is needed because setInspected() changes the receiver. For an object of
        // another type dynamic_cast gives null, so it is listed without a flag.
        if (auto* r = dynamic_cast<KXNodeReceiver*>(const_cast<Object*>(o))) r->setInspected(on);
    }
    Ref<Object> firstInspectedObject() const override { return nullptr; }
    // In order of inspection, which the tests compare too. The pointers own nothing, so a listed
    // object has to stay alive until it is uninspected.
    std::vector<const Object*> shown;
};

// The inspector and its controller are shared between tests, so the inspected set is emptied on
// the way in and on the way out. Declaration order matters: nav is read from inspector, and the
// hook takes receivers. The hook is still in place while the destructor body runs.
struct Fixture {
    Ref<CompositeeQuad> quad = CompositeeQuad::create();
    Ref<CompositeeQuadVertexInspector> inspector = CompositeeQuadVertex::sharedInspector();
    Ref<CompQuadVertInspNavController> nav = inspector->navController();
    std::shared_ptr<ShownReceivers> receivers = std::make_shared<ShownReceivers>();
    const ScopedInspectorHook<ReceiverInspectorSlot> showReceivers{FloatNodeReceiver::inspectorInstance(), receivers};
    Fixture() {
        CompositeeQuadVertex::uninspectAll();
        // Row -1 means no selection. A row left by an earlier test would otherwise still be chosen
        // when the next inspect() rebuilds the table.
        nav->tableViewSelectionDidChange(-1);
        // The corners span x 10 to 110 and y 20 to 70, with y growing upwards: top left is (10,
        // 70) and bottom right is (110, 20).
        quad->setRect(gfx::Rect(10, 20, 100, 50));
    }
    ~Fixture() {
        CompositeeQuadVertex::uninspectAll();
        quad->prepareToBeDeleted();
    }
    void inspect(std::initializer_list<Ref<CompositeeQuadVertex>> vs) {
        CompositeeQuadVertex::uninspectAll();
        for (const auto& v : vs) CompositeeQuadVertex::inspectThisObjectToo(v);
        // Raised before refresh(), so the same pass can rebuild the table; the tests read fields
        // and rows straight after this call.
        inspector->setTablesNeedRefresh(true);
        inspector->refresh();
    }
};
}  // namespace

TEST(QuadVertexInspectorTest, FieldsShowSharedCoordinatesAndTheTitleNamesTheVertex) {
    Fixture f;
    // Without this move the three x values would be 10, 10 and 110, and the x field would have no
    // shared value to show.
    f.quad->botRight()->setPointX(10);
    f.inspect({f.quad->topLeft(), f.quad->botLeft(), f.quad->botRight()});  // x 10 each, y 70 and 20
    EXPECT_EQ(f.inspector->xFieldText(), "10.0");
    EXPECT_EQ(f.inspector->yFieldText(), "???");
    EXPECT_EQ(f.inspector->title(), "Multiple vertices!");
    f.inspect({f.quad->topLeft()});
    EXPECT_EQ(f.inspector->title(), "(Top Left)");
    EXPECT_EQ(f.inspector->yFieldText(), "70.0");
}

TEST(QuadVertexInspectorTest, TypedCoordinatesMoveEveryInspectedVertexOrNothing) {
    Fixture f;
    f.inspect({f.quad->topLeft(), f.quad->topRight()});
    // Field 0 is x and field 1 is y. The corners start at (10, 70) and (110, 70), so 12.5 brings
    // both to one point.
    EXPECT_TRUE(f.inspector->textFieldUsed(0, "12.5"));
    EXPECT_EQ(f.quad->topLeft()->point(), (gfx::Point{12.5, 70}));
    EXPECT_EQ(f.quad->topRight()->point(), (gfx::Point{12.5, 70}));
    // Several of these get past a plain number parser: "nan" and "inf" parse, "12.5x" has a valid
    // prefix, and 1e300 is a finite double refused all the same.
    for (const char* bad : {"abc", "", "nan", "inf", "-inf", "1e300", "12.5x"}) {
        EXPECT_FALSE(f.inspector->textFieldUsed(1, bad)) << bad;
        EXPECT_EQ(f.quad->topLeft()->point(), (gfx::Point{12.5, 70})) << bad;
    }
}

TEST(QuadVertexInspectorTest, TableRowsBindEnableAndClearTheRowsReceivers) {
    Fixture f;
    const auto tl = f.quad->topLeft(), tr = f.quad->topRight();
    tl->xRcvr()->setSrcString("/OSC/vinsp/a");
    tr->xRcvr()->setSrcString("/OSC/vinsp/b");
    tl->yRcvr()->setSrcString("/OSC/vinsp/y");
    // The top right Y receiver stays disabled, so row 1 holds one of each state and its enabled
    // cell reads -1, the mixed value.
    tl->yRcvr()->setEnabled(true);
    ASSERT_TRUE(tl->yRcvr()->enabled());
    f.inspect({tl, tr});
    using C = CompQuadVertInspNavController;
    EXPECT_EQ(f.nav->objectValue(C::kNameColumn, 1), Value("Y Position"));
    EXPECT_EQ(f.nav->objectValue(C::kPathColumn, 0), Value("<Multiple Receivers!>"));
    EXPECT_EQ(f.nav->objectValue(C::kEnabledColumn, 1), Value(int64_t(-1)));
    // One write to the path cell replaces both differing X addresses, so the row reads as a single
    // path again, and it enables both receivers.
    f.nav->setObjectValue(Value("/OSC/vinsp/x"), C::kPathColumn, 0);
    EXPECT_EQ(f.nav->objectValue(C::kPathColumn, 0), Value("/OSC/vinsp/x"));
    EXPECT_TRUE(tl->xRcvr()->enabled() && tr->xRcvr()->enabled());
    tr->yRcvr()->setSrcString("/OSC/vinsp/y");
    f.nav->setObjectValue(Value(int64_t(1)), C::kEnabledColumn, 1);
    EXPECT_EQ(f.nav->objectValue(C::kEnabledColumn, 1), Value(int64_t(1)));

    // "Clear Receiver" on row 1: disabled, unbound, no row selected, no receiver shown.
    f.nav->tableViewSelectionDidChange(1);
    EXPECT_EQ(f.receivers->shown, (std::vector<const Object*>{tl->yRcvr().get(), tr->yRcvr().get()}));
    // An empty choice acts on the selected row, so the selection of row 1 has to come first.
    f.nav->oscNodeChosen(std::nullopt);
    EXPECT_FALSE(tl->yRcvr()->enabled() || tr->yRcvr()->enabled());
    EXPECT_EQ(tr->yRcvr()->srcString(), kNoSrcChosen);
    EXPECT_EQ(f.nav->selectedRow(), -1);
    EXPECT_TRUE(f.receivers->shown.empty());
}

TEST(QuadVertexInspectorTest, ARebuildShowsTheXReceiversAndDetectLearnsTheSelectedRow) {
    Fixture f;
    const auto tl = f.quad->topLeft(), br = f.quad->botRight();
    f.inspect({tl, br});  // no row chosen yet: row 0
    EXPECT_EQ(f.nav->selectedRow(), 0);
    EXPECT_EQ(f.receivers->shown, (std::vector<const Object*>{tl->xRcvr().get(), br->xRcvr().get()}));

    int dmxStarts = 0;
    // The starter is static and this lambda refers to a local, so it has to be reset before the
    // test returns. The checks in between are EXPECTs, which never return early.
    KXNodeReceiver::dmxDetectStarter.install([&] { ++dmxStarts; });
    f.nav->tableViewSelectionDidChange(1);
    f.nav->setDetectKind(3);
    f.nav->detectButtonUsed();
    // One press starts one detection for each inspected vertex: two vertices, two starts.
    EXPECT_EQ(dmxStarts, 2);
    EXPECT_TRUE(tl->yRcvr()->detectFlag() && br->yRcvr()->detectFlag());
    EXPECT_FALSE(tl->xRcvr()->detectFlag());
    KXNodeReceiver::dmxDetectStarter.reset();
    for (const auto& v : {tl, br}) v->yRcvr()->stopAllDetects();
}

TEST(QuadVertexInspectorTest, RefreshAsksForThePaneWhenInspectingStartsAndTakesItDownWhenItEnds) {
    Fixture f;
    // Runs before the hook is installed, so a change of state left over from an earlier test is
    // not recorded.
    f.inspector->refresh();  // settles on nothing inspected
    std::vector<bool> asked;
    CompositeeQuadVertexInspector::paneShower.install([&](bool shown) { asked.push_back(shown); });
    f.inspector->refresh();
    EXPECT_TRUE(asked.empty()) << "nothing inspected before or now";
    f.inspect({f.quad->topLeft()});
    // inspect() empties the set and fills it again before it refreshes, so the refresh compares
    // one non-empty selection with another and asks for nothing.
    f.inspect({f.quad->topLeft(), f.quad->botRight()});  // a different selection, still inspecting
    f.inspector->refresh();
    EXPECT_EQ(asked, std::vector<bool>{true});
    CompositeeQuadVertex::uninspectAll();
    f.inspector->refresh();
    // The second refresh finds the same empty state as the first, so a single false is recorded.
    f.inspector->refresh();
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    CompositeeQuadVertexInspector::paneShower.reset();
}
