// The numeric-effect chain inspector, the data-sender table and the cue data-source
// inspector, driven through their controls: the receiver's value follows the chain's edits,
// senders are added, configured, moved and deleted, and bad row drops change nothing.

#include "app/control/inspectors/CueValueDataSourceInspector.h"
#include "app/control/inspectors/DragPayloads.h"
#include "app/control/inspectors/NumFXChainInspector.h"
#include "app/control/numfx/core/NumFXObject.h"
#include "app/control/numfx/manager/NumFXChainManager.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "tests/app/control/cues/CueTestSupport.h"
#include "tests/app/control/inspectors/InspectorTestSupport.h"
#include "tests/app/foundation/controls/RowDragSupport.h"

using namespace inspectortest;
using controltest::PlainFloatDelegate;
using controltest::uniquePath;

namespace {

// An asset whose snapshot is whatever the test puts in snap. The inspector reads the filters to
// add from that dictionary's "itemArray", where each entry names its filter by "className".
struct SavedChain : NumFXAssetProtocol {
    Value snap;
    Value assetSnapDict() const override { return snap; }
    int32_t type() const override { return 0; }
    std::string resourceName() const override { return ""; }
};

// The value a receiver hands on for one input.
double through(const Ref<FloatNodeReceiver>& r, const Ref<PlainFloatDelegate>& owner, double in) {
    {
        // Old values go first, so that whatever is found after the send belongs to this input. The
        // block ends before the send so that the lock is not held while the value is delivered.
        std::lock_guard lk(owner->lock);
        owner->values.clear();
    }
    send(r->srcString(), OSCValue::createWithDouble(in));
    std::lock_guard lk(owner->lock);
    // -1 means that nothing arrived; the inputs used here give results from 0.25 to 0.7, so it
    // cannot be mistaken for one.
    return owner->values.empty() ? -1 : owner->values.back();
}

}  // namespace

