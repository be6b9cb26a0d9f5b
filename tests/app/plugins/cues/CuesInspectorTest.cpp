// "Cues Inspector": one list at a time follows the plug-in's inspection; its settings controls
// write through the list's setters and show the clamped values back; the unit fields follow
// the time-signature mode and the sync source; the navigation rows edit the jump receivers; the
// data-source table creates, renames, retypes, deletes (with the three answers) and takes
// drops of its own rows, of another list's and of foreign payloads; the CSV panels remember
// their folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/control/mirror/OSCQueryServerLookup.h"
#include "app/control/mirror/OSCSendDrag.h"
#include "app/control/oscquery/OSCQueryJSON.h"
#include "app/control/senders/LoopbackOSCOutPort.h"
#include "app/control/senders/OSCSender.h"
#include "app/foundation/windows/BottomBarPlusMinus.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "app/plugins/cues/CuesPluginOptions.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/SavePanel.h"
#include "tests/app/plugins/PluginsTestSupport.h"

namespace {
// Each test gets a fresh cue list that is already inspected, but the inspector is one shared
// object that outlives the test. Whatever a test leaves in it has to be undone in TearDown.
class CuesInspectorTest : public pluginstest::PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        inspector_ = CuesPluginOptionsInspector::shared();
        // The panels are checked before use, because the helpers below dereference them without
        // asking.
        ASSERT_TRUE(inspector_->tabView && inspector_->dsController && inspector_->navController);
        // The list joins the plug-in array before it is inspected, and inspecting it is what makes
        // the shared inspector pick it up.
        list_->pluginArray()->lockAddObject(plugin_ = CuesPlugin::make());
        plugin_->setInspected(true);
        refresh();
    }
    // Resets what is shared between tests: the prepared alert answer, the panel handler and the
    // remembered CSV folder. The inspector lets go of the list before the base fixture is torn
    // down.
    void TearDown() override {
        clearAlertTestAnswer();
        ui::SavePanel::setTestHandler({});
        // An empty value clears the remembered folder, so the panel test finds the Desktop default
        // whatever ran before it.
        UserDefaults::standard().setObject("lastCueListCSVExportLocation", Value());
        inspector_->uninspectAll();
        PluginsFixture::TearDown();
    }
    void refresh() {
        // The tables are marked first so that the refresh that follows covers them as well as the
        // plain controls.
        inspector_->setTablesNeedRefresh();
        inspector_->refresh();
    }
    // Types into a field and commits it.
    static void type(const Ref<ui::TextField>& field, const std::string& text) {
        field->setStringValue(text);
        field->sendAction();
    }
    static void toggle(const Ref<ui::Button>& box, bool on) {
        // The state is set before the action is sent, so the handler reads the new state.
        box->setState(on ? ui::ControlState::On : ui::ControlState::Off);
        box->sendAction();
    }
    std::vector<std::string> dataSourceNames() const {
        std::vector<std::string> out;
        // A data source without a name shows as "?", which keeps positions and count intact for
        // the comparisons.
        for (auto& ds : plugin_->dataSources()) out.push_back(ds->cueNodeName().value_or("?"));
        return out;
    }
    CuesPluginOptionsInspectorDSController& ds() { return *inspector_->dsController; }
    // Asks the controller as the table would, so a test sees what a row displays and not only what
    // the plug-in stores.
    Value cell(const Ref<ui::TableColumn>& column, long row) {
        return ds().objectValueForTableColumn(ds().tableView.get(), column.get(), row);
    }

    Ref<CuesPluginOptionsInspector> inspector_;
    Ref<CuesPlugin> plugin_;
};
}  // namespace

