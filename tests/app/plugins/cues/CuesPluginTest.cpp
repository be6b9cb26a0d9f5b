// The cue list: its default content, per-target lists (names compared literally), sorting and
// time indices, filtering, quantising, deletion of the selection, data-source names and
// renames, settings clamps and snapshots through the project's plug-in list.

#include <gtest/gtest.h>

#include "app/foundation/containers/KXPasteboard.h"
#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/foundation/ground/KeptEntries.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/plugins/PluginsTestSupport.h"
#include "tests/app/plugins/cues/FullscreenCanvas.h"

namespace {
// Drives a cue list plug-in through the project's plug-in list and checks what it makes of its
// cues: order, targets, filtering, deletion, renames, snapshots and pasting. Tests build cues
// through the shared helper, change them directly, then have the list re-sort or validate before
// reading results back, because setting a cue's fields is separate from rebuilding the list's
// order and per-target lists. Deletion tests depend on state outside the list, namely a prepared
// alert answer and a suppress flag set through a static method, so the fixture resets both around
// the tests.
class CuesPluginTest : public pluginstest::PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        CuesPlugin::setSuppressDeleteWarning(false);
    }
    void TearDown() override {
        clearAlertTestAnswer();
        // Stores a null value over the suppress setting, so a test that switched the delete
        // warning off does not leave that choice in the standard defaults for later runs.
        UserDefaults::standard().setObject("cueListSuppressDeleteWarning", Value());
        PluginsFixture::TearDown();
    }
    // Adding the list to the project's plug-in array is what the node and naming checks build on.
    // Tests that only call make() stay outside the project and call prepareToBeDeleted()
    // themselves.
    Ref<CuesPlugin> addList() {
        auto p = CuesPlugin::make();
        list_->pluginArray()->lockAddObject(p);
        return p;
    }
    // Keeps the order of the cues passed in, so comparing the result checks sorting as well as the
    // times.
    static std::vector<double> times(const std::vector<Ref<CueValue>>& cues) {
        std::vector<double> out;
        for (auto& c : cues) out.push_back(c->startTime());
        return out;
    }
    // Does not re-sort. A test that goes on to read time indices or per-target lists calls
    // resortAndFilterCuesArray() first.
    static Ref<CueValue> cueOn(CuesPlugin& p, double t, const std::string& target, int64_t type = kCueTypeFloat) {
        auto c = p.createCueAtTime(t);
        c->justSetType(type);
        c->setTargetName(target);
        return c;
    }
};
}  // namespace