// One chain is edited through the inspector and through its filters, and after each edit the same
// input, 0.25, is sent through the receiver. The steps build on each other: order, bypass state
// and count carry over from one check to the next.
TEST(NumFXChainInspector, AddingReorderingBypassingAndRemovingFiltersChangeTheReceiversValue) {
    auto inspector = NumFXChainInspector::install();
    auto r = FloatNodeReceiver::createWithSrc(uniquePath("/OSC/chain"), true);
    auto owner = PlainFloatDelegate::make();
    r->setDelegate(owner);
    auto chain = NumFXChainManager::mainManager()->createNumFXChain();
    // The receiver runs its values through this chain, so edits made in the inspector show up in
    // what the owner gets.
    r->setNumFXChain(chain);
    NumFXChain::inspectorInstance().inspectThisObject(chain);
    inspector->refresh();
    // The tab view follows this flag: tab 1 while the chain can be edited, tab 0 once it is
    // read-only.
    inspector->setChainEditable(true);
    EXPECT_EQ(inspector->saveAsVsAddNewTabView->selectedTabViewIndex(), 1);
    EXPECT_EQ(inspector->scrollView->documentView(), chain->chainView());

    auto saved = std::make_shared<SavedChain>();
    saved->snap = Value::dictionary({{"itemArray", Value::array({Value::dictionary({{"className", "Multiply"}}),
                                                                 Value::dictionary({{"className", "Offset"}})})}});
    inspector->addAssetItem("Scale and shift", saved);
    // Index 0 is the pop-up's title item, so the first asset sits at 1.
    choose(inspector->assetFXPopUpButton, 1);
    // The choice takes effect through the main queue; the count is only checked once that has been
    // emptied.
    dispatch::drainMainQueue();
    ASSERT_EQ(chain->count(), 2);
    EXPECT_EQ(std::dynamic_pointer_cast<KXPopUpButton>(inspector->assetFXPopUpButton)->indexOfSelectedItem(), 0)
        << "the pop-up acts as a menu button";
    // The filters stand in the order of the snapshot's array, so Multiply is at 0 and Offset at 1.
    auto multiply = std::dynamic_pointer_cast<NumFXObject>(chain->itemArray()->lockObjectAtIndex(0));
    auto offset = std::dynamic_pointer_cast<NumFXObject>(chain->itemArray()->lockObjectAtIndex(1));
    ASSERT_TRUE(multiply && offset);
    // The factor and the shift are set in the sliders' own units, so the sums below can be worked
    // by hand: 0.25 * 2 + 0.1 = 0.6.
    multiply->slider("multiplySlider")->setRangedValue(2, true);
    offset->slider("offsetSlider")->setRangedValue(0.1, true);
    EXPECT_NEAR(through(r, owner, 0.25), 0.6, 1e-6) << "(v * 2) + 0.1";

    // The same two filters in the other order give (0.25 + 0.1) * 2 = 0.7, so the result shows
    // which one runs first.
    offset->moveToBeginningOfChain();
    EXPECT_NEAR(through(r, owner, 0.25), 0.7, 1e-6) << "(v + 0.1) * 2";

    // The element view's switch drives the filter's enable button (the view's own test).
    ASSERT_TRUE(multiply->enabled());
    // Turning the enable button off turns bypass on. Only the offset is left working: 0.25 + 0.1 =
    // 0.35.
    multiply->enableButton()->setBoolValue(false, true);
    EXPECT_TRUE(multiply->bypass());
    EXPECT_NEAR(through(r, owner, 0.25), 0.35, 1e-6) << "the bypassed multiply passes its input through";

    // The multiply is still bypassed, so with the offset gone the input comes out unchanged at
    // 0.25. Enabling it again below gives 0.5.
    offset->removeFromChain();
    EXPECT_EQ(chain->count(), 1);
    EXPECT_NEAR(through(r, owner, 0.25), 0.25, 1e-6);
    multiply->enableButton()->setBoolValue(true, true);
    EXPECT_NEAR(through(r, owner, 0.25), 0.5, 1e-6);

    // What the inspector built survives the receiver's snapshot.
    auto copy = FloatNodeReceiver::createWithSrc("", false);
    // The copy starts with no source and no chain of its own making, so the one filter counted
    // below can only come from the snapshot.
    copy->loadSnapshot(r->createSnapshot());
    ASSERT_TRUE(copy->numFXChain());
    EXPECT_EQ(copy->numFXChain()->count(), 1);

    inspector->setChainEditable(false);
    EXPECT_EQ(inspector->saveAsVsAddNewTabView->selectedTabViewIndex(), 0);
    // No tab button brings the "Add Asset" pop-up back to a read-only chain (the buttons come
    // from the item-control library, as in the application).
    ASSERT_TRUE(KXButton::initWithFrame(gfx::Rect(0, 0, 10, 10))) << "the library that makes tab buttons";
    // The count is asserted first because the loop below would pass without checking anything if
    // the array were empty.
    ASSERT_EQ(inspector->saveAsVsAddNewTabView->buttonArray()->lockCount(), 2u);
    inspector->saveAsVsAddNewTabView->buttonArray()->lockForEach(
        [](const Ref<ui::View>& button) { EXPECT_TRUE(button->isHidden()); });
    EXPECT_FALSE(inspector->scrollView->allowDrop());

    // Two chains at once (the framework's base operation) show no chain.
    auto other = NumFXChainManager::mainManager()->createNumFXChain();
    // The qualified name calls the base class's version directly, which adds the second chain to
    // the inspected ones instead of replacing the first.
    inspector->InspectorObject::inspectThisObjectToo(other);
    inspector->refresh();
    EXPECT_FALSE(inspector->scrollView->documentView());
    // The inspector is shared, so the chain is let go here and not left for the next test to find.
    NumFXChain::uninspectAll();
    EXPECT_FALSE(chain->inspected());
}