TEST_F(CuesInspectorTest, ShowsOneListAtATimeAndLetsGoOfADeletedOne) {
    EXPECT_EQ(inspector_->name(), "Cues Inspector");
    EXPECT_EQ(inspector_->inspectedPlugin(), plugin_);
    EXPECT_TRUE(plugin_->options()->inspected());
    auto other = CuesPlugin::make();
    list_->pluginArray()->lockAddObject(other);
    // Inspecting a second list takes the inspector over and ends the inspection of the first; no
    // explicit release is needed.
    other->setInspected(true);
    EXPECT_EQ(inspector_->inspectedPlugin(), other);
    EXPECT_FALSE(plugin_->options()->inspected());
    // Deleting the inspected list leaves the inspector empty. It does not fall back to the list
    // shown before.
    other->prepareToBeDeleted();
    EXPECT_EQ(inspector_->inspectedPlugin(), nullptr);
    EXPECT_EQ(inspector_->countOfObjectsInInspector(), 0);
}

TEST_F(CuesInspectorTest, SettingsControlsWriteThroughTheClampingSetters) {
    auto& i = *inspector_;
    // Beats mode is needed further down, where the start time is typed as a beat number.
    plugin_->setTimeSignatureMode(CueTimeSignatureMode::Beats);
    refresh();
    // The rows run in order and build on each other: "fast" is no number, so the 133.00 of the row
    // before stays. Out-of-range input goes to the nearest limit, such as 0.5 to 1.00 or 12 to 9.
    // The beats end at 4, which the start-time check below needs.
    struct Case {
        Ref<ui::TextField> field;
        const char* typed;
        const char* shown;
    } cases[] = {
        {i.defaultBPMField, "0.5", "1.00"},      {i.defaultBPMField, "133", "133.00"},
        {i.defaultBPMField, "fast", "133.00"},   {i.clockDivisionsField, "12", "9"},
        {i.clockBeatsPerMeasureField, "0", "1"}, {i.clockBeatsPerMeasureField, "4", "4"},
        {i.displayFPSField, "240", "100.00"},    {i.displayFPSField, "25", "25.00"},
    };
    for (const auto& c : cases) {
        type(c.field, c.typed);
        // The refresh rewrites the field from the list, so the comparison sees the stored value
        // and not the text just typed.
        refresh();
        EXPECT_EQ(c.field->stringValue(), c.shown) << c.typed;
    }
    EXPECT_EQ(plugin_->clockBeatsPerMeasure(), 4) << "the divisions field leaves the beats alone";
    EXPECT_EQ(plugin_->clockDivisions(), 9);

    toggle(i.loopPlaybackButton, false);
    EXPECT_EQ(plugin_->loopMode(), 1);
    toggle(i.loopPlaybackButton, true);
    EXPECT_EQ(plugin_->loopMode(), 2);
    toggle(i.publishHSVAButton, true);
    // The two colour boxes add up: HSVA alone gives 2, and RGBA switched on as well gives 3.
    EXPECT_EQ(plugin_->colorMode(), 2);
    toggle(i.publishRGBAButton, true);
    EXPECT_EQ(plugin_->colorMode(), 3);
    // Pairs a check box with the getter it should change. Flipping whatever the getter returns
    // first makes the loop independent of the defaults.
    for (auto [box, get] : std::initializer_list<std::pair<Ref<ui::Button>, bool (CuesPlugin::*)() const>>{
             {i.autoPauseButton, &CuesPlugin::autoPauseAtCues},
             {i.autoFollowButton, &CuesPlugin::autoFollowTime},
             {i.autoMarksButton, &CuesPlugin::autoSliderMarks},
             {i.preloadMediaButton, &CuesPlugin::preloadMedia},
             {i.slaveToSyncButton, &CuesPlugin::slaveToSync}}) {
        // The outer parentheses are required, because a call binds tighter than the member-pointer
        // operator.
        const bool was = ((*plugin_).*get)();
        toggle(box, !was);
        EXPECT_EQ(((*plugin_).*get)(), !was) << box->title();
    }
    i.displayModeButton->selectItemAtIndex(2);
    EXPECT_EQ(plugin_->timeDisplayMode(), 2);
    i.clipDisplayPUB->selectItemAtIndex(0);
    EXPECT_EQ(plugin_->clipDisplayMode(), 0);
    // They are item pop-ups: a receiver's choice on its own thread reaches the list, though a
    // refresh runs before it does (before, plain pop-ups that no receiver reached).
    for (const Ref<KXPopUpButton>& popUp : {i.displayModeButton, i.clipDisplayPUB}) {
        Ref<PopUpButtonUIObject> model = popUp->popUpButtonUIObject();
        ASSERT_TRUE(model);
        // Joining at once means the choice is complete, while its effect on the list still waits
        // in the main queue. The refresh in between must not put the old selection back, and
        // draining then delivers the choice. Index 1 differs from the 2 and 0 chosen above, so a
        // lost choice would show.
        std::thread([&] { model->selectItemAtIndex(1); }).join();
        refresh();
        dispatch::drainMainQueue();
    }
    EXPECT_EQ(plugin_->timeDisplayMode(), 1);
    EXPECT_EQ(plugin_->clipDisplayMode(), 1);

    // The start time in the mode's text: beat 9 of 4-beat measures is 2 measures in.
    type(i.startTimeField, "9");
    EXPECT_DOUBLE_EQ(plugin_->startTime(), 2.0);
    EXPECT_EQ(i.startTimeField->stringValue(), "9");
    // Changing the mode leaves the stored 2.0 as it is and only writes it in the new form; the
    // field updates without a refresh.
    i.timeSignatureModeButton->selectItemAtIndex(int(CueTimeSignatureMode::Seconds));
    EXPECT_EQ(plugin_->timeSignatureMode(), CueTimeSignatureMode::Seconds);
    EXPECT_EQ(i.startTimeField->stringValue(), "2.00");
}

