// The preset inspector: restore choices written into the preset's stored snapshots (and read
// back from the rebuilt tree), the lock question, typed fade times, names, descriptions and the
// copy and paste of restore choices between presets.

#include <gtest/gtest.h>

#include "app/foundation/containers/KXPasteboard.h"
#include "app/project/KXMasterPresetInspector.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "platform/ui/TextField.h"

namespace {
// Source and effects both start with RestWin and RestContent on, which the tree reads as state 3.
// The tests rely on that 3 as the untouched value.
Value layer(const std::string& name) {
    return Value::dictionary({{"name", name},
                              {"grp", 0},
                              {"SRCCtrlr", Value::dictionary({{"RestWin", true}, {"RestContent", true}})},
                              {"FXCtrlr", Value::dictionary({{"RestWin", true}, {"RestContent", true}})},
                              {"CmpCtrlr", Value::dictionary()}});
}

// Wraps the layers in a canvas group and adds one plug-in, Bin, with RestWin alone (state 1). A
// live preset holds its name, so a test that makes one has to end with prepareToBeDeleted().
Ref<KXMasterPreset> presetWith(const std::string& name, std::vector<std::string> layers) {
    Value::Array lyrs;
    for (const std::string& l : layers) lyrs.push_back(layer(l));
    Ref<KXMasterPreset> p = KXMasterPreset::create();
    p->setPresetName(name);
    p->setLayersSnapDict(Value::dictionary(
        {{"name", KXMasterPreset::kCanvasName}, {"grp", 1}, {"RestLayers", 1}, {"lyrs", Value(lyrs)}}));
    p->setPluginsSnapDict(Value::dictionary(
        {{"RestPlugins", 1}, {"snapArray", Value::array({Value::dictionary({{"name", "Bin"}, {"RestWin", true}})})}}));
    return p;
}

// Looks the node up afresh on each call, because a choice rebuilds the tree and a node kept from
// before would show the old state. An empty part gives the layer's own node, an unknown layer
// gives null.
Ref<KXPresetNode> node(const Ref<KXMasterPreset>& p, const std::string& layerName, const std::string& part) {
    Ref<KXPresetNode> l = p->layersNode()->subNodeNamed(layerName);
    return l && !part.empty() ? l->subNodeNamed(part) : l;
}

class PresetInspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        inspector = KXMasterPresetInspector::shared();
        a = presetWith("A", {"L1", "L2"});
        inspector->inspectThisObject(a);
    }
    // The inspector, the alert answer and the pasteboard outlive a single test, so each is put
    // back here. The inspector lets go of its preset before that preset is prepared for deletion.
    void TearDown() override {
        inspector->uninspectAll();
        clearAlertTestAnswer();
        KXPasteboard::storeObject(Value(), "KXMasterPreset", "copypasta");
        a->prepareToBeDeleted();
    }
    Ref<KXMasterPresetInspector> inspector;
    Ref<KXMasterPreset> a;
};
}  // namespace

TEST_F(PresetInspectorTest, ChoicesAreWrittenIntoTheSnapshots) {
    EXPECT_TRUE(a->inspected());
    // The state is a sum: 1 for RestWin plus 2 for RestContent. Choice 2 therefore turns the
    // window off and leaves the contents on.
    inspector->setChoice(node(a, "L1", "FX"), 2);
    // The lookup below returns a pointer into the snapshot it is given, so the snapshot is held in
    // a local that outlives l1.
    const Value snap = a->layersSnapDict();
    const Value* l1 = KXMasterPreset::findLayerSnapNamed("L1", snap);
    ASSERT_TRUE(l1);
    EXPECT_EQ((*l1)["FXCtrlr"]["RestWin"], Value(false));
    EXPECT_EQ((*l1)["FXCtrlr"]["RestContent"], Value(true));
    EXPECT_EQ(node(a, "L1", "FX")->state(), 2) << "the rebuilt tree reads the new choice";

    inspector->setChoice(a->pluginsNode(), 0);
    EXPECT_EQ(a->pluginsSnapDict()["RestPlugins"], Value(0));
    EXPECT_FALSE(a->restorePlugins());

    // On a layer's own node the choice is not about window and contents: 1 marks the layer as one
    // that fades.
    inspector->setChoice(node(a, "L2", ""), 1);
    EXPECT_EQ(a->presetFadeLayerNames(), (std::vector<std::string>{"L2"}));

    inspector->setChoice(a->pluginsNode()->subNodes().front(), 3);
    EXPECT_EQ(a->pluginsSnapDict()["snapArray"].at(0)["RestContent"], Value(true));

    // Typed into the choice column: a state's name or its number.
    inspector->setObjectValueForTableColumnByItem(
        inspector->outlineView().get(), Value("UI"),
        inspector->outlineView()->tableColumnWithIdentifier(KXMasterPresetInspector::kChoiceColumn).get(),
        node(a, "L1", "Src"));
    EXPECT_EQ(node(a, "L1", "Src")->state(), 1);
}