// The asset pop-up is an item pop-up: its description follows the inspector's, an asset chosen by
// an item's receiver joins the chain, and a new asset list keeps the receivers of the items that
// stay. Before, the pop-up was a plain one that no description reached and no receiver could use.
TEST(NumFXChainInspector, TheAssetPopUpIsAnItemPopUpWhoseItemsKeepTheirReceivers) {
    auto inspector = NumFXChainInspector::install();
    const Ref<KXPopUpButton>& popUp = std::dynamic_pointer_cast<KXPopUpButton>(inspector->assetFXPopUpButton);
    ASSERT_TRUE(popUp && popUp->popUpButtonUIObject());
    const Ref<PopUpButtonUIObject> model = popUp->popUpButtonUIObject();
    // The model's description is built from the inspector's, followed by " -> Add Asset".
    inspector->setUIItemDescription("Receiver 7");
    // rfind with position 0 matches only at the very start, so this is a prefix test: more text
    // may follow the expected part.
    EXPECT_EQ(model->uiItemDescription().rfind(inspector->uiItemDescription() + " -> Add Asset", 0), 0u)
        << model->uiItemDescription();

    auto chain = NumFXChainManager::mainManager()->createNumFXChain();
    NumFXChain::inspectorInstance().inspectThisObject(chain);
    // The same two shared assets go into both lists below. What stays between the lists is
    // therefore the same title with the same asset, at a different index.
    auto scale = std::make_shared<SavedChain>(), offset = std::make_shared<SavedChain>();
    scale->snap = Value::dictionary({{"itemArray", Value::array({Value::dictionary({{"className", "Multiply"}})})}});
    offset->snap = Value::dictionary({{"itemArray", Value::array({Value::dictionary({{"className", "Offset"}})})}});
    inspector->setAssetItems({{"Scale", scale}, {"Shift", offset}});
    // The title item is not part of the list passed in; the pop-up keeps it at index 0 ahead of
    // the assets.
    EXPECT_EQ(popUp->allItemNames(), (std::vector<std::string>{"Add Asset", "Scale", "Shift"}));
    auto item = std::dynamic_pointer_cast<PUBMenuItem>(popUp->itemWithTitle("Shift"));
    ASSERT_TRUE(item);
    const std::string path = uniquePath("/OSC/numfxAsset");
    // The receiver belongs to the menu item, so if a refill replaced the item the receiver would
    // be lost with it.
    Ref<BoolNodeReceiver> receiver = item->createBoolReceiver();
    ASSERT_TRUE(receiver);
    receiver->setSrcString(path);
    receiver->setEnabled(true);

    // A list that gains an asset keeps the item and its receiver.
    auto more = std::make_shared<SavedChain>();
    // "Invert" goes in front, which moves "Shift" from index 2 to 3. An item matched by its
    // position would now carry the wrong receiver.
    inspector->setAssetItems({{"Invert", more}, {"Scale", scale}, {"Shift", offset}});
    EXPECT_EQ(popUp->allItemNames(), (std::vector<std::string>{"Add Asset", "Invert", "Scale", "Shift"}));
    auto kept = std::dynamic_pointer_cast<PUBMenuItem>(popUp->itemWithTitle("Shift"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->boolReceiver(), receiver) << "the item's receiver survives the refill";

    // A full press, 1 and then 0, must count as one choice: the chain ends up with one filter, not
    // two.
    send(path, OSCValue::createWithFloat(1));
    send(path, OSCValue::createWithFloat(0));
    dispatch::drainMainQueue();
    ASSERT_EQ(chain->count(), 1) << "the receiver's choice appends the asset";
    EXPECT_NE(std::dynamic_pointer_cast<NumFXObject>(chain->itemArray()->lockObjectAtIndex(0)), nullptr);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0) << "back to its title item";
    // Both the inspected chain and the asset list outlive this test in the shared inspector, so
    // they are emptied here.
    NumFXChain::uninspectAll();
    inspector->setAssetItems({});
}

namespace {

// Each test gets a fresh data source, shown in the cue inspector and owned by a fake cue list that
// counts the changes it is told about. The base fixture supplies the outputs that the senders can
// use, so its SetUp runs first and its TearDown last.
class CueInspectorTest : public sendertest::LoopbackFixture {
protected:
    void SetUp() override {
        LoopbackFixture::SetUp();
        inspector = CueValueDataSourceInspector::install();
        list = cuetest::FakeCueList::make();
        // The node is fresh for every test, so no earlier test's data source shares it.
        ds = CueValueDataSource::createWithNode(cuetest::freshCueNode("Value 1"), kCueTypeFloat);
        ds->setDelegate(list);
        CueValueDataSource::inspectThisObject(ds);
        // The tables are filled by hand here instead of waiting for the inspector to refresh
        // itself.
        inspector->refresh();
        senders = inspector->senderController;
        vals = inspector->valsController;
    }
    void TearDown() override {
        // The data source is released from the inspector before the base fixture takes its outputs
        // away.
        CueValueDataSource::uninspectAll();
        LoopbackFixture::TearDown();
    }
    void showSendTab() {
        // Tab 1 holds the sender table. The inspector is told of the change by a direct call.
        inspector->tabView->selectTabViewItemAtIndex(1);
        inspector->tabViewElementChanged();
    }
    // Reads a cell through the table's data-source call, so the answer is what the table would
    // show and not what the sender stores.
    Value cell(const Ref<ui::TableColumn>& column, long row) {
        return senders->objectValueForTableColumn(senders->tableView.get(), column.get(), row);
    }
    // Writes a cell the way the table does when the user finishes an edit.
    void edit(const Ref<ui::TableColumn>& column, long row, const Value& v) {
        senders->setObjectValue(senders->tableView.get(), column.get(), row, v);
    }
    // Plain pointers serve as identities: comparing two of these lists shows whether the same
    // senders changed places. They own nothing, so they are good only while the data source keeps
    // the senders.
    std::vector<DataSender*> senderOrder() {
        std::vector<DataSender*> out;
        for (const auto& s : ds->senderArray()->lockCreateArrayCopy()) out.push_back(s.get());
        return out;
    }
    ui::Pasteboard& pasteboard() { return *pb; }