TEST_F(CuesInspectorTest, UnitFieldsFollowTheModeAndTheSyncSource) {
    auto& i = *inspector_;
    // The frame-rate field and the tempo fields are never shown together. Seconds and Index need
    // neither, so the caption is hidden too and there is no text to compare.
    struct Case {
        CueTimeSignatureMode mode;
        bool fps, tempo;
        const char* caption;
    } cases[] = {
        {CueTimeSignatureMode::Beats, false, true, "BPM"},    {CueTimeSignatureMode::Measures, false, true, "BPM"},
        {CueTimeSignatureMode::SMPTE, true, false, "FPS"},    {CueTimeSignatureMode::Seconds, false, false, nullptr},
        {CueTimeSignatureMode::Index, false, false, nullptr},
    };
    for (const auto& c : cases) {
        plugin_->setTimeSignatureMode(c.mode);
        refresh();
        // A plain number for the failure messages, since a scoped enum cannot be streamed.
        const int mode = int(c.mode);
        EXPECT_EQ(i.displayFPSField->isHidden(), !c.fps) << mode;
        for (const auto& f : {i.defaultBPMField, i.clockBeatsPerMeasureField, i.clockDivisionsField}) {
            EXPECT_EQ(f->isHidden(), !c.tempo) << mode;
            // Editing depends on the sync source alone: the fields stay editable even in the modes
            // that hide them.
            EXPECT_TRUE(f->isEditable()) << "no clock is followed";
        }
        EXPECT_EQ(i.signatureUnitsField->isHidden(), c.caption == nullptr) << mode;
        if (c.caption) {
            EXPECT_EQ(i.signatureUnitsField->stringValue(), c.caption) << mode;
        }
    }
    // A clock picked in the inspector's copy of the sync pop-up: the list follows it in
    // measures and the tempo fields follow the clock.
    auto clock = addClock();
    Ref<PopUpButtonUIObject> picker = plugin_->clockReceiver()->popUpButton();
    ASSERT_TRUE(picker) << "the list has its sync pop-up";
    refresh();
    // Both sides share one model object, which is why a choice made in the inspector reaches the
    // list and the selected entries agree afterwards.
    EXPECT_EQ(i.timeSyncPickerPUB->myObject(), picker) << "the inspector shows the list's own pop-up";
    const int32_t entry = picker->indexOfItemWithTitle(clock->pluginName());
    // A negative index would mean the clock never made it into the pop-up, and activating it would
    // be pointless.
    ASSERT_GE(entry, 0);
    // Acts as the user's pick. The change arrives through the main queue, so it has to be drained
    // before the list is checked.
    i.timeSyncPickerPUB->noteActivated(entry);
    dispatch::drainMainQueue();
    EXPECT_EQ(plugin_->timeCodeClockReceiverMode(), 1);
    EXPECT_EQ(plugin_->timeSignatureMode(), CueTimeSignatureMode::Measures);
    refresh();
    EXPECT_EQ(picker->indexOfSelectedItem(), i.timeSyncPickerPUB->indexOfSelectedItem());
    for (const auto& f : {i.defaultBPMField, i.clockBeatsPerMeasureField, i.clockDivisionsField}) {
        EXPECT_FALSE(f->isHidden());
        // The tempo fields stay visible to show the clock's values, but the clock now owns them.
        EXPECT_FALSE(f->isEditable());
    }
}