TEST_F(PresetInspectorTest, ALockedPresetAsksBeforeAnEdit) {
    a->setLockFlag(true);
    setAlertTestAnswer(kAlertAlternateReturn);
    {
        logging::Capture log;
        inspector->setChoice(node(a, "L1", "FX"), 0);
        inspector->descriptionTyped("changed");
        // Each refused edit asks once, so one choice and one description make two. The capture is
        // scoped to these two edits, which keeps the later question out of the count.
        EXPECT_EQ(log.count("This preset is locked.  Unlock it & apply your change?"), 2u);
    }
    EXPECT_EQ(node(a, "L1", "FX")->state(), 3) << "\"No\" changes nothing";
    EXPECT_EQ(a->presetDescription(), "");
    EXPECT_TRUE(a->lockFlag());
    // Agreeing applies the pending edit and also leaves the preset unlocked.
    setAlertTestAnswer(kAlertDefaultReturn);
    inspector->setChoice(node(a, "L1", "FX"), 0);
    EXPECT_EQ(node(a, "L1", "FX")->state(), 0);
    EXPECT_FALSE(a->lockFlag());
}

TEST_F(PresetInspectorTest, FieldsParseClampAndRefuse) {
    struct Case {
        bool fadeIn;
        const char* typed;
        bool accepted;
        double seconds;
    };
    // The rows share one preset and depend on their order. "5" is capped to 2.0 and "-3" raised to
    // 0, both accepted. A refused row expects what the last accepted row left in the same field:
    // "abc" keeps 0.5, "1/0" keeps 0.25.
    const Case cases[] = {{true, "5", true, 2.0},    {true, "1/4", true, 0.25},  {false, "-3", true, 0},
                          {false, "0.5", true, 0.5}, {false, "abc", false, 0.5}, {true, "1/0", false, 0.25}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.typed);
        logging::Capture log;
        EXPECT_EQ(inspector->fadeDurationTyped(test.fadeIn, test.typed), test.accepted);
        EXPECT_DOUBLE_EQ(test.fadeIn ? a->presetFadeInDuration() : a->presetFadeOutDuration(), test.seconds);
        EXPECT_EQ(log.contains("couldnt parse string"), !test.accepted);
    }

    // This preset needs no layers; it has to stay alive so that the name "B" is taken.
    Ref<KXMasterPreset> b = presetWith("B", {});
    inspector->nameTyped("B");
    EXPECT_EQ(a->presetName(), "A") << "a name another preset holds is refused";
    EXPECT_EQ(inspector->nameField()->stringValue(), "A");
    inspector->nameTyped("Opening");
    EXPECT_EQ(a->presetName(), "Opening");

    inspector->descriptionTyped("first words");
    inspector->descriptionTyped("");
    EXPECT_EQ(a->presetDescription(), "first words") << "an empty field keeps the description";
    b->prepareToBeDeleted();
}

TEST_F(PresetInspectorTest, CopiedChoicesPasteOntoTheLayersBothHave) {
    inspector->setChoice(node(a, "L1", "FX"), 0);
    inspector->setChoice(node(a, "L2", "FX"), 2);
    // Edit > Copy reaches the inspector through its copy of the inspected object.
    static_cast<InspectorObject&>(*inspector).copyFirstInspectedObject();
    // The two presets share L2 alone. The copied L1 has no counterpart here, and L3 is missing
    // from the copy.
    Ref<KXMasterPreset> b = presetWith("B", {"L2", "L3"});
    inspector->inspectThisObject(b);
    EXPECT_FALSE(a->inspected()) << "one preset at a time";
    inspector->pasteFirstInspectedObject();
    EXPECT_EQ(node(b, "L2", "FX")->state(), 2);
    EXPECT_EQ(node(b, "L3", "FX")->state(), 3) << "a layer the copy lacks is left alone";
    // Src was 3 in both presets, so this shows that the pasted effects choice did not spill into
    // the neighbouring part.
    EXPECT_EQ(node(b, "L2", "Src")->state(), 3);
    inspector->uninspectAll();
    b->prepareToBeDeleted();
}

TEST_F(PresetInspectorTest, ExpansionIsRememberedByNameAcrossPresets) {
    inspector->refresh();
    const Ref<KXNSOutlineView>& outline = inspector->outlineView();
    ASSERT_TRUE(outline->isItemExpanded(a->layersNode())) << "the roots open at first";
    // The second preset has node objects of its own, so the state can carry over by name only: L2
    // was opened here and opens there, while L3 has no earlier state and stays closed.
    outline->expandItem(node(a, "L2", ""));
    outline->collapseItem(a->pluginsNode());
    Ref<KXMasterPreset> b = presetWith("B", {"L2", "L3"});
    inspector->inspectThisObject(b);
    inspector->refresh();
    EXPECT_TRUE(outline->isItemExpanded(b->layersNode()));
    EXPECT_TRUE(outline->isItemExpanded(node(b, "L2", "")));
    EXPECT_FALSE(outline->isItemExpanded(node(b, "L3", "")));
    EXPECT_FALSE(outline->isItemExpanded(b->pluginsNode()));
    inspector->uninspectAll();
    b->prepareToBeDeleted();
}
