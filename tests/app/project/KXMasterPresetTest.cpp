// Workspace presets as objects: unique names against every live preset, the snapshot's round
// trip (and what it leaves out), stored fade times that are not usable numbers, archives that
// decode to something other than a dictionary, the restore tree built from the snapshots, and
// navigation through the preset tree.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/project/KXMasterPreset.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace {
// "lyrs" is written just for a non-empty list, so a plain layer has no such key at all.
Value entry(const std::string& name, Value::Array lyrs = {}, bool group = false) {
    Value e = Value::dictionary({{"name", name}, {"grp", group ? 1 : 0}});
    if (!lyrs.empty()) e.set("lyrs", Value(lyrs));
    return e;
}

// Lists the direct children in order and does not descend, so the expected lists also show how
// deep the tree is.
std::vector<std::string> nodeNames(const Ref<KXPresetNode>& node) {
    std::vector<std::string> out;
    for (const Ref<KXPresetNode>& sub : node->subNodes()) out.push_back(sub->propertyName());
    return out;
}

Ref<MutLockArray<KXMasterPreset>> list(std::vector<Ref<KXMasterPreset>> presets) {
    auto l = MutLockArray<KXMasterPreset>::make();
    for (const Ref<KXMasterPreset>& p : presets) l->addObject(p);
    return l;
}

// Links both ways: the parent's list is the way down, the child's parent the way up. Navigation
// from a1 to a2 and on to b needs both.
void adopt(const Ref<KXMasterPreset>& parent, const Ref<KXMasterPreset>& child) {
    parent->subPresets()->lockAddObject(child);
    child->setParentPreset(parent);
}
}  // namespace

TEST(KXMasterPresetTest, NamesAreUniqueAmongLivePresets) {
    Ref<KXMasterPreset> a = KXMasterPreset::create(), b = KXMasterPreset::create();
    EXPECT_EQ(a->presetName(), "Preset 1");
    EXPECT_EQ(b->presetName(), "Preset 2");
    // The name is given up here. The next preset takes the lowest free number, so it becomes
    // "Preset 1" although "Preset 2" is still in use.
    a->prepareToBeDeleted();
    a.reset();
    EXPECT_EQ(KXMasterPreset::create()->presetName(), "Preset 1") << "a deleted preset frees its name";

    b->setPresetName("Intro");
    EXPECT_FALSE(KXMasterPreset::isNameUnique("Intro"));
    // Three presets want "Intro": the live b, the pasted preset and its sub-preset. The pasted
    // pair has to give way to b and to each other.
    Value snap =
        Value::dictionary({{"name", "Intro"}, {"prsts", Value::array({Value::dictionary({{"name", "Intro"}})})}});
    Ref<KXMasterPreset> pasted = KXMasterPreset::createWithSnapshot(snap);
    ASSERT_TRUE(pasted);
    Ref<KXMasterPreset> sub = pasted->subPresets()->lockFirstObject();
    ASSERT_TRUE(sub);
    // The sub-preset registers first and takes "Intro 1"; its parent then gets "Intro 2".
    EXPECT_EQ(sub->presetName(), "Intro 1");
    EXPECT_EQ(pasted->presetName(), "Intro 2");
    EXPECT_EQ(sub->parentPreset(), pasted);
    // The receiver is described with the final name, not with the "Intro" that was stored.
    EXPECT_EQ(sub->nodeReceiver()->receiverDescription(), "Trigger Workspace Preset 'Intro 1'");
    EXPECT_FALSE(KXMasterPreset::createWithSnapshot(Value("no dictionary")));
}