TEST_F(CuesInspectorTest, NavigationRowsEditTheJumpReceivers) {
    auto& nav = *inspector_->navController;
    ASSERT_EQ(nav.numberOfRowsInTableView(nullptr), 3);
    const std::vector<std::string> names = {"Jump To Cue By Float", "Jump To Cue By Index", "Jump To Cue By Title"};
    // Same order as the names above: the row number picks the receiver, so the two lists must stay
    // in step.
    const std::vector<Ref<KXNodeReceiver>> receivers = {plugin_->setByFloatReceiver(), plugin_->setByIndexReceiver(),
                                                        plugin_->setByNameReceiver()};
    nav.tableView->reloadData();
    for (long row = 0; row < 3; ++row) {
        // Passing true creates the node, so the path written next refers to an address that
        // exists.
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Mouse/X" + std::to_string(row), true);
        EXPECT_EQ(nav.objectValueForTableColumn(nullptr, nav.nameColumn.get(), row).toString(), names[row]);
        // Writing a path also switches the receiver on; no separate edit of the enabled column is
        // needed.
        nav.setObjectValue(nullptr, nav.pathColumn.get(), row, Value("/Mouse/X" + std::to_string(row)));
        EXPECT_EQ(receivers[row]->srcString(), "/Mouse/X" + std::to_string(row));
        EXPECT_TRUE(receivers[row]->enabled());
        EXPECT_EQ(nav.objectValueForTableColumn(nullptr, nav.enabledColumn.get(), row).toInt(), 1);
    }
    // The source menu's clear item on row 1.
    tableviews::selectRowIndex(*nav.tableView, 1);
    // An empty address disconnects that one receiver and disables it. Row 0 keeps its source,
    // which shows that the other rows are not touched.
    nav.oscNodeChosen("");
    EXPECT_FALSE(plugin_->setByIndexReceiver()->enabled());
    EXPECT_EQ(nav.objectValueForTableColumn(nullptr, nav.pathColumn.get(), 1).toString(), "/<No Src Chosen>");
    EXPECT_TRUE(plugin_->setByFloatReceiver()->enabled());
    // Only the nodes made here go: "/Mouse" and its "X" and "Y" are built in.
    for (long row = 0; row < 3; ++row)
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/Mouse/X" + std::to_string(row));
}