    Ref<CueValueDataSourceInspector> inspector;
    Ref<cuetest::FakeCueList> list;
    Ref<CueValueDataSource> ds;
    Ref<DataProviderSenderController> senders;
    Ref<CVDSInspectorValsController> vals;
    // A uniquely named pasteboard keeps these drags apart from the system's drag pasteboard and
    // from other tests.
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
};

}  // namespace

// Showing a data source must first empty the inspectors of other kinds. The low-level ones are
// reached through a hook, which the test counts; the chain inspector is checked on a chain that is
// really being inspected.
TEST_F(CueInspectorTest, ShowingADataSourceClosesTheLowLevelAndChainInspectors) {
    NumFXChainInspector::install();
    auto chain = NumFXChainManager::mainManager()->createNumFXChain();
    NumFXChain::inspectorInstance().inspectThisObject(chain);
    ASSERT_TRUE(chain->inspected());
    int emptied = 0;
    appservices::uninspectLowLevelUIItems.install([&] { ++emptied; });
    auto other = CueValueDataSource::createWithNode(cuetest::freshCueNode("Value 2"), kCueTypeFloat);
    // Even the "too" form replaces the shown data source: ds stops being inspected as other
    // starts. The base class's form, used in other tests, does not.
    CueValueDataSource::inspectThisObjectToo(other);
    EXPECT_GT(emptied, 0) << "the low-level items' inspectors are emptied";
    EXPECT_FALSE(chain->inspected()) << "the chain's inspector is emptied";
    EXPECT_TRUE(other->inspected());
    EXPECT_FALSE(ds->inspected()) << "the pane shows one data source";
    // Counting starts over so that the plain form is checked by itself.
    emptied = 0;
    CueValueDataSource::inspectThisObject(ds);
    EXPECT_GT(emptied, 0);
    // The hook holds a reference to the local counter and must not outlive it.
    appservices::uninspectLowLevelUIItems.reset();
}

