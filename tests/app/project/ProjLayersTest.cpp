// The layer list: the outline of the canvas's tree, creating, renaming, grouping, deleting,
// copying, pasting and duplicating layers, drags of rows (rows the list does not show are
// refused), the master fader, the reload of the outline on the main thread (coalesced), and
// the restore of a layer-list snapshot by name.

#include <gtest/gtest.h>
#include <map>

#include <functional>
#include <thread>

#include "app/foundation/containers/KXPasteboard.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/project/ProjLayers.h"
#include "app/render/panels/LayerPanels.h"
#include "app/render/taps/KXTapSend.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"
#include "tests/app/render/RenderTestSupport.h"

namespace {
using namespace rendertest;

// Fixture for a layer list on the canvas `c` that the base class supplies. Tests change the tree
// through the list or through the canvas and compare strings: `tree()` reads the canvas directly
// and is current at once, while `rows()` reads the outline and lags behind until the list reloads.
class ProjLayersTest : public CanvasTest {
protected:
    void SetUp() override {
        // The base goes first here and last in TearDown, so the list is made and retired while the
        // canvas fixture is up.
        CanvasTest::SetUp();
        list = ProjLayers::make();
        list->reloadOutline();
    }
    void TearDown() override {
        // The predicate stays false, so the main queue runs for the full 0.02 s. Reloads that a
        // test left queued get their turn before the list is told it will be deleted.
        dispatch::runMainQueueUntil([] { return false; }, 0.02);
        list->prepareToBeDeleted();
        // The pasteboard is addressed by key and name, apart from any list object. Storing a null
        // value keeps layers copied by one test from reaching the next.
        KXPasteboard::storeObject(Value(), ProjLayers::kPasteboardKey, ProjLayers::kPasteboardName);
        CanvasTest::TearDown();
    }
    Ref<Layer> plain(const std::string& name) { return colorLayer(name, {8, 6}, {255, 255, 255, 255}); }
    // "A,G(B,C)": the canvas's tree.
    static std::string tree(const Ref<MutLockArray<Layer>>& array) {
        std::string out;
        for (const Ref<Layer>& layer : array->lockCreateArrayCopy()) {
            if (!out.empty()) out += ",";
            out += layer->layerNameString();
            // A group prints its parentheses even when it is empty, so "G()" is a group without
            // children and "G" is a plain layer.
            if (layer->groupFlag()) out += "(" + tree(layer->layerArray()) + ")";
        }
        return out;
    }
    std::string tree() { return tree(c->layerArray()); }
    // The outline's rows, indented by level.
    std::vector<std::string> rows() {
        // Collects just the rows the outline shows now: children of a collapsed group are absent.
        // Each level adds two spaces, so the canvas at level 0 has none and its direct layers have
        // two.
        std::vector<std::string> out;
        const Ref<KXNSOutlineView>& outline = list->outlineView();
        for (long row = 0; row < outline->numberOfRows(); ++row)
            out.push_back(
                std::string(size_t(2 * outline->levelForRow(row)), ' ') +
                list->objectValueForTableColumnByItem(outline.get(), nullptr, outline->itemAtRow(row)).toString());
        return out;
    }
    // Selects exactly these layers, replacing the selection before. The order matters: reload so
    // that new layers are known, expand the ancestors of every layer so that each has a row, and
    // then look up the row numbers. A number taken before the last expansion could be stale, since
    // an expanded group pushes the rows below it down.
    void select(const std::vector<Ref<Layer>>& layers) {
        list->reloadOutline();
        for (const Ref<Layer>& layer : layers)
            for (Ref<Layer> at = layer->parentLayer(); at; at = at->parentLayer()) list->outlineView()->expandItem(at);
        std::set<long> indexes;
        for (const Ref<Layer>& layer : layers) indexes.insert(list->outlineView()->rowForItem(layer));
        list->outlineView()->selectRowIndexes(indexes, false);
    }
    // The smallest entry a restore is given here: a name and a group flag. "lyrs" is left out when
    // there are no children, so an empty group or an empty canvas has no such key at all.
    static Value entry(const std::string& name, Value::Array lyrs = {}, bool group = false) {
        Value e = Value::dictionary({{"name", name}, {"grp", group ? 1 : 0}});
        if (!lyrs.empty()) e.set("lyrs", Value(lyrs));
        return e;
    }
    static Value groupEntry(const std::string& name, Value::Array lyrs) { return entry(name, std::move(lyrs), true); }
    // A root entry with the canvas's own name, flagged as a group. "RestLayers" asks the restore
    // to rebuild the tree; without it the layers stay as they are.
    static Value snapshot(Value::Array lyrs) {
        Value s = groupEntry(ProjLayers::kCanvasItemName, std::move(lyrs));
        s.set("RestLayers", 1);
        return s;
    }
    Ref<ProjLayers> list;
};

TEST_F(ProjLayersTest, OutlineShowsTheCanvasAndNewLayersGoAtTheEnd) {
    EXPECT_EQ(rows(), (std::vector<std::string>{"Canvas/Main Output"}));
    EXPECT_DOUBLE_EQ(list->masterFader()->doubleValue(), 1.0);
    // The canvas row counts as expandable even while it has no layers.
    EXPECT_TRUE(list->isItemExpandable(list->outlineView().get(), list->canvasItem()));

    list->createLayer(nullptr);
    list->createLayer(nullptr);
    Ref<Layer> g = group("G", {8, 6});
    // Index 2 puts G behind the two layers made so far. The next created layer must then land
    // behind G at the top level, not inside it, and takes the number 3 because 1 and 2 are in use.
    c->insertLayers({g}, 2, nullptr);
    c->insertLayers({plain("Inner")}, 0, g);
    list->createLayer(nullptr);
    EXPECT_EQ(tree(), "Layer 1,Layer 2,G(Inner),Layer 3");
    list->reloadOutline();
    // G is collapsed, so Inner has no row yet. Selecting Inner opens G and gives it row 4, after
    // the canvas (0), Layer 1 (1), Layer 2 (2) and G (3); Layer 3 moves down to row 5.
    EXPECT_EQ(rows(), (std::vector<std::string>{"Canvas/Main Output", "  Layer 1", "  Layer 2", "  G", "  Layer 3"}));
    list->selectItemInList(c->findLayerNamed("Inner"));
    EXPECT_EQ(rows()[4], "    Inner") << "the collapsed group was expanded";
    EXPECT_EQ(list->outlineView()->selectedRowIndexes(), (std::set<long>{4}));
    // Null stands for the canvas, which is row 0.
    list->selectItemInList(nullptr);
    EXPECT_EQ(list->outlineView()->selectedRowIndexes(), (std::set<long>{0}));
}

TEST_F(ProjLayersTest, RenameRefusesReservedTakenAndPathNames) {
    Ref<Layer> a = plain("A");
    c->insertLayers({a, plain("B")}, 0, nullptr);
    list->reloadOutline();
    // A refused name leaves the layer called "A", so the cases do not affect one another. The
    // accepted name comes last because it changes the layer the other cases start from. "B" is
    // refused because its neighbour has it, and the empty string is refused too.
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {{"OSC", false},         {"Dedicated DMX", false},      {"a/b", false}, {"B", false}, {"", false},
                 {"Main Output", false}, {"Canvas/Main Output", false}, {"Fresh", true}};
    for (const auto& test : cases) {
        // The rename goes in through the outline's set-value call, the way an edited cell delivers
        // its text, so these checks cover that path and not just `renameItem`.
        list->setObjectValueForTableColumnByItem(list->outlineView().get(), Value(test.name), nullptr, a);
        EXPECT_EQ(a->layerNameString(), test.accepted ? test.name : "A") << test.name;
    }
    EXPECT_FALSE(list->renameItem(list->canvasItem(), "Other"));
}

TEST_F(ProjLayersTest, GroupAndDeleteActOnTheSelection) {
    // The layer named "C" is held in `cc` because `c` is the canvas.
    Ref<Layer> a = plain("A"), b = plain("B"), cc = plain("C"), d = plain("D"), g1 = group("G1", {8, 6});
    c->insertLayers({a, g1, d}, 0, nullptr);
    c->insertLayers({b, cc}, 0, g1);
    // The group takes the place of the shallowest selected layer and holds all, in depth order.
    select({cc, d});
    list->groupSelectedLayers(nullptr);
    EXPECT_EQ(tree(), "A,G1(B),Group 1(D,C)");
    EXPECT_EQ(list->outlineView()->numberOfSelectedRows(), 0);

    select({c->findLayerNamed("Group 1")});
    list->deleteSelectedLayer(nullptr);
    EXPECT_EQ(tree(), "A,G1(B),D,C") << "a deleted group's children move up";
    // With the canvas row as the whole selection, both delete and group must leave the tree alone.
    list->outlineView()->selectRowIndexes({0}, false);  // the canvas row alone
    list->deleteSelectedLayer(nullptr);
    list->groupSelectedLayers(nullptr);
    EXPECT_EQ(tree(), "A,G1(B),D,C");
}

TEST_F(ProjLayersTest, CopyPasteAndDuplicateMakeFreshlyNamedLayers) {
    Ref<Layer> g = group("G", {8, 6}), b = plain("B");
    c->insertLayers({g}, 0, nullptr);
    c->insertLayers({b}, 0, g);
    int copies = 0, pastes = 0;
    // The callbacks capture the local counters by reference, while the list lives on until
    // TearDown. They are cleared at the end of the test so that none can run after the counters
    // are gone.
    list->setCopyPasteFlashes([&] { ++copies; }, [&] { ++pastes; });
    // B is selected together with the group that holds it. It already travels inside G's entry, so
    // the copied array has one element.
    select({g, b});
    list->copyLayerUsed(nullptr);
    EXPECT_EQ(copies, 1);
    std::optional<Value> copied = keyedarchive::unarchiveStored(
        KXPasteboard::objectForKey(ProjLayers::kPasteboardKey, ProjLayers::kPasteboardName));
    ASSERT_TRUE(copied && copied->isArray());
    ASSERT_EQ(copied->size(), 1u) << "the child inside the copied group is not copied again";
    EXPECT_EQ(copied->at(0)["name"].toString(), "G");

    list->pasteIntoNewLayer(nullptr);
    // Both names in the copy are taken, so both are replaced: G becomes "Group 1" and B becomes
    // "Layer 1". Groups and plain layers are numbered separately.
    EXPECT_EQ(tree(), "G(B),Group 1(Layer 1)");
    EXPECT_EQ(pastes, 1);
    select({b});
    list->duplicateSelectedLayer(nullptr);
    // The duplicate of B goes to the end of the top level, not next to B inside G, and gets the
    // next free layer number.
    EXPECT_EQ(tree(), "G(B),Group 1(Layer 1),Layer 2");

    // Pasteboard contents that are no archive of layers: a log line, nothing changes.
    for (const Value& stored : {Value("text"), Value(Value::Data{'x', 'y'})}) {
        KXPasteboard::storeObject(stored, ProjLayers::kPasteboardKey, ProjLayers::kPasteboardName);
        logging::Capture log;
        list->pasteIntoNewLayer(nullptr);
        EXPECT_TRUE(log.contains("the pasteboard holds no layers"));
        EXPECT_EQ(tree(), "G(B),Group 1(Layer 1),Layer 2");
    }
    EXPECT_EQ(pastes, 1) << "a paste of nothing flashes nothing";
    list->setCopyPasteFlashes({}, {});
}

// A pasted group named like a plain layer of the canvas gets a free name, so the entries found
// by name never pull that layer into the pasted tree.
TEST_F(ProjLayersTest, PastedGroupNamedLikeAPlainLayerGetsAFreeName) {
    c->insertLayers({plain("P")}, 0, nullptr);
    // "Top" and "Q" are free and stay. The inner group "P" collides with the plain layer and
    // becomes "Group 1".
    list->_pushSnapToNewLayer(groupEntry("Top", {groupEntry("P", {entry("Q")})}));
    EXPECT_EQ(tree(), "P,Top(Group 1(Q))");
    list->_pushSnapToNewLayer(groupEntry("P", {entry("R")}));
    EXPECT_EQ(tree(), "P,Top(Group 1(Q)),Group 2(R)");
    // A plain entry is renamed on a clash as well, but from the layer numbers: the result is
    // "Layer 1", not "Group 3".
    list->_pushSnapToNewLayer(entry("P"));
    EXPECT_EQ(tree(), "P,Top(Group 1(Q)),Group 2(R),Layer 1");
    // The first P must still be the plain layer it was, neither turned into a group nor given the
    // children of a pasted one.
    EXPECT_FALSE(c->findLayerNamed("P")->groupFlag());
}

TEST_F(ProjLayersTest, DragsMoveTheDraggedRowsAndRefuseRowsTheListDoesNotShow) {
    Ref<Layer> a = plain("A"), b = plain("B"), g = group("G", {8, 6}), cc = plain("C");
    c->insertLayers({a, b, g}, 0, nullptr);
    c->insertLayers({cc}, 0, g);
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
    // Runs one drag in the order a drag session uses: write, validate, accept. The outline is
    // reloaded and G opened first because a drag is stored as row numbers, and C has a row just
    // while G is open. An index of -1 means a drop onto the item itself, not between its children.
    auto drag = [&](const std::vector<Ref<Object>>& items, Ref<Object> onto, long index) {
        list->reloadOutline();
        list->outlineView()->expandItem(g);
        EXPECT_TRUE(list->writeItems(items, *pb));
        list->validateDrop(onto, index);
        return list->acceptDrop(*pb, onto, index);
    };
    // Onto a plain layer: just above it, in its parent.
    EXPECT_TRUE(drag({b}, a, -1));
    EXPECT_EQ(tree(), "B,A,G(C)");
    EXPECT_FALSE(pb->hasType(ProjLayers::kDragType)) << "the drag pasteboard is cleared";
    // Dropped onto a group, the layer goes inside it, ahead of the children already there.
    EXPECT_TRUE(drag({a}, g, -1));
    EXPECT_EQ(tree(), "B,G(A,C)");
    // The index 3 has no effect when there is no item: C still becomes the first layer.
    EXPECT_TRUE(drag({cc}, nullptr, 3));
    EXPECT_EQ(tree(), "C,B,G(A)") << "no item: the top of the canvas";

    auto archive = [](Value v) { return *keyedarchive::archive(v); };
    // A keyed archive built by hand. Such an archive keeps its objects in a flat table and links
    // them by index: the root points to entry 1, whose class is entry 2, NSIndexSet. It is well
    // formed, so what gets it refused is the class of its root object and not broken bytes.
    Value::Data indexSet = *plist::serialize(
        Value::dictionary(
            {{"$archiver", "NSKeyedArchiver"},
             {"$version", 100000},
             {"$top", Value::dictionary({{"root", Value::dictionary({{"CF$UID", 1}})}})},
             {"$objects",
              Value::array({"$null",
                            Value::dictionary({{"$class", Value::dictionary({{"CF$UID", 2}})}, {"NSRangeCount", 1}}),
                            Value::dictionary({{"$classname", "NSIndexSet"},
                                               {"$classes", Value::array({"NSIndexSet", "NSObject"})}})})}}),
        plist::Format::Binary);
    // Stored drags that must move nothing, each with the log text expected for it. In the second,
    // row 1 exists and 9999 does not, and the whole drag is refused instead of being carried out
    // in part. In the fourth, the text "1" is refused although the number 1 would name a shown
    // row. The last three are not arrays of rows at all.
    const struct {
        Value::Data data;
        const char* logged;
    } refused[] = {
        {archive(Value::array({9999})), "refused a drag of row 9999"},
        {archive(Value::array({1, 9999})), "refused a drag of row 9999"},
        {archive(Value::array({-1})), "refused a drag of row -1"},
        {archive(Value::array({"1"})), "refused a drag of row 1"},
        {archive(Value("rows")), "the drag holds no rows"},
        {Value::Data{'n', 'o'}, "the drag holds no rows"},
        {indexSet, "holds an object of class NSIndexSet"},
    };
    for (const auto& test : refused) {
        list->reloadOutline();
        // The type is declared anew for every case, since a pasteboard takes data for a type after
        // that type has been declared.
        pb->declareTypes({ProjLayers::kDragType});
        pb->setData(test.data, ProjLayers::kDragType);
        logging::Capture log;
        EXPECT_FALSE(list->acceptDrop(*pb, list->canvasItem(), 0)) << test.logged;
        EXPECT_TRUE(log.contains(test.logged)) << test.logged;
        EXPECT_EQ(tree(), "C,B,G(A)");
    }
    // A pasteboard without the layer drag type is turned down as well.
    pb->declareTypes({"other"});
    EXPECT_FALSE(list->acceptDrop(*pb, list->canvasItem(), 0));

    // Drops on the outline: the middle of a row goes onto the item, its top or bottom quarter
    // between rows.
    const Ref<KXNSOutlineView>& outline = list->outlineView();
    // Drops a layer on the named row at a fraction of the row's height, with 0 at the top. The
    // row's rectangle is read after the reload and the expansion, because both can move rows. A
    // null target view converts the point to window coordinates, which is what the dragging info
    // carries.
    auto dropAt = [&](const Ref<Layer>& dragged, const std::string& onto, double within) {
        list->reloadOutline();
        outline->expandItem(g);
        list->writeItems({dragged}, *pb);
        const gfx::Rect r = outline->rectOfRow(outline->rowForItem(c->findLayerNamed(onto)));
        ui::DraggingInfo info;
        info.pasteboard = pb;
        info.locationInWindow = outline->convertPointToView({r.midX(), r.origin.y + within * r.size.height}, nullptr);
        return outline->performDragOperation(info);
    };
    // Starting from "C,B,G(A)", the middle of G's row puts B inside G as its first child.
    EXPECT_TRUE(dropAt(b, "G", 0.5));
    EXPECT_EQ(tree(), "C,G(B,A)");
    // 0.9 is in the bottom quarter of C's row, so A goes between C and the row after it and leaves
    // G for the top level.
    EXPECT_TRUE(dropAt(a, "C", 0.9));
    EXPECT_EQ(tree(), "C,A,G(B)");
    // 0.1 is in the top quarter, so B goes just above C. G has now lost its last child and stays
    // as an empty group.
    EXPECT_TRUE(dropAt(b, "C", 0.1));
    EXPECT_EQ(tree(), "B,C,A,G()");
}

TEST_F(ProjLayersTest, MasterFaderDrivesTheCanvasAndTravelsInTheSnapshot) {
    list->masterFaderControl()->noteMoved(0.25, true);
    EXPECT_DOUBLE_EQ(c->masterOpacity(), 0.25);
    // Taken while the fader is at 0.25 and the canvas has no layers. Both facts are used below:
    // the fader value must come back, and a tree restore from this snapshot would remove A.
    const Value snap = list->createSnapshot();
    EXPECT_EQ(snap["RestLayers"].toInt(), 1);
    EXPECT_EQ(snap["name"].toString(), "Canvas/Main Output");
    ASSERT_TRUE(snap["masterFader"].isDictionary());

    c->insertLayers({plain("A")}, 0, nullptr);
    // A new project empties the tree and puts the fader back to 1, so the 0.25 seen later can come
    // from the snapshot alone.
    list->newProject();
    EXPECT_DOUBLE_EQ(c->masterOpacity(), 1.0);
    EXPECT_EQ(tree(), "");
    // Without "RestLayers" only the fader comes back.
    c->insertLayers({plain("A")}, 0, nullptr);
    Value faderOnly = snap;
    faderOnly.remove("RestLayers");
    // The snapshot sets both ends: the canvas's opacity and the value its control shows. A
    // survives because the tree part was not asked for.
    list->loadSnapshot(faderOnly);
    EXPECT_DOUBLE_EQ(c->masterOpacity(), 0.25);
    EXPECT_DOUBLE_EQ(list->masterFaderControl()->value(), 0.25);
    EXPECT_EQ(tree(), "A");
}

TEST_F(ProjLayersTest, RestoreRebuildsTheTreeByNameReusingLiveLayers) {
    // The snapshot of the current tree: the same objects, in the stored order.
    Ref<Layer> a = plain("A"), b = plain("B"), g = group("G", {8, 6});
    c->insertLayers({a, g}, 0, nullptr);
    c->insertLayers({b}, 0, g);
    const Value same = list->createSnapshot();
    // B is taken out of G and put at the top level, so the restore has a real move to undo. The
    // pointer comparisons after it show that the layers were moved, not replaced by new ones of
    // the same names.
    c->insertLayers({b}, 0, nullptr);
    list->loadSnapshot(same);
    EXPECT_EQ(tree(), "A,G(B)");
    EXPECT_EQ(c->findLayerNamed("A"), a);
    EXPECT_EQ(c->findLayerNamed("B"), b);
    EXPECT_EQ(c->findLayerNamed("G"), g);

    // Each case starts from plain live layers and names the place where the first of them must end
    // up. With X, Y, Z and one entry "New", X is kept under the new name and the other two go. In
    // the five-name case, A moves two levels down into H. In the last, the second entry "B" finds
    // its name already used and is dropped, which gives "B,A".
    const struct {
        std::vector<std::string> live;
        Value snap;
        std::string expected;
        const char* reused;  // the first live layer's name after the restore
    } cases[] = {
        {{"Layer 1", "Layer 2"}, snapshot({entry("Layer 1"), entry("Layer 3")}), "Layer 1,Layer 3", "Layer 1"},
        {{"X", "Y", "Z"}, snapshot({entry("New")}), "New", "New"},
        {{"Layer 1"}, snapshot({groupEntry("Grp", {entry("Layer 1")})}), "Grp(Layer 1)", "Layer 1"},
        {{"A", "B"}, snapshot({}), "", ""},
        {{"A", "B", "C", "D"},
         snapshot({entry("C"), groupEntry("G", {entry("B"), groupEntry("H", {entry("A")})}), entry("D")}),
         "C,G(B,H(A)),D",
         "A"},
        {{"A", "B"}, snapshot({entry("B"), entry("A"), entry("B")}), "B,A", "A"},
    };
    for (const auto& test : cases) {
        // Starts each case from an empty tree; a layer left by the case before would count as live
        // and could be reused.
        c->deleteAllLayers();
        std::vector<Ref<Layer>> live;
        for (const std::string& name : test.live) live.push_back(plain(name));
        c->insertLayers(live, 0, nullptr);
        list->loadSnapshot(test.snap);
        EXPECT_EQ(tree(), test.expected) << test.snap.debugString();
        // An empty name marks the case in which no layer remains to compare.
        if (*test.reused) {
            EXPECT_EQ(c->findLayerNamed(test.reused), live.front()) << test.reused;
        }
    }
    // "Layer 2" was reused under the name the snapshot needs, not deleted and made anew.
    c->deleteAllLayers();
    Ref<Layer> second = plain("Layer 2");
    c->insertLayers({plain("Layer 1"), second}, 0, nullptr);
    list->loadSnapshot(snapshot({entry("Layer 1"), entry("Layer 3")}));
    EXPECT_EQ(c->findLayerNamed("Layer 3"), second);
}

// A restore that deletes, makes, renames and regroups layers announces the taps once, when the
// tree it builds is whole.
TEST_F(ProjLayersTest, ARestoreAnnouncesTheTapsOnceWhenTheTreeIsBuilt) {
    // The set-up makes the restore do every kind of work. The snapshot needs five plain layers
    // where three are live, so at least two must be made, and "Gone" and the "Old" names must
    // disappear while new ones are grouped.
    c->insertLayers({plain("Old 1"), plain("Old 2"), plain("Keep")}, 0, nullptr);
    c->insertLayers({group("Gone", {8, 6})}, 3, nullptr);
    // Announcements queued by the inserts above are delivered before the observer exists, so they
    // are not counted as the restore's.
    dispatch::drainMainQueue();
    std::vector<std::string> seen;
    // Each announcement records the tree as it stands at that moment. One sent too early would
    // show a half-built tree, and a second one would add another element; the comparison below
    // catches both.
    auto token = NotificationCenter::defaultCenter().addObserver(kKXTapSendArrayChangedNotification, nullptr,
                                                                 [&](const Notification&) { seen.push_back(tree()); });
    list->loadSnapshot(
        snapshot({entry("Keep"), groupEntry("New G", {entry("A"), entry("B")}), entry("C"), entry("D")}));
    EXPECT_EQ(tree(), "Keep,New G(A,B),C,D");
    EXPECT_EQ(seen, std::vector<std::string>{"Keep,New G(A,B),C,D"});
}

// Each stored layer's settings land on the layer of its name, at any depth, after the tree was
// rebuilt; entries no layer took are kept.
TEST_F(ProjLayersTest, RestorePushesEachEntrysSettingsToTheLayerOfItsName) {
    Ref<Layer> a = plain("A"), b = plain("B"), d = plain("D"), g = group("G", {8, 6}), h = group("H", {8, 6});
    c->insertLayers({a, g}, 0, nullptr);
    c->insertLayers({b, h}, 0, g);
    c->insertLayers({d}, 0, h);
    // Five different values over three levels, so settings that land on the wrong layer show up as
    // a wrong number.
    const std::pair<Ref<Layer>, double> opacities[] = {{a, 0.1}, {b, 0.2}, {d, 0.3}, {g, 0.4}, {h, 0.5}};
    for (const auto& [layer, opacity] : opacities) layer->compController()->setOpacity(opacity);
    Value snap = list->createSnapshot();
    snap["lyrs"].arrayPtr()->push_back(Value(7));  // no layer can be made of it
    // The live values are set to 1 and the tree is disturbed after the snapshot, so both the
    // opacities and the places must come from the stored entries.
    for (const auto& [layer, opacity] : opacities) layer->compController()->setOpacity(1);
    c->insertLayers({d, b}, 0, nullptr);
    list->loadSnapshot(snap);
    EXPECT_EQ(tree(), "A,G(B,H(D))");
    for (const auto& [layer, opacity] : opacities)
        EXPECT_DOUBLE_EQ(layer->compController()->compositee()->opacity(), opacity) << layer->layerNameString();
    // Three top-level entries: A, G and the number 7 that was added by hand. Layers inside G are
    // counted in G's own entry.
    EXPECT_EQ(list->createSnapshot()["lyrs"].size(), 3u) << "the unread entry is kept";
}

// The canvas posts its layers-changed notification on the thread that changed the tree; the
// list reloads once, later, on the main thread.
TEST_F(ProjLayersTest, LayersChangedReloadsOnceOnTheMainThread) {
    std::vector<Ref<Layer>> layers{plain("A"), plain("B"), plain("C"), plain("D")};
    c->insertLayers(layers, 0, nullptr);
    // Lets reloads queued by the insert finish first; otherwise one of them could be counted as
    // the worker's.
    dispatch::runMainQueueUntil([] { return false; }, 0.02);
    list->reloadOutline();
    const uint64_t before = list->reloadCount();
    // Three deletes on another thread post three change notifications. The main queue does not run
    // until after the join, so the count must still be unchanged then.
    std::thread worker([&] {
        for (size_t i = 0; i < 3; ++i) c->deleteLayer(layers[i]);
    });
    worker.join();
    EXPECT_EQ(list->reloadCount(), before) << "reloaded on the posting thread";
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return list->reloadCount() > before; }, 5));
    // The wait above ends at the first reload. This further run gives a second one time to show up
    // if the three posts had not been merged.
    dispatch::runMainQueueUntil([] { return false; }, 0.05);
    EXPECT_EQ(list->reloadCount(), before + 1) << "three posts, one reload";
    EXPECT_EQ(rows(), (std::vector<std::string>{"Canvas/Main Output", "  D"}));
}
}  // namespace