TEST_F(CuesInspectorTest, DataSourceTableCreatesEditsAndDeletes) {
    auto& d = ds();
    // A new list already has one data source, so the edits below go to row 1 and leave row 0 as
    // the name to collide with.
    ASSERT_EQ(d.numberOfRowsInTableView(nullptr), 1);
    EXPECT_EQ(cell(d.nameColumn, 0).toString(), "Float 1");
    EXPECT_EQ(cell(d.typeColumn, 0).toInt(), 0);
    EXPECT_EQ(cell(d.interpolationColumn, 0).toInt(), 1);
    // A press of a bar button, as the bar's view hands it to the sprite.
    auto press = [](const Ref<KXSprite>& sprite) {
        const gfx::Point at{sprite->rect().midX(), sprite->rect().midY()};
        sprite->receivedEvent(kKXSpriteMouseDown, at, 0);
        sprite->receivedEvent(kKXSpriteMouseUp, at, 0);
    };
    ASSERT_TRUE(d.bottomBar->newButton() && d.bottomBar->deleteButton());
    press(d.bottomBar->newButton());
    // The new name carries the new row count: the second row becomes "Value 2", whatever the first
    // is called.
    EXPECT_EQ(dataSourceNames(), (std::vector<std::string>{"Float 1", "Value 2"}));

    // The edits apply to row 1 one after another, so the order matters. "/" and "[" become "_",
    // and an empty name is ignored, which is why "Lights_Dim" shows twice. Types and curves can be
    // given by index or by title: "String" is 4, "Ease Out" is 3. Type 9 does not exist and the
    // float type stays.
    struct Edit {
        Ref<ui::TableColumn> column;
        Value typed;
        Value shown;
    } edits[] = {
        {d.nameColumn, Value("Float 1"), Value("Float 1 1")},  // taken: numbered
        {d.nameColumn, Value("Lights/Dim"), Value("Lights_Dim")},
        {d.nameColumn, Value(""), Value("Lights_Dim")},
        {d.nameColumn, Value("a["), Value("a_")},
        {d.typeColumn, Value(int64_t(3)), Value(int64_t(3))},
        {d.typeColumn, Value("String"), Value(int64_t(4))},
        {d.interpolationColumn, Value(int64_t(2)), Value(int64_t(-1))},  // strings do not fade
        {d.typeColumn, Value(int64_t(0)), Value(int64_t(0))},
        {d.interpolationColumn, Value("Ease Out"), Value(int64_t(3))},
        {d.typeColumn, Value(int64_t(9)), Value(int64_t(0))},
    };
    for (const auto& e : edits) {
        d.setObjectValue(d.tableView.get(), e.column.get(), 1, e.typed);
        EXPECT_EQ(cell(e.column, 1), e.shown) << e.column->identifier() << " " << e.typed.debugString();
    }
    // The name survived the type changes after it. The cue below depends on this, since it finds
    // its data source by name.
    EXPECT_EQ(plugin_->dataSources()[1]->cueNodeName(), "a_");

    // One cue on the new data source; the three answers of the deletion alert.
    auto cue = plugin_->createCueAtTime(5);
    cue->justSetType(kCueTypeFloat);
    cue->setTargetName(std::string("a_"));
    // Counted after the cue is made, so that "Keep Cues" can be checked as no change at all.
    const size_t before = plugin_->cues().size();
    tableviews::selectRowIndex(*d.tableView, 1);
    {
        // The answers map to the alert's buttons: other is Cancel, alternate is Keep Cues and
        // default is Yes. The answer must be set before the press, because the alert is answered
        // during it.
        setAlertTestAnswer(kAlertOtherReturn);
        // The alert's text goes to the log in tests, which is where the question can be read.
        logging::Capture log;
        press(d.bottomBar->deleteButton());
        EXPECT_TRUE(log.contains("Delete data-source \u201ca_\u201d and its associated cues?"));
        EXPECT_EQ(dataSourceNames().size(), 2u) << "Cancel changes nothing";
    }
    setAlertTestAnswer(kAlertAlternateReturn);
    // Row 1 is still selected because Cancel changed nothing.
    d.deleteSelectedDataSources();
    EXPECT_EQ(dataSourceNames(), std::vector<std::string>{"Float 1"});
    EXPECT_EQ(plugin_->cues().size(), before) << "Keep Cues";
    // "Yes" takes the data source's cues with it.
    tableviews::selectRowIndex(*d.tableView, 0);
    setAlertTestAnswer(kAlertDefaultReturn);
    d.deleteSelectedDataSources();
    EXPECT_TRUE(dataSourceNames().empty());
    // The cue left over targets "a_", whose data source went earlier; deleting "Float 1" does not
    // concern it.
    EXPECT_EQ(plugin_->cues().size(), 1u);
}