TEST(KXMasterPresetTest, SnapshotRoundTripsAndLeavesDefaultsOut) {
    // A preset with nothing set writes none of the optional keys, so their absence has to read
    // back as the default.
    Ref<KXMasterPreset> plain = KXMasterPreset::create();
    const Value bare = plain->createSnapshot();
    for (const char* key : {"lckd", "fdIn", "fdOut", "prsts", "icn", "desc", "_layersSnapData"})
        EXPECT_FALSE(bare.has(key)) << key;

    Ref<KXMasterPreset> p = KXMasterPreset::create();
    p->setPresetName("Show");
    p->setLockFlag(true);
    p->setPresetDescription("opening");
    p->setPresetFadeInDuration(1.5);
    p->setPresetFadeOutDuration(0.25);
    // One red pixel in an otherwise unset image shows that the pixels survive, not just the size.
    // It is read back as 0xFF0000FF, with red in the highest byte and alpha in the lowest.
    Ref<ui::Image> thumb = ui::Image::make(8, 6);
    thumb->setColorAt(2, 2, ui::Color::deviceRGB(1, 0, 0, 1));
    p->setPresetThumb(thumb);
    p->nodeReceiver()->setSrcString("/OSC/show/go");
    Value layers = entry(KXMasterPreset::kCanvasName, {entry("A")}, true);
    layers.set("RestLayers", 1);
    p->setLayersSnapDict(layers);
    p->setPluginsSnapDict(Value::dictionary({{"RestPlugins", 1}, {"snapArray", Value::array()}}));
    Ref<KXMasterPreset> child = KXMasterPreset::create();
    child->setPresetName("Show Part");
    // The child is attached before the snapshot is taken, so that it is stored under "prsts".
    adopt(p, child);

    const Value snap = p->createSnapshot();
    EXPECT_EQ(snap["lckd"], Value(true));
    EXPECT_TRUE(snap["_layersSnapData"].isData()) << "the layer snapshot is stored as an archive";
    // Both originals give up their names before the restore. Otherwise the restored presets would
    // be renamed, as "Intro" becomes "Intro 1", and both the name checks and the final comparison
    // of snapshots would fail.
    p->prepareToBeDeleted();
    child->prepareToBeDeleted();

    Ref<KXMasterPreset> back = KXMasterPreset::createWithSnapshot(snap);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->presetName(), "Show");
    EXPECT_TRUE(back->lockFlag());
    EXPECT_EQ(back->presetDescription(), "opening");
    EXPECT_DOUBLE_EQ(back->presetFadeInDuration(), 1.5);
    EXPECT_DOUBLE_EQ(back->presetFadeOutDuration(), 0.25);
    EXPECT_EQ(back->nodeReceiver()->srcString(), "/OSC/show/go");
    ASSERT_TRUE(back->presetThumb());
    EXPECT_EQ(back->presetThumb()->rgbaAt(2, 2), 0xFF0000FFu);
    EXPECT_EQ(back->layersSnapDict(), layers);
    ASSERT_EQ(back->subPresets()->lockCount(), 1u);
    EXPECT_EQ(back->subPresets()->lockFirstObject()->presetName(), "Show Part");
    // Taking a second snapshot compares every stored key at once, including the encoded thumbnail
    // and archives, so encoding the same contents twice has to give equal data.
    EXPECT_EQ(back->createSnapshot(), snap);
}

TEST(KXMasterPresetTest, StoredFadeTimesThatAreNoUsableNumberReadAsZeroOrTheCap) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Value stored;
        double seconds;
    };
    // Finite numbers are clamped: 1e300 and 5000 drop to the cap, -2 rises to 0. Infinity counts
    // as unusable and gives 0, not the cap. A string is not parsed, so "3" gives 0 here, although
    // the inspector's field accepts typed text.
    const Case cases[] = {{Value(1e300), KXMasterPreset::kMaxFadeSeconds},
                          {Value(inf), 0},
                          {Value(-inf), 0},
                          {Value(std::nan("")), 0},
                          {Value(-2.0), 0},
                          {Value("3"), 0},
                          {Value(5000), KXMasterPreset::kMaxFadeSeconds},
                          {Value(1.5), 1.5}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.stored.debugString());
        Ref<KXMasterPreset> p = KXMasterPreset::createWithSnapshot(
            Value::dictionary({{"name", "Fades"}, {"fdIn", test.stored}, {"fdOut", test.stored}}));
        ASSERT_TRUE(p);
        EXPECT_DOUBLE_EQ(p->presetFadeInDuration(), test.seconds);
        EXPECT_DOUBLE_EQ(p->presetFadeOutDuration(), test.seconds);
        // Frees the name "Fades" for the next round.
        p->prepareToBeDeleted();
    }
}

TEST(KXMasterPresetTest, ArchivesOfForeignClassesRestoreNothing) {
    // The root object of the archive is of a class the decoder does not make.
    Value foreign = Value::dictionary(
        {{"$archiver", Value("NSKeyedArchiver")},
         {"$version", Value(100000)},
         {"$top", Value::dictionary({{"root", Value::dictionary({{"CF$UID", Value(1)}})}})},
         {"$objects",
          Value::array({Value("$null"), Value::dictionary({{"$class", Value::dictionary({{"CF$UID", Value(2)}})}}),
                        Value::dictionary({{"$classname", Value("NSView")},
                                           {"$classes", Value::array({Value("NSView"), Value("NSObject")})}})})}});
    // The hand-made archive is well formed as a property list: "$top" points to object 1, whose
    // class entry is object 2 and names NSView. Decoding can thus fail on the class alone.
    std::optional<Value::Data> data = plist::serialize(foreign, plist::Format::Binary);
    ASSERT_TRUE(data);
    // The second bad case decodes without trouble, but its root is an array where a dictionary is
    // needed.
    std::optional<Value::Data> list = keyedarchive::archive(Value::array({1, 2}));
    ASSERT_TRUE(list);
    logging::Capture log;
    Ref<KXMasterPreset> p = KXMasterPreset::createWithSnapshot(Value::dictionary(
        {{"name", "Foreign"}, {"_layersSnapData", Value(*data)}, {"_pluginsSnapData", Value(*list)}}));
    // Bad archives cost the preset its snapshots, not its existence: it is still made, with both
    // root nodes present and empty.
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->layersSnapDict().isNull());
    EXPECT_TRUE(p->pluginsSnapDict().isNull()) << "an archive of an array is no plug-in snapshot";
    EXPECT_TRUE(p->layersNode()->subNodes().empty());
    EXPECT_TRUE(p->pluginsNode()->subNodes().empty());
    EXPECT_TRUE(log.contains("archive holds no dictionary"));
    p->prepareToBeDeleted();
}