namespace {
// The windows a snapshot asks for: the stored ones of controllers marked to restore theirs,
// each once, groups walked into.
TEST(ProjLayersWindows, CollectsTheStoredWindowsMarkedToRestore) {
    // The x position serves as the window's identity: window(5) is recognised in a result by its
    // 5.
    auto window = [](double x) { return Value::dictionary({{"frm", Value::array({x, 0.0, 200.0, 100.0})}}); };
    auto controller = [&](bool restore, double x) {
        return Value::dictionary({{"RestWin", restore}, {"wind", window(x)}});
    };
    Value plainLayer = Value::dictionary({{"name", "A"},
                                          {"grp", 0},
                                          {"SRCCtrlr", controller(true, 1)},
                                          {"FXCtrlr", controller(false, 2)},
                                          {"CmpCtrlr", controller(true, 3)}});
    // B stores the same window as A's source controller, as tabs that share a window do. It must
    // be listed once.
    Value inner = Value::dictionary({{"name", "B"}, {"grp", 0}, {"SRCCtrlr", controller(true, 1)}});
    Value grp = Value::dictionary(
        {{"name", "G"}, {"grp", 1}, {"GrpCtrlr", controller(true, 4)}, {"lyrs", Value::array({inner})}});
    Value canvas = Value::dictionary({{"name", "Canvas/Main Output"},
                                      {"grp", 1},
                                      {"FXCtrlr", controller(true, 5)},
                                      {"lyrs", Value::array({plainLayer, grp, Value("junk")})}});
    Value windows;
    ProjLayers::_parseLayerSnapDict(canvas, windows);
    // The canvas's own window comes first (5), then those of its layers in order: A gives 1 and 3,
    // G gives 4. A's window 2 is not marked to restore, B's 1 is a repeat, and the string among
    // the layers is passed over.
    EXPECT_EQ(windows, Value::array({window(5), window(1), window(3), window(4)}));

    // A panel restored without its window keeps the window its live namesake shows now; the
    // stored window of one not marked never counts, nor a live layer's window of another key.
    Value live = Value::dictionary(
        {{"name", "Canvas/Main Output"},
         {"grp", 1},
         {"GrpCtrlr", Value::dictionary({{"wind", window(9)}})},
         {"lyrs",
          Value::array({Value::dictionary({{"name", "A"},
                                           {"FXCtrlr", Value::dictionary({{"wind", window(7)}})},
                                           {"SRCCtrlr", Value::dictionary({{"wind", window(8)}})}}),
                        Value::dictionary({{"name", "B"}, {"FXCtrlr", Value::dictionary({{"wind", window(6)}})}})})}});
    Value kept;
    ProjLayers::_parseLayerSnapDict(canvas, kept, live);
    // A's effects panel is not marked, so the 7 its live namesake shows is used in its place,
    // between 1 and 3. A's source panel is marked, so the stored 1 wins over the live 8. The live
    // 9 and 6 are left out because the stored canvas has no group controller and the stored B no
    // effects controller.
    EXPECT_EQ(kept, Value::array({window(5), window(1), window(7), window(3), window(4)}));
    Value none;
    // A null snapshot leaves the output null; it does not become an empty array.
    ProjLayers::_parseLayerSnapDict(Value(), none);
    EXPECT_TRUE(none.isNull());
}

TEST_F(ProjLayersTest, ANewProjectTakesTheCanvasTabsOutOfTheirWindow) {
    Ref<LayerPanels> canvas = LayerPanels::panelsForCanvas();
    ASSERT_TRUE(canvas && canvas->groupTab() && canvas->fxTab());
    Ref<DragTabWindow> tabs = canvas->openInWindow();
    ASSERT_TRUE(tabs);
    // Confirms that the tab really is in the window beforehand, so that the checks after the new
    // project prove it was taken out.
    ASSERT_EQ(canvas->groupTab()->dragTabWindow(), tabs);
    c->insertLayers({plain("A")}, 0, nullptr);
    list->newProject();
    EXPECT_EQ(tree(), "");
    for (const Ref<LayerWinUIController>& tab : canvas->tabs())
        EXPECT_FALSE(tab->dragTabWindow()) << tab->controllerTabTitle() << " stays in the window of the project before";
}

// The list's snapshot gives each entry with panels its tabs' places, at any depth, found by the
// layer of the entry's name; an entry of a layer without panels gets none.
TEST_F(ProjLayersTest, TheSnapshotPlacesTheTabsOfEachLayerWithPanels) {
    Ref<Layer> a = plain("A"), b = plain("B"), d = plain("D"), g = group("G", {8, 6}), h = group("H", {8, 6});
    c->insertLayers({a, g}, 0, nullptr);
    c->insertLayers({b, h}, 0, g);
    c->insertLayers({d}, 0, h);
    // Asking for a layer's panels creates them, so A, D and H have some while B and G do not. D
    // and H lie below G, so the snapshot has to go on down through an entry that has no panels
    // itself.
    for (const Ref<Layer>& layer : {a, d, h}) ASSERT_TRUE(LayerPanels::panelsForLayer(layer));
    const Value snap = list->createSnapshot();
    std::map<std::string, bool> placed;
    // Held in a `std::function` so that the lambda can call itself by name for the nested entries.
    std::function<void(const Value&)> walk = [&](const Value& entries) {
        for (const Value& e : entries.asArray()) {
            placed[e["name"].toString()] = e["SRCCtrlr"].has("RestContent") && e["CmpCtrlr"].has("RestContent");
            walk(e["lyrs"]);
        }
    };
    walk(snap["lyrs"]);
    EXPECT_EQ(placed, (std::map<std::string, bool>{{"A", true}, {"B", false}, {"D", true}, {"G", false}, {"H", true}}));
}

TEST_F(ProjLayersTest, TheSelectedLayerIsInspectedInItsPanels) {
    Ref<Layer> a = plain("A"), b = plain("B"), g = group("G", {8, 6});
    c->insertLayers({a, b, g}, 0, nullptr);
    list->reloadOutline();
    auto inspected = [](const Ref<InspectorObject>& inspector) { return inspector->firstInspectedObject(); };
    // Outside a window the outline inspects nothing.
    select({a});
    // This lookup finds panels without making them, so the check cannot create what it says is
    // absent.
    EXPECT_FALSE(LayerPanels::existingPanelsForLayer(a.get()));

    Ref<ui::Window> window = ui::Window::initWithContentRect(gfx::Rect(0, 0, 320, 400), ui::kTitledWindowMask);
    window->setContentView(list->view());
    // The list's view now sits in a window, so selecting B is enough to create its panels and hand
    // each tab to the shared inspector of its kind.
    select({b});
    Ref<LayerPanels> pb = LayerPanels::existingPanelsForLayer(b.get());
    ASSERT_TRUE(pb);
    EXPECT_EQ(inspected(LayerSrcControllerInspector::sharedInspector()), pb->srcTab());
    EXPECT_EQ(inspected(LayerFXControllerInspector::sharedInspector()), pb->fxTab());
    EXPECT_EQ(inspected(CompositeeControllerInspector::sharedInspector()), pb->compositeeTab());
    EXPECT_FALSE(inspected(LayerGroupControllerInspector::sharedInspector())) << "a plain layer has no group tab";

    // Another layer swaps them; its tab in a window of its own leaves that inspector empty.
    Ref<LayerPanels> pg = LayerPanels::panelsForLayer(g);
    ASSERT_TRUE(pg && pg->groupTab());
    Ref<DragTabWindow> tabs = DragTabWindow::create();
    // The effects tab is moved into its own window before G is selected, so that selection has
    // three tabs left to hand out.
    tabs->addController(pg->fxTab());
    select({g});
    EXPECT_EQ(inspected(LayerSrcControllerInspector::sharedInspector()), pg->srcTab());
    EXPECT_EQ(inspected(LayerGroupControllerInspector::sharedInspector()), pg->groupTab());
    EXPECT_FALSE(inspected(LayerFXControllerInspector::sharedInspector()));
    // The tab that was swapped out must know it is no longer inspected; checking the inspector
    // alone would not show that.
    EXPECT_FALSE(pb->srcTab()->inspected());

    // Two layers empty every tab inspector.
    select({a, b});
    for (const Ref<InspectorObject>& inspector :
         {LayerSrcControllerInspector::sharedInspector(), LayerGroupControllerInspector::sharedInspector(),
          LayerFXControllerInspector::sharedInspector(), CompositeeControllerInspector::sharedInspector()})
        EXPECT_FALSE(inspected(inspector));

    // The canvas row, and the inspect-canvas button, show the canvas's own group and effects
    // tabs; the source and composition inspectors empty.
    Ref<LayerPanels> canvasPanels = LayerPanels::panelsForCanvas();
    ASSERT_TRUE(canvasPanels && canvasPanels->groupTab() && canvasPanels->fxTab());
    EXPECT_FALSE(canvasPanels->srcTab());
    EXPECT_FALSE(canvasPanels->compositeeTab());
    // Both ways of choosing the canvas go through the same checks. Each round first selects B,
    // which fills the source, effects and composition inspectors with B's tabs, so a choice that
    // did nothing would fail.
    for (const std::function<void()>& chooseCanvas : std::vector<std::function<void()>>{
             [&] { list->selectItemInList(nullptr); }, [&] { list->inspectCanvasButtonUsed(nullptr); }}) {
        select({b});
        chooseCanvas();
        EXPECT_EQ(inspected(LayerGroupControllerInspector::sharedInspector()), canvasPanels->groupTab());
        EXPECT_EQ(inspected(LayerFXControllerInspector::sharedInspector()), canvasPanels->fxTab());
        EXPECT_FALSE(inspected(LayerSrcControllerInspector::sharedInspector()));
        EXPECT_FALSE(inspected(CompositeeControllerInspector::sharedInspector()));
    }
    EXPECT_EQ(canvasPanels->groupTab()->controllerTabTitle(), "Canvas/Main Output controls");
    EXPECT_EQ(canvasPanels->fxTab()->controllerTabTitle(), "Canvas/Main Output FX");
    EXPECT_EQ(LayerPanels::panelsForCanvas(), canvasPanels) << "made once";
    // The tab window and the list's window are made by this test, so it closes both. A blank view
    // replaces the list's view first, which takes that view out of the window before it closes and
    // before TearDown retires the list.
    tabs->removeAllControllersAndClose();
    window->setContentView(ui::View::initWithFrame(gfx::Rect(0, 0, 10, 10)));
    window->close();
}
}  // namespace