TEST_F(CuesInspectorTest, DataSourceDropsMoveCopyAndRefuseForeignPayloads) {
    auto& d = ds();
    // Three rows of different types, so that the order can be read from the names.
    plugin_->createDataSourceOfType(kCueTypeBool);
    plugin_->createDataSourceOfType(kCueTypeIndex);
    d.tableView->reloadData();
    ASSERT_EQ(dataSourceNames(), (std::vector<std::string>{"Float 1", "Bool 1", "Index 1"}));
    auto pb = ui::Pasteboard::pasteboardWithUniqueName();

    // Row 0 dropped at the end moves it there.
    ASSERT_TRUE(d.writeRowsToPasteboard({0}, *pb));
    // The drop row counts gaps before the move: 3 is the gap after the last of three rows, not an
    // index in the shortened list.
    EXPECT_TRUE(d.acceptDrop(*pb, 3, false, false));
    EXPECT_EQ(dataSourceNames(), (std::vector<std::string>{"Bool 1", "Index 1", "Float 1"}));
    // The same drag as a copy leaves it and adds a copy of its kind at the drop row.
    ASSERT_TRUE(d.writeRowsToPasteboard({2}, *pb));
    // The last argument asks for a copy. It keeps the float type but gets a new name from the
    // count, "Value 4" as the fourth row.
    EXPECT_TRUE(d.acceptDrop(*pb, 0, false, true));
    EXPECT_EQ(dataSourceNames(), (std::vector<std::string>{"Value 4", "Bool 1", "Index 1", "Float 1"}));
    EXPECT_EQ(plugin_->dataSources()[0]->type(), kCueTypeFloat);

    // Another list's data source, a name this list lacks: a copy.
    auto other = CuesPlugin::make();
    list_->pluginArray()->lockAddObject(other);
    other->createDataSourceOfType(kCueTypeColor);
    // A drag carries an array of data-source snapshots, even for a single one.
    Value snaps = Value::array();
    snaps.push_back(other->findDataSourceWithName("Color 1")->createSnapshot());
    pb->declareTypes({cuesinspector::kDataSourceDragType});
    pb->setPropertyList(snaps, cuesinspector::kDataSourceDragType);
    EXPECT_TRUE(d.acceptDrop(*pb, 1, false, false));
    // Four rows before and one more now. The new row sits at the drop position 1 and keeps the
    // colour type.
    ASSERT_EQ(dataSourceNames().size(), 5u);
    EXPECT_EQ(plugin_->dataSources()[1]->type(), kCueTypeColor);

    // Foreign payloads: a lone value, entries that are no dictionaries, bytes that are no
    // property list. Each is refused and the table stays as it was.
    const auto kept = dataSourceNames();
    // The outer shape is right, an array, and only the entries are wrong. The text equals an
    // existing name, which must not be enough to match a row.
    Value strings = Value::array();
    for (int i = 0; i < 1000; ++i) strings.push_back(Value("Float 1"));
    const Value payloads[] = {Value("NSKeyedArchiver"), strings};
    for (const Value& payload : payloads) {
        pb->declareTypes({cuesinspector::kDataSourceDragType});
        pb->setPropertyList(payload, cuesinspector::kDataSourceDragType);
        // A new capture for each payload, so the count of one cannot include lines of the one
        // before.
        logging::Capture log;
        EXPECT_FALSE(d.acceptDrop(*pb, 0, false, false)) << payload.debugString();
        // One line, however many foreign entries the payload holds.
        EXPECT_EQ(log.count("err: "), 1u) << payload.debugString();
    }
    {
        logging::Capture log;
        // The drag type is still declared from the loop's last pass, so only the content is set
        // again. The single log line gives the number of bad entries.
        pb->setPropertyList(strings, cuesinspector::kDataSourceDragType);
        d.acceptDrop(*pb, 0, false, false);
        EXPECT_TRUE(log.contains("1000 dropped data sources are no dictionary"));
    }
    pb->declareTypes({cuesinspector::kDataSourceDragType});
    const std::string archive = "bplist00\xd4\x01\x02\x03\x04$archiver";
    // Written as raw data, because setPropertyList would encode the bytes properly and the reader
    // would have nothing to refuse.
    pb->setData(Value::Data(archive.begin(), archive.end()), cuesinspector::kDataSourceDragType);
    EXPECT_FALSE(d.acceptDrop(*pb, 0, false, false));
    EXPECT_EQ(dataSourceNames(), kept);
}