TEST(KXMasterPresetTest, RestoreTreeFollowsTheSnapshots) {
    Ref<KXMasterPreset> p = KXMasterPreset::create();
    Value l1 = entry("L1");
    l1.set("fdSnp", true);
    l1.set("FXCtrlr", Value::dictionary({{"RestWin", false}, {"RestContent", true}}));
    l1.set("SRCCtrlr", Value::dictionary({{"RestWin", true}, {"RestContent", true}}));
    // The snapshot nests: the canvas holds G and L3, and G holds L1 and L2. The tree flattens this
    // into five siblings in depth-first order, each with its parts as children.
    Value canvas = entry(KXMasterPreset::kCanvasName, {entry("G", {l1, entry("L2")}, true), entry("L3")}, true);
    canvas.set("fdSnp", true);
    p->setLayersSnapDict(canvas);
    EXPECT_TRUE(p->restoreLayers()) << "no \"RestLayers\": the choice stays";
    EXPECT_EQ(nodeNames(p->layersNode()),
              (std::vector<std::string>{KXMasterPreset::kCanvasName, "G", "L1", "L2", "L3"}));
    const auto& nodes = p->layersNode()->subNodes();
    // The first part depends on the kind of layer: groups have "Grp" where plain layers have
    // "Src". The canvas is a group without the composition part.
    EXPECT_EQ(nodeNames(nodes[0]), (std::vector<std::string>{"Grp", "FX"}));
    EXPECT_EQ(nodes[1]->presetType(), KXPresetNode::kGroupLayer);
    EXPECT_EQ(nodeNames(nodes[1]), (std::vector<std::string>{"Grp", "FX", "Orientation/Composition"}));
    EXPECT_EQ(nodeNames(nodes[2]), (std::vector<std::string>{"Src", "FX", "Orientation/Composition"}));
    // States add 1 for RestWin and 2 for RestContent: the source has both (3), the effects have
    // RestContent alone (2).
    EXPECT_EQ(nodes[2]->subNodes()[0]->state(), 3);
    EXPECT_EQ(nodes[2]->subNodes()[1]->state(), 2);
    EXPECT_EQ(nodes[2]->subNodes()[2]->state(), 1) << "no \"CmpCtrlr\": state 1";
    EXPECT_EQ(nodes[2]->subNodes()[0]->highestParentNode(), p->layersNode());
    // Canvas and L1 are the entries with "fdSnp" set; the names come in tree order, whatever the
    // depth.
    EXPECT_EQ(p->presetFadeLayerNames(), (std::vector<std::string>{KXMasterPreset::kCanvasName, "L1"}));

    Value off = canvas;
    off.set("RestLayers", 0);
    p->setLayersSnapDict(off);
    EXPECT_FALSE(p->restoreLayers());
    // Adding to the earlier tree would give ten nodes.
    EXPECT_EQ(p->layersNode()->subNodes().size(), 5u) << "the tree is rebuilt, not added to";

    p->setPluginsSnapDict(
        Value::dictionary({{"snapArray", Value::array({Value::dictionary({{"name", "Bin"}, {"RestWin", true}})})}}));
    // The two roots differ when their key is missing: layers keep the present choice, plug-ins
    // turn off. The plug-in's node is built all the same.
    EXPECT_FALSE(p->restorePlugins()) << "no \"RestPlugins\": no plug-ins restored";
    ASSERT_EQ(p->pluginsNode()->subNodes().size(), 1u);
    EXPECT_EQ(p->pluginsNode()->subNodes()[0]->state(), 1);
    EXPECT_EQ(p->pluginsNode()->subNodes()[0]->presetType(), KXPresetNode::kPlugin);
    p->prepareToBeDeleted();
}

TEST(KXMasterPresetTest, NavigationIsDepthFirstPreOrder) {
    Ref<KXMasterPreset> a = KXMasterPreset::create(), b = KXMasterPreset::create(), a1 = KXMasterPreset::create(),
                        a2 = KXMasterPreset::create(), b1 = KXMasterPreset::create();
    adopt(a, a1);
    adopt(a, a2);
    adopt(b, b1);
    // The list holds the roots alone; sub-presets are reached through them. The whole order is a,
    // a1, a2, b, b1.
    auto top = list({a, b});
    EXPECT_EQ(a->findNextPreset(top), a1);
    EXPECT_EQ(a1->findNextPreset(top), a2);
    EXPECT_EQ(a2->findNextPreset(top), b);
    EXPECT_EQ(b->findNextPreset(top), b1);
    EXPECT_EQ(b1->findNextPreset(top), nullptr);
    // Going back from b lands on a2, the last preset below the previous root, not on a itself.
    EXPECT_EQ(b->findPrevPreset(top), a2);
    EXPECT_EQ(a1->findPrevPreset(top), a);
    EXPECT_EQ(a->findPrevPreset(top), nullptr);
    EXPECT_TRUE(a->containsPreset(a2));
    EXPECT_FALSE(a->containsPreset(b1));
    for (const auto& p : {a, b, a1, a2, b1}) p->prepareToBeDeleted();
}