TEST_F(CuesPluginTest, AFreshListHasFloat1AndFiveRisingCues) {
    auto p = addList();
    EXPECT_EQ(p->pluginName(), "Cue List 1");
    ASSERT_EQ(p->dataSources().size(), 1u);
    EXPECT_EQ(p->dataSources()[0]->cueNodeName(), "Float 1");
    EXPECT_TRUE(pluginstest::nodeExists("/Cue List 1/Float 1"));
    EXPECT_TRUE(pluginstest::nodeExists("/Cue List 1/Control/Time"));
    EXPECT_TRUE(pluginstest::nodeExists("/Cue List 1/Control/Normalized Time"));
    auto cues = p->cues();
    // The default cues are 15 s apart, and each value is its time divided by the end at 60, for
    // example 15 / 60 = 0.25.
    EXPECT_EQ(times(cues), (std::vector<double>{0, 15, 30, 45, 60}));
    std::vector<double> values;
    for (auto& c : cues) values.push_back(c->doubleValue());
    EXPECT_EQ(values, (std::vector<double>{0, 0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(p->cuesForTarget("Float 1").size(), 5u);
    EXPECT_EQ(p->timelineEnd(), 60);
    // "Float 1" is taken, so the new source gets the next number. It stays in the list and counts
    // in the naming checks below.
    EXPECT_EQ(p->createDataSourceOfType(kCueTypeFloat)->cueNodeName(), "Float 2");
    // A typed base name that is still free comes back without a number.
    EXPECT_EQ(p->nextUniqueDataSourceNameForBaseString(std::string("Level"), kCueTypeFloat), "Level");
    // The number is 3 with two data sources present, although neither of them is called "Value 1"
    // or "Value 2".
    EXPECT_EQ(p->nextUniqueDataSourceNameForBaseString(std::string("Value"), 0), "Value 3");
    p->prepareToBeDeleted();
    EXPECT_FALSE(pluginstest::nodeExists("/Cue List 1/Float 1"));
}

TEST_F(CuesPluginTest, TargetsCompareLiterallyIgnoringCaseAndDiacritics) {
    auto p = addList();
    // "A.B" with "AxB" and "A+" with "AAA" would match if the name were read as a pattern. "a["
    // and "a/b" match their underscore forms because the source's name is cleaned on creation,
    // while the cue's target is given already clean.
    struct Case {
        const char* dataSource;
        const char* cueTarget;
        bool matches;
    } cases[] = {
        {"Intro (loop)", "Intro (loop)", true},
        {"A.B", "AxB", false},
        {"a[", "a_", true},
        {"Caf\u00e9", "cafe", true},
        {"A+", "AAA", false},
        {"x", "", false},
        {"Level", "LEVEL", true},
        {"a/b", "a_b", true},
    };
    for (const auto& cs : cases) {
        auto ds = p->createDataSourceOfType(kCueTypeFloat, std::string(cs.dataSource));
        ASSERT_TRUE(ds);
        cueOn(*p, 100, cs.cueTarget);
        p->resortAndFilterCuesArray();  // "a[" as a pattern would throw here
        // Taken from the node, not from the case, since cleaning may have changed it, and copied
        // because it is still needed after the source is deleted.
        const std::string name = *ds->cueNodeName();
        EXPECT_EQ(p->cuesForTarget(name).size(), cs.matches ? 1u : 0u) << cs.dataSource << " / " << cs.cueTarget;
        // Deleting the source takes its matching cue along. Cues that did not match stay under
        // their own targets, which no later case uses as a source name.
        p->deleteDataSource(ds, true);
        EXPECT_TRUE(p->cuesForTarget(name).empty());
    }
    // A media cue names a layer: its own list, also with pattern characters.
    cueOn(*p, 3, "Intro (loop)", kCueTypeMediaTrigger);
    p->resortAndFilterCuesArray();
    // The source of this name went in the loop's first case, so the list is found through the
    // media cue's target alone.
    EXPECT_EQ(p->cuesForTarget("Intro (loop)").size(), 1u);
}

TEST_F(CuesPluginTest, TimeIndicesCountDistinctStartTimesAndMarksKeepTheirSpacing) {
    auto p = addList();
    p->deleteCues(p->cues());
    // Created out of order on purpose. The two cues at 0.1 share one index even though their
    // targets differ, so the cue at 30 has index 2 while standing at position 3.
    auto a = cueOn(*p, 30, "Float 1"), b = cueOn(*p, 0, "Float 1"), c = cueOn(*p, 0.1, "Float 1"),
         d = cueOn(*p, 0.1, "Other");
    p->resortAndFilterCuesArray();
    EXPECT_EQ(times(p->cues()), (std::vector<double>{0, 0.1, 0.1, 30}));
    EXPECT_EQ(b->timeIndex(), 0u);
    EXPECT_EQ(c->timeIndex(), 1u);
    EXPECT_EQ(d->timeIndex(), 1u);
    EXPECT_EQ(a->timeIndex(), 2u);
    EXPECT_EQ(p->timelineEnd(), 30);
    // Slider marks stay a 25th of the timeline apart: none for the cue at 0.1 s.
    EXPECT_EQ(p->sliderMarks(), (std::vector<double>{0, 30}));
    p->setAutoSliderMarks(false);
    EXPECT_TRUE(p->sliderMarks().empty());
    // Switching automatic marks back on rebuilds them at once, without another re-sort.
    p->setAutoSliderMarks(true);
    EXPECT_EQ(p->sliderMarks().size(), 2u);
}

TEST_F(CuesPluginTest, SearchFilter) {
    auto p = addList();
    p->deleteCues(p->cues());
    auto half = cueOn(*p, 1, "Float 1");
    half->setNumberValue(0.5);
    auto named = cueOn(*p, 2, "Float 1");
    named->setCueName(std::string("Scene 0.5"));
    auto on = cueOn(*p, 3, "Bool 1", kCueTypeBool);
    on->setNumberValue(1);
    auto event = cueOn(*p, 4, "Event 1", kCueTypeEvent);
    auto member = cueOn(*p, 5, "Float 1");
    auto group = p->createGroupForCues({member});
    // With the member out of the top-level array, a hit on "0.5" can only come through its group.
    // Its value is set after grouping, so the filter has to read the member as it is now.
    p->cuesArray()->lockRemoveObject(member);
    member->setNumberValue(0.5);
    struct Case {
        const char* text;
        // "0.5" is found in a value, in a name and inside a group, "yes" stands for a bool cue
        // that is on, "-" for an event cue, and case is ignored. Empty text keeps the whole list.
        std::vector<Ref<CueValue>> want;
    } cases[] = {
        {"0.5", {half, named, group}}, {"yes", {on}}, {"-", {event}}, {"scene", {named}}, {"", p->cues()},
    };
    p->resortAndFilterCuesArray();
    for (const auto& cs : cases) {
        auto got = p->filterCues(p->cues(), cs.text);
        EXPECT_EQ(got.size(), cs.want.size()) << cs.text;
        for (auto& c : cs.want) EXPECT_NE(std::find(got.begin(), got.end(), c), got.end()) << cs.text;
    }
}

TEST_F(CuesPluginTest, QuantisingMovesCuesOfOneTargetApart) {
    auto p = addList();
    struct Case {
        CueTimeSignatureMode mode;
        // In seconds the second cue moves on by 0.01, from 1.004 to 1.014. In index mode the step
        // is a whole 1, from 3 to 4.
        double a, b, wantB;
    } cases[] = {
        {CueTimeSignatureMode::Seconds, 1.000, 1.004, 1.014},
        {CueTimeSignatureMode::Index, 3, 3, 4},
    };
    for (const auto& cs : cases) {
        p->deleteCues(p->cues());
        p->setTimeSignatureMode(cs.mode);
        cueOn(*p, cs.a, "Float 1");
        auto b = cueOn(*p, cs.b, "Float 1");
        // Shares the second cue's time but has another target, so it must not be pushed. That is
        // why its time is compared exactly below.
        auto other = cueOn(*p, cs.b, "Other");
        p->resortAndFilterCuesArray();
        p->validateCueValues();
        EXPECT_NEAR(b->startTime(), cs.wantB, 1e-9);
        EXPECT_EQ(other->startTime(), cs.b);
    }
}

TEST_F(CuesPluginTest, DeletingTheSelectionCollectsItBeforeClearingIt) {
    auto p = addList();
    // The outline the plug-in's interface built.
    auto shown = p->outlineView();
    ASSERT_TRUE(shown);
    // Row numbers are only meaningful after a reload, so the outline is reloaded again below after
    // cues have been deleted.
    shown->reloadData();
    ASSERT_EQ(shown->numberOfRows(), 5);
    setAlertTestAnswer(kAlertAlternateReturn);
    shown->selectRowIndexes({1, 2}, false);
    {
        logging::Capture log;
        p->deleteSelectedCues();
        EXPECT_TRUE(log.contains("Delete 2 cues?")) << "the alert counts the whole selection";
    }
    EXPECT_EQ(p->cues().size(), 5u);  // Cancel
    setAlertTestAnswer(kAlertDefaultReturn);
    shown->selectRowIndexes({1, 2}, false);
    // Rows 1 and 2 are the cues at 15 and 30. Locking the one at 30 leaves a single cue to delete,
    // so the warning names that cue instead of giving a count.
    p->cues()[2]->setLocked(true);
    {
        logging::Capture log;
        p->deleteSelectedCues();
        EXPECT_TRUE(log.contains("err: not deleting locked cue at time 30.000000"));
        EXPECT_TRUE(log.contains("Delete \u201cCue 2\u201d at time"));
    }
    EXPECT_EQ(times(p->cues()), (std::vector<double>{0, 30, 45, 60}));
    // Under a full-screen output, which would cover the warning, the deletion goes ahead unasked.
    {
        cuestest::FullscreenCanvas fullscreen;
        // The prepared answer is Cancel. Had the alert been asked, the cue at 60 in row 3 would
        // have stayed, so its removal shows that the question was skipped.
        setAlertTestAnswer(kAlertAlternateReturn);
        shown->reloadData();
        shown->selectRowIndexes({3}, false);
        logging::Capture log;
        p->deleteSelectedCues();
        EXPECT_FALSE(log.contains("Delete \u201c"));
    }
    EXPECT_EQ(times(p->cues()), (std::vector<double>{0, 30, 45}));
    CuesPlugin::setSuppressDeleteWarning(true);
    // No answer is prepared here, so the deletion has to rest on the suppress flag alone.
    clearAlertTestAnswer();
    shown->reloadData();
    shown->selectRowIndexes({0}, false);
    p->deleteSelectedCues();
    EXPECT_EQ(times(p->cues()), (std::vector<double>{30, 45}));
}

TEST_F(CuesPluginTest, RenamesRetypesAndDeletionsOfDataSourcesReachTheCues) {
    auto p = addList();
    auto ds = p->dataSources()[0];
    // A media cue's target names a layer, not a data source, so neither the rename nor the
    // deletion below may touch it, although the text is the same.
    auto media = cueOn(*p, 70, "Float 1", kCueTypeMediaTrigger);
    auto group = p->createGroupForCues({cueOn(*p, 80, "Float 1")});
    p->cueValueDataSourceNameChangedFrom(ds, "Old");  // no cue on "Old": nothing
    EXPECT_EQ(p->cues()[0]->targetName(), "Float 1");
    // The node is renamed first because the call that follows is given only the old name and takes
    // the new one from the source.
    ds->cueNode()->setNodeName("Level");
    p->cueValueDataSourceNameChangedFrom(ds, "Float 1");
    EXPECT_EQ(p->cues()[0]->targetName(), "Level");
    EXPECT_EQ(group->subCueAtIndex(0)->targetName(), "Level");
    EXPECT_EQ(media->targetName(), "Float 1");
    p->cues()[1]->setLocked(true);
    p->deleteDataSource(ds, true);
    auto left = p->cues();
    ASSERT_EQ(left.size(), 3u);  // the locked cue, the media cue and the emptied group stay
    EXPECT_EQ(left[0]->startTime(), 15);
    // A locked cue outlives its data source but loses the link to it: no target name, and the type
    // falls back to none.
    EXPECT_FALSE(left[0]->targetName());
    EXPECT_EQ(left[0]->type(), kCueTypeNone);
}

TEST_F(CuesPluginTest, StoredSettingsAreClampedAndSnapshotsRoundTrip) {
    auto p = addList();
    p->cues()[1]->setCueName(std::string("Verse"));
    auto g = p->createGroupForCues({p->cues()[3], p->cues()[4]});
    // Takes the members out of the top level so that the snapshot holds them only inside their
    // group. The loaded list then ends with that group of two.
    p->cuesArray()->lockRemoveObject(g->subCueAtIndex(0));
    p->cuesArray()->lockRemoveObject(g->subCueAtIndex(1));
    p->resortAndFilterCuesArray();
    Value snap = p->createSnapshot();
    EXPECT_EQ(snap["kind"].asString(), "CuesPlugin");
    auto q = addList();
    q->loadSnapshot(snap);
    EXPECT_EQ(q->createLocalPresetSnapshot()["cues"], p->createLocalPresetSnapshot()["cues"]);
    EXPECT_EQ(q->cues()[1]->cueName(), "Verse");
    ASSERT_TRUE(q->cues().back()->isGroup());
    EXPECT_EQ(q->cues().back()->subCueCount(), 2);

    struct Case {
        Value bpm, beats;
        double wantBPM;
        int32_t wantBeats;
    } cases[] = {
        {-5.0, 0, 1, 1}, {0.0, -3, 1, 1}, {NAN, 1000000, 120, 9}, {140.0, 3, 140, 3}, {"x", "y", 120, 4},
    };
    for (const auto& cs : cases) {
        auto r = CuesPlugin::make();
        Value s = Value::dictionary({{"clockBPM", cs.bpm}, {"clockBeatsPerMeasure", cs.beats}});
        r->loadLocalPresetSnapshot(s);
        EXPECT_EQ(r->clockBPM(), cs.wantBPM) << cs.bpm.debugString();
        EXPECT_EQ(r->clockBeatsPerMeasure(), cs.wantBeats) << cs.beats.debugString();
        r->prepareToBeDeleted();
    }
    // An older list: "startTime" plus one frame, cues read as older cues.
    auto old = CuesPlugin::make();
    // At 30 frames per second one frame is 1/30 s, so the start of 2.0 becomes about 2.0333 and
    // the cue at 1.0 moves to about 1.0333.
    old->loadLocalPresetSnapshot(
        Value::dictionary({{"startTime", 2.0},
                           {"displayFPS", 30.0},
                           {"cues", Value::array({Value::dictionary({{"startTime", 1.0}, {"type", 2}})})}}));
    EXPECT_NEAR(old->startTime(), 2.0 + 1.0 / 30, 1e-9);
    ASSERT_EQ(old->cues().size(), 1u);
    EXPECT_NEAR(old->cues()[0]->startTime(), 1.0 + 1.0 / 30, 1e-9);
    old->prepareToBeDeleted();
}

// A stored cue or data source that is no dictionary is kept and named for the open's alert, and the next snapshot writes it back at its place among the good ones. Before,
// it was skipped and the next save lost it.
TEST_F(CuesPluginTest, StoredEntriesThatMakeNothingAreKeptAtTheirPlaces) {
    auto p = addList();
    // A name other than the default shows that the report's titles use the list's current name.
    p->setPluginName("Show Cues");
    Value snap = p->createSnapshot();
    const size_t cues = snap["cues"].size(), sources = snap["cuesDataSources"].size();
    ASSERT_GE(cues, 2u);
    // Index 1 here is reported as "cue 2", since the titles count from one and count the bad
    // entry's own place.
    snap["cues"].arrayPtr()->insert(snap["cues"].arrayPtr()->begin() + 1, Value("a cue"));
    snap["cuesDataSources"].arrayPtr()->insert(snap["cuesDataSources"].arrayPtr()->begin(), Value(int64_t(3)));
    // Has to exist before the load, as it gathers the entries kept while loading.
    KeptEntries::Report report;
    p->loadSnapshot(snap);
    EXPECT_EQ(p->cues().size(), cues);
    EXPECT_EQ(p->dataSources().size(), sources);
    EXPECT_EQ(report.titles(),
              (std::vector<std::string>{"cue data source 1 of \"Show Cues\"", "cue 2 of \"Show Cues\""}));
    const Value again = p->createSnapshot();
    EXPECT_EQ(again["cues"].size(), cues + 1);
    EXPECT_EQ(again["cues"].at(1), Value("a cue"));
    EXPECT_EQ(again["cuesDataSources"].at(0), Value(int64_t(3)));
    // Comparing the whole array shows that the good cues also come back unchanged and in order
    // around the kept entry.
    EXPECT_EQ(again["cues"], snap["cues"]);
}

TEST_F(CuesPluginTest, PastingKeepsSpacingFromTheTargetTime) {
    auto p = addList();
    p->deleteCues(p->cues());
    std::vector<Value> snaps;
    for (double t : {10.0, 12.0, 15.0}) snaps.push_back(CueValue::createAtStartTime(t)->createSnapshot());
    // The earliest cue lands on the target time and the others keep their distance: 10, 12, 15
    // become 30, 32, 35.
    p->insertCuesFromSnapshots(snaps, 30);
    EXPECT_EQ(times(p->cues()), (std::vector<double>{30, 32, 35}));
    // A negative target is raised to 0 before the offsets are added, giving 0, 2, 5. Clamping each
    // cue separately would have lost the spacing.
    p->insertCuesFromSnapshots(snaps, -4);
    EXPECT_EQ(times(p->cues()), (std::vector<double>{0, 2, 5, 30, 32, 35}));
}

TEST_F(CuesPluginTest, DataSourceNamesAreCleanedWhereverTheyComeIn) {
    auto p = addList();
    auto ds = p->dataSources()[0];
    p->createDataSourceOfType(kCueTypeFloat, std::string("Taken"));
    // An empty name leaves "Float 1", and the source's own name does not count as taken. In
    // "x[1]*" three characters each become an underscore, while parentheses are kept.
    struct Case {
        const char* typed;
        const char* want;
    } cases[] = {
        {"", "Float 1"},    {"Float 1", "Float 1"}, {"a/b", "a_b"},
        {"x[1]*", "x_1__"}, {"Taken", "Taken 1"},   {"Intro (loop)", "Intro (loop)"},
    };
    for (const auto& cs : cases) {
        EXPECT_EQ(p->renameDataSource(ds, cs.typed), cs.want) << cs.typed;
        EXPECT_EQ(ds->cueNodeName(), cs.want);
        EXPECT_EQ(p->cues()[0]->targetName(), cs.want);
        // Back to the starting name, so each case begins from "Float 1" and does not clash with
        // the one before.
        p->renameDataSource(ds, "Float 1");
    }
    EXPECT_TRUE(pluginstest::nodeExists("/Cue List 1/Float 1"));
    // Stored names: an empty one, a slash, a duplicate.
    Value snap = p->createLocalPresetSnapshot();
    Value sources = Value::array();
    for (const char* name : {"", "a/b", "Same", "Same"}) {
        // Copies a real stored source and changes only the name, so the name is the only thing the
        // load has to mend.
        Value d = snap["cuesDataSources"].at(0);
        d.set("nodeName", name);
        sources.push_back(d);
    }
    snap.set("cuesDataSources", sources);
    p->loadLocalPresetSnapshot(snap);
    std::vector<std::string> names;
    for (auto& d : p->dataSources()) names.push_back(d->cueNodeName().value_or("?"));
    // Loading replaces the earlier sources. The empty name becomes a numbered "Value", the slash
    // an underscore, and the second "Same" gets a number.
    EXPECT_EQ(names, (std::vector<std::string>{"Value 1", "a_b", "Same", "Same 1"}));
    EXPECT_TRUE(pluginstest::nodeExists("/Cue List 1"));
}

TEST_F(CuesPluginTest, CopiedCuesPasteAtTheSelectedCueAndForeignDataIsRefused) {
    auto p = addList();
    auto outline = p->outlineView();
    ASSERT_TRUE(outline);
    outline->reloadData();
    outline->selectRowIndexes({1, 2}, false);  // 15 and 30
    p->copySelectedCues();
    outline->selectRowIndexes({4}, false);  // 60
    p->pasteCues();
    // The copied cues were 15 s apart, so pasting at 60 gives 60 and 75. The cue already at 60
    // stays beside the new one.
    EXPECT_EQ(times(p->cues()), (std::vector<double>{0, 15, 30, 45, 60, 60, 75}));
    struct Case {
        const char* what;
        Value stored;
        const char* log;
    } cases[] = {
        {"an archive of another class", Value(Value::Data{'b', 'p', 'l', 'i', 's', 't'}),
         "err: the pasteboard holds no cues"},
        {"a lone string", Value("cue"), "err: the pasteboard holds no cues"},
        {"entries that are no dictionaries", Value::array({1, "x"}), "err: 2 pasted entries are no cue"},
    };
    for (const auto& c : cases) {
        logging::Capture log;
        EXPECT_FALSE(CuesPlugin::cueSnapshotsFromPasteboardValue(c.stored)) << c.what;
        EXPECT_TRUE(log.contains(c.log)) << c.what;
        // One line, however many foreign entries the payload holds.
        EXPECT_EQ(log.count("err: "), 1u) << c.what;
    }
    KXPasteboard::storeObject(Value::array({7}), "genCuesPboard", "copypasta");
    p->pasteCues();
    // Five default cues plus the two pasted earlier. The stored number adds nothing, and its value
    // of 7 has no bearing on the count.
    EXPECT_EQ(p->cues().size(), 7u);
}