namespace {
// A remote OSCQuery server with one mirrored tree, found by its full name.
class RemoteServer : public J5OSCQueryServerProtocol {
public:
    // The drag dictionaries below name their server by this text, and the finder compares against
    // it.
    std::string fullName() const override { return "Remote"; }
    Ref<J5OSCAddressSpace> addressSpace() const override { return space; }
    Ref<OSCOutPort> outPort() const override { return port; }
    Ref<J5OSCAddressSpace> space = J5OSCAddressSpace::make();
    Ref<OSCOutPort> port = LoopbackOSCOutPort::make("Remote Port", "127.0.0.1", 9100);
};
}  // namespace

// Values and nodes dragged out of the OSCQuery browser and dropped between the table's rows,
// through the table's own drop handling: each value a data source sending to the remote.
TEST_F(CuesInspectorTest, RemoteValuesAndNodesDroppedOnTheTableBecomeDataSources) {
    auto server = std::make_shared<RemoteServer>();
    // The lambda holds its own reference to the server, so the server lives as long as the finder
    // is installed. Any other name gives an empty pointer, as for a server that is not there.
    oscqueryservers::finder.install(
        [server](const std::string& name) { return name == "Remote" ? server : std::shared_ptr<RemoteServer>(); });
    std::string many;
    // Builds 300 one-value nodes, /many/v0 to /many/v299, which is more than the 256 a single drop
    // may create. The comma goes before each entry except the first.
    for (int i = 0; i < 300; ++i)
        many += (i ? "," : "") + std::string("\"v") + std::to_string(i) + "\": {\"FULL_PATH\": \"/many/v" +
                std::to_string(i) + "\", \"TYPE\": \"f\"}";
    // "freq" holds one float and "pad" two; the type text has one letter per value. The drops
    // below depend on this difference.
    server->space->populateWithOSCQueryJSON(*oscqueryjson::valueFromString(R"({"FULL_PATH": "/", "CONTENTS": {
        "synth": {"FULL_PATH": "/synth", "CONTENTS": {
            "freq": {"FULL_PATH": "/synth/freq", "TYPE": "f", "RANGE": [{"MIN": 20, "MAX": 20000}]},
            "pad":  {"FULL_PATH": "/synth/pad", "TYPE": "ff"}}},
        "many": {"FULL_PATH": "/many", "CONTENTS": {)" + many + "}}}}"));
    auto& d = ds();
    d.tableView->reloadData();
    ASSERT_EQ(dataSourceNames().size(), 1u);
    auto dropOnTable = [&](const Value& dict, const char* type) {
        auto pb = ui::Pasteboard::pasteboardWithUniqueName();
        pb->declareTypes({type});
        pb->setData(oscsenddrag::dataForDragDict(dict), type);
        // A point close to the table's top edge, given in window coordinates, drops above the
        // first row. New data sources therefore appear at index 0.
        ui::DraggingInfo info{pb, d.tableView->convertPointToView({5, 1}, nullptr), ui::kDragOperationGeneric};
        // Entering must be accepted even for drags that fail later: the content is judged only
        // when the drop is performed, and that result is what the helper returns.
        EXPECT_NE(d.tableView->draggingEntered(info), ui::kDragOperationNone) << type;
        return d.tableView->performDragOperation(info);
    };
    // Returns an empty text if there is no sender or it is not an OSC one, so a missing sender
    // fails the comparison instead of crashing.
    auto senderAddress = [](const Ref<CueValueDataSource>& ds) {
        auto sender = ds->dataSenderCount() ? ds->dataSenderAtIndex(0) : nullptr;
        return sender && sender->oscSender() ? sender->oscSender()->msgAddress() : std::string();
    };

    // "a" is the node's address and "i" the position of the value within the node.
    const Value freq = oscsenddrag::valueDragDict(Value::dictionary({{"a", "/synth/freq"}, {"i", 0}}), "Remote");
    ASSERT_TRUE(dropOnTable(freq, kOSCSendDragValueType));
    ASSERT_EQ(dataSourceNames().size(), 2u);
    auto made = plugin_->dataSources()[0];
    EXPECT_EQ(made->cueNodeName(), "freq 1");
    EXPECT_EQ(made->type(), kCueTypeFloat);
    EXPECT_EQ(senderAddress(made), "/synth/freq");

    // One value of a node of two cannot be sent alone: its sender would set the node's first value.
    logging::Capture log;
    // The two positions fail for different reasons: 1 is not the first value, and 0 is the first
    // but belongs to a node that expects a list.
    for (int index : {0, 1})
        EXPECT_FALSE(
            dropOnTable(oscsenddrag::valueDragDict(Value::dictionary({{"a", "/synth/pad"}, {"i", index}}), "Remote"),
                        kOSCSendDragValueType))
            << index;
    EXPECT_TRUE(log.contains("dragged node value isn't the first item"));
    EXPECT_TRUE(log.contains("dragged node value requires a list"));
    ASSERT_EQ(dataSourceNames().size(), 2u);

    // A node: one data source per node of one value below it.
    ASSERT_TRUE(dropOnTable(oscsenddrag::nodeDragDict("/synth", "Remote"), kOSCSendDragNodeType));
    // Only one more: "freq" has a single value and is taken, while "pad" with its two is passed
    // over.
    ASSERT_EQ(dataSourceNames().size(), 3u);
    EXPECT_EQ(senderAddress(plugin_->dataSources()[0]), "/synth/freq");
    // A node of more values than the cap makes the cap's worth.
    ASSERT_TRUE(dropOnTable(oscsenddrag::nodeDragDict("/many", "Remote"), kOSCSendDragNodeType));
    // The first 256 of the 300 are kept and the rest dropped with a log line; the drop as a whole
    // still succeeds.
    EXPECT_EQ(dataSourceNames().size(), 3u + CuesPlugin::kMaxNodeDropDataSources);
    EXPECT_TRUE(log.contains("more than 256 values"));
    // A value of a server nobody lists makes nothing.
    const auto kept = dataSourceNames().size();
    // The address is valid on "Remote", so only the unknown server name can be the reason for the
    // refusal.
    EXPECT_FALSE(dropOnTable(oscsenddrag::valueDragDict(Value::dictionary({{"a", "/synth/freq"}, {"i", 0}}), "Gone"),
                             kOSCSendDragValueType));
    EXPECT_EQ(dataSourceNames().size(), kept);
    // The finder is shared by the whole program, so it is cleared here and releases the server
    // with it.
    oscqueryservers::finder.reset();
}

