// The layer tree: inserts and moves with index correction, refused inserts, deletion handing
// sub-layers up, finds, names (unique among layers and taps, fit for node addresses), the
// nodes a name makes, depths and pre-order indices, snapshots, and the process's end.

#include <algorithm>
#include <map>
#include <optional>

#include "RenderTestSupport.h"
#include "app/render/taps/SyphonController.h"
#include "platform/basics/FinalTeardown.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"

namespace {
using namespace rendertest;

// Adds short helpers to the canvas fixture, whose canvas the tests reach as c. The lists are
// compared by name, so a failure prints the order found.
class LayerTreeTest : public CanvasTest {
protected:
    // All plain layers look alike, because these tests are about place, name and state, not about
    // pixels.
    Ref<Layer> plain(const std::string& name) { return colorLayer(name, {8, 6}, {255, 255, 255, 255}); }
    std::vector<std::string> names(const Ref<MutLockArray<Layer>>& array) {
        std::vector<std::string> out;
        // Walks a copy made under the lock, so the array is not held while the layers are asked
        // for their names.
        for (auto& layer : array->lockCreateArrayCopy()) out.push_back(layer->layerNameString());
        return out;
    }
    std::vector<std::string> topNames() { return names(c->layerArray()); }
};

TEST_F(LayerTreeTest, InsertAndMoveCorrectTheIndexForTheMovedLayersOwnGap) {
    // An index names a gap in the list as it is before the move. Moving A to 2 in A, B, X means
    // the gap between B and X; once A is taken out that gap is at 1, and the result is B, A, X.
    // Without the correction A would land after X.
    Ref<Layer> a = plain("A"), b = plain("B"), x = plain("X");
    c->insertLayers({a, b, x}, 0, nullptr);
    struct Case {
        const char* moved;
        // Signed, since an index below 0 is allowed and means the front.
        long index;
        std::vector<std::string> expected;
    };
    // Each case starts from A, B, X.
    const Case cases[] = {
        {"A", 2, {"B", "A", "X"}},                               // lands between the other two
        {"B", 1, {"A", "B", "X"}},                               // onto its own index: stays
        {"X", 0, {"X", "A", "B"}},  {"A", 99, {"B", "X", "A"}},  // clamped to the end
        {"B", -5, {"B", "A", "X"}},                              // clamped to the front
    };
    for (const auto& test : cases) {
        // Inserting layers already in the tree moves them, so this puts the order back to A, B, X
        // whatever the case before did.
        c->insertLayers({a, b, x}, 0, nullptr);
        ASSERT_EQ(topNames(), (std::vector<std::string>{"A", "B", "X"}));
        c->insertLayers({c->findLayerNamed(test.moved)}, test.index, nullptr);
        EXPECT_EQ(topNames(), test.expected) << test.moved << " to " << test.index;
    }
    Ref<Layer> n1 = plain("N1"), n2 = plain("N2");
    c->insertLayers({a, b, x}, 0, nullptr);
    // New layers have no old place to correct for: they go in ahead of the present ones and keep
    // their order among themselves.
    c->insertLayers({n1, n2}, 0, nullptr);
    EXPECT_EQ(topNames(), (std::vector<std::string>{"N1", "N2", "A", "B", "X"}));
}

TEST_F(LayerTreeTest, RefusedInsertsChangeNothing) {
    Ref<Layer> outer = group("Outer", {8, 6}), inner = group("Inner", {8, 6}), leaf = plain("Leaf");
    c->insertLayers({outer}, 0, nullptr);
    c->insertLayers({inner}, 0, outer);
    int posts = 0;
    // Registered after the tree is set up, so the inserts above are not counted and any post comes
    // from an insert that should have been refused.
    auto token = NotificationCenter::defaultCenter().addObserver(kCanvasLayersChangedNotification, nullptr,
                                                                 [&](const Notification&) { ++posts; });
    logging::Capture log;
    // Would make Outer a sub-layer of its own sub-layer, a loop that no walk of the tree would get
    // out of.
    c->insertLayers({outer}, 0, inner);
    EXPECT_TRUE(
        log.contains("err, cancelling insert: attempted to insert into a sub-layer of one of the dragged layers"));
    // The shortest form of the same loop: a layer put into itself.
    c->insertLayers({outer}, 0, outer);
    c->insertLayers({inner}, 0, leaf);  // not a group
    // An empty list is no change either, so it must not post.
    c->insertLayers({}, 0, nullptr);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(inner->parentLayer(), outer);
    EXPECT_EQ(topNames(), (std::vector<std::string>{"Outer"}));
}

TEST_F(LayerTreeTest, DeletingAGroupHandsItsSubLayersUp) {
    // The group sits after First, so the place its sub-layers move to can be seen.
    Ref<Layer> first = plain("First"), grp = group("G", {8, 6}), s1 = plain("S1"), s2 = plain("S2");
    c->insertLayers({first, grp}, 0, nullptr);
    c->insertLayers({s1, s2}, 0, grp);
    EXPECT_EQ(s1->layerDepth(), 1);
    // The sub-layers take the group's place in their own order and are not deleted with it.
    c->deleteLayer(grp);
    EXPECT_EQ(topNames(), (std::vector<std::string>{"First", "S1", "S2"}));
    // The test's own reference keeps the group object alive, so it can still be asked for its
    // state after leaving the tree.
    EXPECT_TRUE(grp->deleted());
    EXPECT_FALSE(KXTapSend::findTapNamed("G")) << "its taps are withdrawn";
    for (auto& layer : {s1, s2}) {
        EXPECT_EQ(layer->layerDepth(), 0);
        // Depth and parent have to change together: a sub-layer still pointing at the deleted
        // group would be at the top and yet have a parent.
        EXPECT_FALSE(layer->parentLayer());
    }
    // Null is accepted and does nothing; getting past this call is the whole check.
    c->deleteLayer(nullptr);
}

TEST_F(LayerTreeTest, FindsDepthsIndicesAndTheFlatList) {
    EXPECT_FALSE(c->findCanvasOrLayerNamed(Canvas::kCanvasName)) << "an empty canvas finds nothing";
    Ref<Layer> grp = group("G", {8, 6}), s1 = plain("S1"), s2 = plain("S2"), last = plain("Last");
    c->insertLayers({grp, last}, 0, nullptr);
    c->insertLayers({s1, s2}, 0, grp);
    EXPECT_EQ(c->findCanvasOrLayerNamed(Canvas::kCanvasName), c);
    // This search goes down into groups, while findImmediateSublayerNamed looks only one level
    // below the object asked.
    EXPECT_EQ(c->findLayerNamed("S2"), s2);
    EXPECT_EQ(c->findGroupNamed("G"), grp);
    // The group and non-group searches go by kind as well as name, so a plain layer's name finds
    // no group.
    EXPECT_FALSE(c->findGroupNamed("S1"));
    EXPECT_EQ(c->findNonGroupNamed("S1"), s1);
    EXPECT_FALSE(c->findImmediateSublayerNamed("S1"));
    EXPECT_EQ(grp->findImmediateSublayerNamed("S1"), s1);
    // A layer counts as containing itself, and containment runs downwards only.
    EXPECT_TRUE(grp->containsLayer(grp));
    EXPECT_TRUE(grp->containsLayer(s2));
    EXPECT_FALSE(s1->containsLayer(grp));
    // Indices count in pre-order, a group before its sub-layers, and start at 1 because the canvas
    // has place 0 in the flat list: G is 1, S1 is 2, S2 is 3 and Last is 4.
    EXPECT_EQ((std::vector<int>{grp->layerIndex(), s1->layerIndex(), s2->layerIndex(), last->layerIndex()}),
              (std::vector<int>{1, 2, 3, 4}));
    EXPECT_LT(grp->depthCompare(s1), 0);
    const auto flat = c->flatLayerArray();
    // The canvas and its four layers. An ASSERT, because fixed places are read next.
    ASSERT_EQ(flat.size(), 5u);
    EXPECT_EQ(flat[0], c);
    EXPECT_EQ(flat[1], grp);
    EXPECT_EQ(flat[2], s1);
    EXPECT_EQ(flat[4], last);
    EXPECT_FALSE(Layer::create()->findLayerNamed("anything")) << "an unnamed layer";
}

TEST_F(LayerTreeTest, NamesAreUniqueAmongLayersAndTapsAndFitNodeAddresses) {
    Ref<Layer> one = plain("Layer 1"), three = plain("Layer 3");
    c->insertLayers({one, three}, 0, nullptr);
    // The lowest free number is taken, not one above the highest: with 1 and 3 in use the answer
    // is 2.
    EXPECT_EQ(c->generateUniqueLayerName(), "Layer 2");
    auto clash = KXTapSend::initWithName("Layer 2", KXTapTypePlugin);
    // A layer named "Layer 4" would need this name for its second tap, so the number 4 is taken
    // although no layer or tap is called just that. With 1 and 3 held by layers and 2 by the other
    // tap, 5 is the next free one.
    auto preClash = KXTapSend::initWithName("Layer 4 (Pre-FX)", KXTapTypePlugin);
    EXPECT_EQ(c->generateUniqueLayerName(), "Layer 5") << "tap names count too";
    EXPECT_EQ(c->generateUniqueGroupName(), "Group 1");

    logging::Capture log;
    // Taken names come first: by a layer, by a tap, and by the pre-FX tap the name would need. The
    // others hold characters with a meaning of their own in OSC addresses; a slash, for one, would
    // split the name into two nodes. The canvas's name is kept for the canvas.
    const char* refused[] = {"",    "Layer 3", "Layer 2", "Layer 4",          "a/b", "star*", "q?",
                             "[x]", "{a,b}",   "hash#",   Canvas::kCanvasName};
    for (const char* name : refused) {
        EXPECT_FALSE(one->setLayerName(name)) << name;
        EXPECT_EQ(one->layerNameString(), "Layer 1");
        // The tap is checked too, because a refusal must come before anything is renamed and not
        // leave layer and tap with different names.
        EXPECT_EQ(one->sTap()->name(), "Layer 1");
    }
    EXPECT_TRUE(log.contains("ERR -[Layer setLayerName:] bailing, passed name is a/b"));
    // Taps are registered by name across the process, so these would go on blocking their names in
    // later tests.
    clash->prepareToBeDeleted();
    preClash->prepareToBeDeleted();
}

TEST_F(LayerTreeTest, NamingMakesAndMovesTapsAndNodes) {
    const auto& space = OSCAddressSpace::mainAddressSpace();
    Ref<Layer> layer = Layer::create();
    // Taps and nodes are made by the first naming, so code that holds a new layer has to expect
    // none.
    EXPECT_FALSE(layer->sTap());
    EXPECT_FALSE(layer->opacityNode());
    std::vector<Value> infos;
    auto token = NotificationCenter::defaultCenter().addObserver(
        kCanvasLayersChangedNotification, nullptr, [&](const Notification& n) { infos.push_back(n.userInfo); });
    ASSERT_TRUE(layer->setLayerName("Old"));
    // An empty user info tells observers that there is no old name to move from. The size is
    // tested first, which keeps the index valid.
    ASSERT_TRUE(infos.size() == 1 && infos[0].empty()) << "the first naming posts an empty user info";
    for (const char* node : {"Opacity", "Time", "Time Remaining", "Normalized Time"})
        EXPECT_TRUE(space->findNodeForAddress(std::string("/Layers/Old/") + node)) << node;
    // The layer's own node only holds the others and takes no values.
    EXPECT_EQ(space->findNodeForAddress("/Layers/Old")->nodeType(), kOSCNodeTypeUntyped);
    // Kept to compare identity after the rename: whoever holds the tap must not be left with a
    // dead one.
    Ref<KXTapSend> tap = layer->sTap();

    ASSERT_TRUE(layer->setLayerName("New"));
    EXPECT_EQ(infos.back()["oldLayerName"].asString(), "Old");
    EXPECT_EQ(infos.back()["newLayerName"].asString(), "New");
    // The old address must go at once, or messages sent to it would still find a node.
    EXPECT_FALSE(space->findNodeForAddress("/Layers/Old"));
    EXPECT_EQ(layer->opacityNode()->fullName(), "/Layers/New/Opacity");
    EXPECT_EQ(layer->sTap(), tap) << "the taps are renamed, not replaced";
    EXPECT_EQ(tap->name(), "New");
    // The second tap's name is derived from the layer's, so both have to change in one rename.
    EXPECT_EQ(layer->preFXTap()->name(), "New (Pre-FX)");
    EXPECT_EQ(layer->compController()->controllerTabTitle(), "New Composition");

    // Withdraws nodes and taps while the test still holds the layer, so their removal does not
    // wait for the last reference.
    layer->prepareToBeDeleted();
    EXPECT_FALSE(space->findNodeForAddress("/Layers/New"));
    EXPECT_FALSE(KXTapSend::findTapNamed("New"));
}

// A layer's compositing path (GL or image filter) moves its siblings to it, and only those on
// the other path change and say so: a load that sets every layer's mode tells no one again.
TEST_F(LayerTreeTest, ACompModeChangeMovesOnlyTheSiblingsOnTheOtherPath) {
    Ref<Layer> a = plain("A"), b = plain("B"), x = plain("X"), inGroup = plain("In");
    Ref<Layer> grp = group("G", {8, 6});
    c->insertLayers({a, b, x, grp}, 0, nullptr);
    c->insertLayers({inGroup}, 0, grp);
    // Counts posts by the controller that sent them, so a sibling told twice can be told apart
    // from two siblings told once.
    std::map<const Object*, int> posts;
    auto token = NotificationCenter::defaultCenter().addObserver(
        kCompositeeControllerChangedNotification, nullptr, [&](const Notification& n) { ++posts[n.object.get()]; });
    // Looking up a controller that never posted adds an entry with 0 to the map, so the map is not
    // empty after such a call.
    auto postsOf = [&](const Ref<Layer>& layer) { return posts[layer->compController().get()]; };
    const bool start = a->glCompFlag();
    // All layers have to start on one path; otherwise a flag found later might have been there
    // from the start.
    ASSERT_TRUE(b->glCompFlag() == start && x->glCompFlag() == start && inGroup->glCompFlag() == start);

    // Sets only this layer's own flag; the siblings follow when compModeChanged is called. Posts
    // from the setting itself are cleared before counting.
    a->compController()->setGlCompFlag(!start);
    posts.clear();
    a->compModeChanged();
    for (const Ref<Layer>& sibling : {b, x, grp}) {
        EXPECT_EQ(sibling->glCompFlag(), !start) << sibling->layerNameString();
        EXPECT_EQ(postsOf(sibling), 1) << sibling->layerNameString();
    }
    EXPECT_EQ(inGroup->glCompFlag(), start) << "a group's layers are no siblings of the top level";
    EXPECT_EQ(postsOf(a), 0);

    // Needed also because the lookups above added entries, and the next check wants the map empty.
    posts.clear();
    b->compModeChanged();  // already on the siblings' path
    EXPECT_TRUE(posts.empty()) << posts.size() << " controllers told again";
    EXPECT_EQ(a->glCompFlag(), !start);
    // The observer writes to a local map, so it is removed before that goes out of scope.
    NotificationCenter::defaultCenter().removeObserver(token);
}

// Held, the changes only note the last changed layer of each list of siblings; when the outermost
// hold ends, the tree is as the same changes made one by one leave it.
TEST_F(LayerTreeTest, HeldCompModeChangesEndAsTheSameChangesOneByOne) {
    Ref<Layer> a = plain("A"), b = plain("B"), x = plain("X"), p = plain("P"), q = plain("Q");
    Ref<Layer> grp = group("G", {8, 6});
    c->insertLayers({a, b, x, grp}, 0, nullptr);
    c->insertLayers({p, q}, 0, grp);
    // This fixed order gives each layer its place in the strings compared below.
    const std::vector<Ref<Layer>> all{a, b, x, grp, p, q};
    const bool start = a->glCompFlag();
    // Each change: a layer's own path set, then its compModeChanged.
    const std::vector<std::vector<std::pair<Ref<Layer>, bool>>> sequences{
        {{a, !start}},
        {{a, !start}, {b, start}},
        {{b, !start}, {p, !start}, {a, start}},
        {{p, !start}, {q, start}, {x, !start}},
    };
    // One digit for each layer, so a failure shows at a glance which layers differ.
    auto flags = [&] {
        std::string shown;
        for (const Ref<Layer>& layer : all) shown += layer->glCompFlag() ? '1' : '0';
        return shown;
    };
    // Sets the flags without compModeChanged, so nothing spreads and each layer is back at the
    // start by its own setting.
    auto reset = [&] {
        for (const Ref<Layer>& layer : all) layer->compController()->setGlCompFlag(start);
    };
    for (const auto& sequence : sequences) {
        reset();
        for (const auto& [layer, flag] : sequence) {
            layer->compController()->setGlCompFlag(flag);
            layer->compModeChanged();
        }
        // Taken before the reset, as the result the held run has to reach.
        const std::string oneByOne = flags();
        reset();
        {
            Layer::CompModeSpreadHeld outer;
            {
                // The inner hold ends while the outer one is still on, so its end must spread
                // nothing.
                Layer::CompModeSpreadHeld inner;
                for (const auto& [layer, flag] : sequence) {
                    layer->compController()->setGlCompFlag(flag);
                    layer->compModeChanged();
                }
            }
            // Builds the state expected while held: the start, with only the directly set flags
            // changed. Pairs are applied in order, so a later setting of the same layer wins.
            std::string alone(all.size(), start ? '1' : '0');
            for (const auto& [layer, flag] : sequence)
                alone[size_t(std::find(all.begin(), all.end(), layer) - all.begin())] = flag ? '1' : '0';
            EXPECT_EQ(flags(), alone) << "an inner hold's end moved siblings";
        }
        // Comes after the outer hold's scope, since its end is what moves the siblings.
        EXPECT_EQ(flags(), oneByOne) << sequence.size() << " changes";
    }
}

TEST_F(LayerTreeTest, SnapshotsRoundTrip) {
    Ref<Layer> grp = group("G", {32, 24}), sub = plain("Sub");
    c->insertLayers({grp}, 0, nullptr);
    c->insertLayers({sub}, 0, grp);
    // Differs from what a missing key gives: true for this group, and false for the canvas below.
    // A value lost on the way would therefore show.
    grp->setFadeSnapshot(true);
    sub->compController()->setOpacity(0.25);
    sub->compController()->setSizeMode(3);
    sub->attributesToRevertDict()->lockSetObject(Value(7), "speed");
    c->setFadeSnapshot(false);
    c->setCanvasSize({40, 30});

    const Value snap = c->createSnapshot();
    EXPECT_EQ(snap["name"].asString(), Canvas::kCanvasName);
    EXPECT_EQ(snap["grp"], Value(1));
    ASSERT_EQ(snap["lyrs"].size(), 1u);
    // A reference into snap, which has to stay alive and unchanged for the rest of the test.
    const Value& grpSnap = snap["lyrs"].at(0);
    EXPECT_EQ(grpSnap["grp"], Value(1));
    EXPECT_EQ(grpSnap["lyrs"].at(0)["name"].asString(), "Sub");
    EXPECT_TRUE(grpSnap["lyrs"].at(0)["rvt"].isData());

    // Restore into fresh objects the way the tree rebuild does: name, group flag, then the snapshot.
    c->setFadeSnapshot(true);
    c->setCanvasSize({64, 48});
    c->loadSnapshot(snap);
    EXPECT_FALSE(c->fadeSnapshot());
    EXPECT_EQ(c->size(), (gfx::Size{40, 30}));
    Ref<Layer> restored = Layer::create();
    // The layer is loaded without having been named, so its state comes back with no tap or node
    // made for it.
    restored->loadSnapshot(grpSnap["lyrs"].at(0));
    EXPECT_DOUBLE_EQ(restored->compController()->compositee()->opacity(), 0.25);
    EXPECT_EQ(restored->compController()->compositee()->sizeMode(), 3);
    EXPECT_EQ(restored->attributesToRevertDict()->lockObjectForKey("speed"), Value(7));
    // Compares the whole composition state at once, which also covers values not checked one by
    // one.
    EXPECT_EQ(restored->createSnapshot()["CmpCtrlr"], grpSnap["lyrs"].at(0)["CmpCtrlr"]);

    // Missing keys mean the defaults; an empty group has no "lyrs"; bad archives are ignored.
    c->loadSnapshot(Value::dictionary());
    EXPECT_TRUE(c->fadeSnapshot());
    Ref<Layer> fresh = Layer::create();
    fresh->setFadeSnapshot(true);
    // Three bytes that are no readable archive. They must leave the revert dictionary empty and
    // not stop the rest of the load, which still sets the fade flag to its default.
    fresh->loadSnapshot(Value::dictionary({{"rvt", Value(Value::Data{1, 2, 3})}}));
    EXPECT_FALSE(fresh->fadeSnapshot());
    EXPECT_EQ(fresh->attributesToRevertDict()->count(), 0u);
    Ref<Layer> emptyGroup = group("E", {8, 6});
    EXPECT_FALSE(emptyGroup->createSnapshot().has("lyrs"));
    // Once withdrawn, a layer gives a null snapshot, which a caller can tell from that of an empty
    // group.
    emptyGroup->prepareToBeDeleted();
    EXPECT_TRUE(emptyGroup->createSnapshot().isNull());
}

// Deleting every layer, as a shell's teardown does and as the process's own exit does: either way
// the players (a sub-layer's too) and the taps' publication stop; at the exit the layers
// themselves are kept as they are.
TEST_F(LayerTreeTest, DeletingEveryLayerStopsThePlayersAndPublicationsAlsoAtTheProcessEnd) {
    for (const bool processEnd : {false, true}) {
        SCOPED_TRACE(processEnd ? "at the process end" : "in a running process");
        // The count covers the whole process, so the checks compare with this value and not with
        // 0.
        const size_t publishedBefore = syphonpublish::publishedCount();
        auto a = TickingSource::make({8, 6}, {255, 0, 0, 255}), b = TickingSource::make({8, 6}, {0, 255, 0, 255});
        // One player at the top and one inside a group, so that stopping only the top level would
        // be noticed.
        Ref<Layer> top = sourceLayer("A", {8, 6}, a), grp = group("G", {8, 6}), sub = sourceLayer("B", {8, 6}, b);
        c->insertLayers({top, grp}, 0, nullptr);
        c->insertLayers({sub}, 0, grp);
        // Only the top layer's render thread is started, so the deletion has to cope with a
        // running thread as well as an idle one.
        top->renderThread()->start();
        for (const Ref<Layer>& layer : {top, sub}) layer->sTap()->setEnableSyphon(true);
        ASSERT_EQ(syphonpublish::publishedCount(), publishedBefore + 2);
        {
            // While this object exists the process counts as ending. The scope closes before the
            // checks, so they run in normal state.
            std::optional<basics::ProcessEnd> end;
            if (processEnd) end.emplace();
            c->deleteAllLayers();
        }
        EXPECT_TRUE(topNames().empty());
        // The players are withdrawn in both runs; only the handling of the layers themselves
        // differs.
        EXPECT_TRUE(a->objectDeleted() && b->objectDeleted()) << "a player still runs";
        EXPECT_EQ(syphonpublish::publishedCount(), publishedBefore) << "a tap is still published";
        for (const Ref<Layer>& layer : {top, grp, sub}) EXPECT_EQ(layer->deleted(), !processEnd);
        if (processEnd)
            for (const Ref<Layer>& layer : {top, grp, sub}) layer->prepareToBeDeleted();  // for the next case
    }
}

}  // namespace