TEST_F(CueInspectorTest, SenderTableAddsConfiguresAndDeletesSenders) {
    showSendTab();
    // Counts and rows are taken relative to what the data source starts with, so the test does not
    // depend on that number.
    const int before = ds->dataSenderCount();
    for (int i = 0; i < 3; ++i) click(senders->addButton);
    ASSERT_EQ(ds->dataSenderCount(), before + 3);
    // The add button leaves the new row's index waiting instead of selecting it at once. The third
    // added row is before + 2, and popping the index makes it the selection.
    EXPECT_EQ(senders->latentTableSelectionIndex(), before + 2);
    senders->popLatentTableSelectionIndex();
    EXPECT_EQ(senders->tableView->selectedRow(), before + 2);
    // The first of the three added rows; row + 1 and row + 2 are the other two.
    const long row = before;

    // The OSC output last chosen is 3 and there are two: the new OSC sender takes output 1.
    edit(senders->typeColumn, row, 1);
    ASSERT_EQ(ds->dataSenderAtIndex(row)->dataSenderType(), kDataSenderTypeOSC);
    // The index is beyond the two outputs on purpose: it is remembered as the last choice, and the
    // next OSC sender has to bring it back into range.
    edit(senders->outputColumn, row, 3);
    edit(senders->typeColumn, row + 1, 1);
    // Output 1 is the second of "A" and "B", so both the label and the cell show that the
    // remembered 3 was brought down to the last output.
    EXPECT_EQ(ds->dataSenderAtIndex(row + 1)->oscSender()->outputLabel(), "B");
    EXPECT_EQ(cell(senders->outputColumn, row + 1).toInt(-1), 1);
    EXPECT_EQ(cell(senders->typeColumn, row + 1).toInt(-1), 1);

    // A MIDI output chosen once is where the next MIDI sender goes.
    edit(senders->typeColumn, row + 2, 2);
    edit(senders->outputColumn, row + 2, 1);
    // The sender in this row is OSC until now; changing its type gives it a MIDI sender that
    // starts on the output last chosen for MIDI, index 1, which is "Dev 2 Out".
    edit(senders->typeColumn, row + 1, 2);
    EXPECT_EQ(ds->dataSenderAtIndex(row + 1)->midiSender()->outputLabel(), "Dev 2 Out");
    edit(senders->enabledColumn, row + 1, 0);
    EXPECT_FALSE(ds->dataSenderAtIndex(row + 1)->enabled());
    // The cell is already off, so a -1 taken as "on" would show up as an enabled sender.
    edit(senders->enabledColumn, row + 1, -1);
    EXPECT_FALSE(ds->dataSenderAtIndex(row + 1)->enabled()) << "a negative value is ignored";

    // Everything set here survives the data source's snapshot.
    auto copy = CueValueDataSource::createWithNode(cuetest::freshCueNode("Copy"), kCueTypeFloat);
    // Row + 1 is the telling one: its type was changed twice and it is disabled, so a snapshot
    // that kept defaults would differ.
    copy->loadSnapshot(ds->createSnapshot());
    ASSERT_EQ(copy->dataSenderCount(), ds->dataSenderCount());
    EXPECT_EQ(copy->dataSenderAtIndex(row + 1)->dataSenderType(), kDataSenderTypeMIDI);
    EXPECT_FALSE(copy->dataSenderAtIndex(row + 1)->enabled());

    // With the selection gone the selected row is no valid index, and the delete key must leave
    // the senders alone.
    senders->tableView->deselectAll();
    senders->tableViewDeleteKeyPressed(senders->tableView.get());
    EXPECT_EQ(ds->dataSenderCount(), before + 3) << "the delete key with no selected row deletes nothing";
    senders->tableView->selectRowIndex(row);
    click(senders->deleteButton);
    EXPECT_EQ(ds->dataSenderCount(), before + 2);

    // With two objects inspected the table shows no rows.
    auto second = CueValueDataSource::createWithNode(cuetest::freshCueNode("Value 2"), kCueTypeFloat);
    // The base class's version keeps ds inspected beside the second object. The data source's own
    // version would replace it and never reach this state.
    inspector->InspectorObject::inspectThisObjectToo(second);
    EXPECT_EQ(senders->numberOfRowsInTableView(senders->tableView.get()), 0);
}