TEST_F(CuesInspectorTest, CSVPanelsStartOnTheDesktopThenTheLastFolder) {
    std::vector<std::pair<std::string, std::string>> shown;
    // The process number keeps test runs side by side out of each other's folder.
    const std::string folder = ::testing::TempDir() + "/cues-inspector-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/list.csv";
    // Stands in for the user: notes what the panel offered and picks the file. The folder must
    // exist already, because the export writes straight into it.
    ui::SavePanel::setTestHandler([&](const ui::SavePanel& panel) {
        shown.emplace_back(panel.directory(), panel.nameFieldStringValue());
        return std::vector<std::string>{file};
    });
    inspector_->exportButton->performClick();
    ASSERT_EQ(shown.size(), 1u);
    // No folder is remembered yet, so the Desktop is offered, with the plug-in's name as the file
    // name.
    EXPECT_EQ(shown[0], std::make_pair(paths::expandTilde("~/Desktop"), plugin_->pluginName()));
    EXPECT_TRUE(std::filesystem::exists(file));
    // Records the message instead of the file name this time. An empty result means the panel was
    // cancelled, so nothing is imported.
    ui::SavePanel::setTestHandler([&](const ui::SavePanel& panel) {
        shown.emplace_back(panel.directory(), panel.message());
        return std::vector<std::string>{};
    });
    inspector_->importButton->performClick();
    ASSERT_EQ(shown.size(), 2u);
    // The import panel opens in the folder of the exported file, so both panels share one
    // remembered place.
    EXPECT_EQ(shown[1], std::make_pair(folder, std::string("Choose the import cues csv")));
    std::filesystem::remove_all(folder);
}