// Each sender type has its own menu of outputs. It is checked with the fixture's outputs, and
// again after they are replaced by none at all, when one item of text takes the place of the list.
TEST_F(CueInspectorTest, OutputMenusFollowTheOutputsInPortOrder) {
    // Reads the titles afresh on every call, so the same helper serves before and after the
    // outputs change.
    auto titles = [&](int32_t type) {
        std::vector<std::string> out;
        for (const auto& item : senders->cellForType(type)->menu()->items()) out.push_back(item->title());
        return out;
    };
    EXPECT_EQ(titles(kDataSenderTypeOSC), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(titles(kDataSenderTypeMIDI), (std::vector<std::string>{"Dev 1 Out", "Dev 2 Out"}));
    EXPECT_EQ(titles(kDataSenderTypeDMX), (std::vector<std::string>{"ARTNET - 0 - 0"}));

    // The new set is made without any outputs. The menus do not notice the swap by themselves; the
    // notifications below, one for each kind of output, tell them.
    SenderOutputs::setShared(std::make_shared<LoopbackSenderOutputs>());
    for (const char* note :
         {"OSCOutPortsChangedNotification", "JEXO5MIDISetupChangedNotification", "KXDMXSetupChangedNotification"})
        NotificationCenter::defaultCenter().post(note);
    // The menus are rebuilt on the main queue, so the titles are read after it has run.
    dispatch::drainMainQueue();
    EXPECT_EQ(titles(kDataSenderTypeOSC), (std::vector<std::string>{"No OSC outputs- use the OSC prefs!"}));
    EXPECT_EQ(titles(kDataSenderTypeMIDI), (std::vector<std::string>{"No MIDI Outputs available!"}));
    EXPECT_EQ(titles(kDataSenderTypeDMX), (std::vector<std::string>{"No DMX Outputs available!"}));
}

// A dragged row carries its index, the identity of its table and the identity of its data source.
// A drop is taken only when all three fit; otherwise acceptDrop gives false and the order stays as
// it was.
TEST_F(CueInspectorTest, RowDropsMoveOnlyRowsOfTheSameTableAndObject) {
    showSendTab();
    while (ds->dataSenderCount() < 4) ds->createDataSender();
    // Later comparisons name exactly four senders, so the order is noted once the table holds
    // four.
    auto order = senderOrder();
    ASSERT_TRUE(senders->writeRowsToPasteboard({0}, pasteboard()));
    EXPECT_FALSE(senders->acceptDrop(pasteboard(), 0)) << "a row dropped on itself";
    // The drop row is counted before the dragged row is taken out. Row 0 dropped above row 3
    // therefore ends at index 2: {0, 1, 2, 3} becomes {1, 2, 0, 3}.
    ASSERT_TRUE(senders->acceptDrop(pasteboard(), 3));
    EXPECT_EQ(senderOrder(), (std::vector<DataSender*>{order[1], order[2], order[0], order[3]}));
    EXPECT_EQ(senders->tableView->selectedRow(), 2);
    // The order after the good move is the baseline that no bad drop may disturb.
    order = senderOrder();

    auto otherDS = CueValueDataSource::createWithNode(cuetest::freshCueNode("Other"), kCueTypeFloat);
    auto otherTable = KXNSTableView::initWithFrame(gfx::Rect(0, 0, 10, 10));
    // Puts any value on a pasteboard of its own under the sender table's drag type, properly
    // archived. Only the fields inside can then be the reason for a refusal.
    auto forged = [&](const Value& root) {
        auto p = ui::Pasteboard::pasteboardWithUniqueName();
        p->declareTypes({dragpayloads::kCellSenderDragType});
        p->setData(*keyedarchive::archive(root), dragpayloads::kCellSenderDragType);
        return p;
    };
    // The real identities, so that each forged payload differs from a good one in a single
    // respect.
    const std::string table = dragpayloads::identityOf(senders->tableView.get());
    const std::string object = dragpayloads::identityOf(ds.get());
    struct Bad {
        const char* what;
        Ref<ui::Pasteboard> pb;
    };
    auto garbage = ui::Pasteboard::pasteboardWithUniqueName();
    garbage->declareTypes({dragpayloads::kCellSenderDragType});
    // The bytes open like a binary property list and then break off, so the first few bytes look
    // right and decoding has to fail further on.
    garbage->setData({'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3}, dragpayloads::kCellSenderDragType);
    auto otherType = ui::Pasteboard::pasteboardWithUniqueName();
    otherType->declareTypes({dragpayloads::kPossibleValDragType});
    // The payload itself is good for this table and object; only the type it is filed under
    // belongs to the other table.
    otherType->setData(*dragpayloads::encodeRow(0, senders->tableView.get(), ds.get()),
                       dragpayloads::kPossibleValDragType);
    // With four senders the valid rows are 0 to 3, so 4 is the first one past the end. The row
    // given as the string "1" must not be converted, and a dictionary with one field too many is
    // refused as a whole.
    const Bad bad[] = {
        {"malformed data", garbage},
        {"another type", otherType},
        {"a bare row number, as another program writes it", forged(Value(1))},
        {"another table",
         forged(Value::dictionary(
             {{"row", 1}, {"table", dragpayloads::identityOf(otherTable.get())}, {"object", object}}))},
        {"another object", forged(Value::dictionary(
                               {{"row", 1}, {"table", table}, {"object", dragpayloads::identityOf(otherDS.get())}}))},
        {"row past the end", forged(Value::dictionary({{"row", 4}, {"table", table}, {"object", object}}))},
        {"negative row", forged(Value::dictionary({{"row", -1}, {"table", table}, {"object", object}}))},
        {"row of another type", forged(Value::dictionary({{"row", "1"}, {"table", table}, {"object", object}}))},
        {"an extra field", forged(Value::dictionary({{"row", 1}, {"table", table}, {"object", object}, {"x", 1}}))},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(senders->acceptDrop(*b.pb, 0)) << b.what;
        EXPECT_EQ(senderOrder(), order) << b.what;
    }
    // The counterpart to the refusals: the same helper and the same fields with row 1 succeed, so
    // the failures above come from the altered field and not from the way the payload is made.
    EXPECT_TRUE(senders->acceptDrop(*forged(Value::dictionary({{"row", 1}, {"table", table}, {"object", object}})), 0))
        << "the same fields, well formed, are accepted";
}

// The drags here go through the table views, from the mouse down to the drop, where the test
// before calls the controller directly. Values are checked by number and senders by identity.
TEST_F(CueInspectorTest, PossibleValueAndSenderRowsMoveByMouseDrags) {
    // The list is emptied first, so the four clicks below give exactly four values.
    ds->setPossibleVals(std::vector<OSCValue>{});
    vals->refresh();
    choose(vals->modeButton, 1);
    for (int i = 0; i < 4; ++i) click(vals->addButton);
    // Each row is given its own number, 1 to 4, so the order can be read back from the values.
    for (long row = 0; row < 4; ++row)
        vals->setObjectValue(vals->tableView.get(), vals->valColumn.get(), row, Value(std::to_string(row + 1)));
    vals->refresh();
    KXNSTableView& values = *vals->tableView;
    ASSERT_EQ(values.numberOfRows(), 4);
    // Reads the order from the data source and not from the table, so a move that only changed the
    // display would be caught.
    auto order = [&] {
        std::vector<int> out;
        for (const OSCValue& v : ds->possibleVals()) out.push_back(int(v.calculateFloatValue()));
        return out;
    };
    struct Case {
        long from, above;
        bool moves;
        std::vector<int> after;
    };
    // The cases run on one list, each starting from the last result. Moving {1, 2, 3, 4} from 0 to
    // above 3 gives {2, 3, 1, 4}; taking its last value to above row 1 gives {2, 4, 3, 1}.
    // Dropping row 1 above itself is refused, while above row 2 is the gap just after it:
    // accepted, with the same order.
    for (const Case& c :
         {Case{0, 3, true, {2, 3, 1, 4}}, Case{3, 1, true, {2, 4, 3, 1}}, Case{1, 1, false, {2, 4, 3, 1}},
          Case{1, 2, true, {2, 4, 3, 1}} /* taken, lands where it was */}) {
        // The count is noted for each case because a refused drop must not be reported, while an
        // accepted one must be, even if the order stays the same.
        const int changes = list->listChanges;
        EXPECT_EQ(rowdrag::moveRow(values, c.from, c.above), c.moves) << c.from << " above " << c.above;
        EXPECT_EQ(order(), c.after) << c.from << " above " << c.above;
        EXPECT_EQ(list->listChanges > changes, c.moves) << "the cue list hears of each move taken";
    }

    showSendTab();
    for (int i = 0; i < 4; ++i) senders->newButtonUsed(nullptr);
    senders->refresh();
    KXNSTableView& sends = *senders->tableView;
    ASSERT_EQ(sends.numberOfRows(), 4);
    const std::vector<DataSender*> before = senderOrder();
    // As with the values, row 0 above row 3 lands at index 2, and the selection follows the moved
    // sender there.
    EXPECT_TRUE(rowdrag::moveRow(sends, 0, 3));
    EXPECT_EQ(senderOrder(), (std::vector<DataSender*>{before[1], before[2], before[0], before[3]}));
    EXPECT_EQ(sends.selectedRow(), 2);
    EXPECT_FALSE(rowdrag::moveRow(sends, 2, 2)) << "back onto its own row";

    // Each table refuses the other's rows.
    Ref<ui::Pasteboard> senderRow = rowdrag::dragRow(sends, 0);
    // Both rows come from the same data source, so it is the kind of row, not the object, that
    // makes the other table refuse it.
    Ref<ui::Pasteboard> valueRow = rowdrag::dragRow(values, 0);
    ASSERT_TRUE(senderRow && valueRow);
    EXPECT_FALSE(rowdrag::dropAbove(values, senderRow, 2));
    EXPECT_FALSE(rowdrag::dropAbove(sends, valueRow, 2));
    // Both orders are read again because a refused drop must also leave the lists untouched.
    EXPECT_EQ(order(), (std::vector<int>{2, 4, 3, 1}));
    EXPECT_EQ(senderOrder(), (std::vector<DataSender*>{before[1], before[2], before[0], before[3]}));
}

// The tab is checked in both its modes: first the range, with typed limits and the display for
// each type, then the list, with its order, its edits and its snapshot.
TEST_F(CueInspectorTest, PossibleValuesTabEditsRangeAndList) {
    vals->refresh();
    EXPECT_TRUE(inspectoritems::popUp(vals->modeButton)->itemEnabled());
    struct Field {
        const char* typed;
        float expected;  // the minimum afterwards
    };
    // The cases run on one field. Text that is no number, an infinity and a number too large for a
    // float leave the minimum at the last good value, 0.1; -0.5 replaces it.
    const Field fields[] = {{"0.1", 0.1f}, {"abc", 0.1f}, {"inf", 0.1f}, {"1e300", 0.1f}, {"-0.5", -0.5f}};
    for (const auto& f : fields) {
        type(vals->minTextField, f.typed);
        // The minimum is stored as a float widened to double, so the expected value takes the same
        // path. Comparing with the double 0.1 would fail.
        EXPECT_EQ(ds->minVal(), static_cast<double>(f.expected)) << f.typed;
    }
    EXPECT_EQ(vals->minTextField->stringValue(), "-0.500000");
    click(vals->hasMaxButton);
    EXPECT_TRUE(ds->hasMax());

    struct Shown {
        int64_t type;
        double min;
        const char* text;
        bool rangeEnabled, modeEnabled;
    };
    // An index is shown rounded down, not cut off: 2.7 gives "2" and -2.5 gives "-3". A string has
    // no range but may still use a list, while bool and event have neither, so both controls are
    // off.
    const Shown shown[] = {{kCueTypeIndex, 2.7, "2", true, true},        {kCueTypeIndex, -2.5, "-3", true, true},
                           {kCueTypeFloat, 2.7, "2.700000", true, true}, {kCueTypeString, 1, "-", false, true},
                           {kCueTypeBool, 1, "-", false, false},         {kCueTypeEvent, 1, "-", false, false}};
    for (const auto& s : shown) {
        // The type is set before the minimum, and the refresh comes last because the fields show
        // the data source only as of that call.
        ds->setType(s.type);
        ds->setMinVal(s.min);
        vals->refresh();
        EXPECT_EQ(vals->minTextField->stringValue(), s.text) << s.type;
        EXPECT_EQ(vals->minTextField->isEnabled(), s.rangeEnabled) << s.type;
        EXPECT_EQ(inspectoritems::popUp(vals->modeButton)->itemEnabled(), s.modeEnabled) << s.type;
    }

    // List mode: four values, reordered by dragging, edited in place.
    ds->setType(kCueTypeFloat);
    ds->setPossibleVals(std::vector<OSCValue>{});
    vals->refresh();
    // Item 1 of the mode pop-up is the list mode; choosing it is what turns usePossibleVals on.
    choose(vals->modeButton, 1);
    EXPECT_TRUE(ds->usePossibleVals());
    for (int i = 0; i < 4; ++i) click(vals->addButton);
    // A copy of the values from before the drag, to compare with those after it.
    auto before = ds->possibleVals();
    ASSERT_EQ(before.size(), 4u);
    const int changes = list->listChanges;
    ASSERT_TRUE(vals->writeRowsToPasteboard({0}, pasteboard()));
    // Dropped above row 3, the first value ends at index 2 and the second moves up to 0.
    ASSERT_TRUE(vals->acceptDrop(pasteboard(), 3));
    auto after = ds->possibleVals();
    EXPECT_EQ(after[2].calculateFloatValue(), before[0].calculateFloatValue());
    EXPECT_EQ(after[0].calculateFloatValue(), before[1].calculateFloatValue());
    EXPECT_GT(list->listChanges, changes) << "the cue list hears of the new order";
    ASSERT_TRUE(senders->writeRowsToPasteboard({0}, pasteboard()));
    EXPECT_FALSE(vals->acceptDrop(pasteboard(), 1)) << "a send-table row is not a possible value";

    // The cell hands over text, which the data source stores as a number.
    vals->setObjectValue(vals->tableView.get(), vals->valColumn.get(), 1, Value("0.75"));
    EXPECT_FLOAT_EQ(ds->possibleVals()[1].calculateFloatValue(), 0.75f);
    vals->setObjectValue(vals->tableView.get(), vals->valColumn.get(), 1, Value("abc"));
    EXPECT_FLOAT_EQ(ds->possibleVals()[1].calculateFloatValue(), 0.75f) << "text that is no number keeps the value";

    // The copy is checked for the list, the edited value, the list mode and the maximum switched
    // on earlier, so both halves of the tab have to be in the snapshot.
    auto copy = CueValueDataSource::createWithNode(cuetest::freshCueNode("Copy"), kCueTypeFloat);
    copy->loadSnapshot(ds->createSnapshot());
    ASSERT_EQ(copy->possibleVals().size(), 4u);
    EXPECT_FLOAT_EQ(copy->possibleVals()[1].calculateFloatValue(), 0.75f);
    EXPECT_TRUE(copy->usePossibleVals());
    EXPECT_TRUE(copy->hasMax());
}
