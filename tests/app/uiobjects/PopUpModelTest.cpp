/*
 * Exercises the pop-up model without a window: menu trees are built and edited, and items are
 * chosen by index, title, tag, receiver or a real menu. A choice marks its item, updates the
 * attached views, runs the action and then goes to the OSC, MIDI and DMX senders, which read the
 * position after the action has returned. The fixture's choices record the actions and its outputs
 * record what was sent; both add up within a test, so many expected counts depend on the steps
 * before them. Several tests work the model from a second thread and run the main queue by hand to
 * see what was left for the main thread.
 */
#include <thread>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Menu.h"
#include "tests/app/uiobjects/PopUpTestSupport.h"
#include "tests/support/ScopedInspectorHook.h"

namespace {
using namespace uitest;
using PopUpModelTest = PopUpFixture;

// The nested pop-up holds X, a folder Y with Y1 and Y2, and Z. Positions skip the folder itself,
// so X is 0, Y1 is 1, Y2 is 2, Z is 3 and the added item is 4, while the recursive name list does
// include Y and so has six names for five positions.
TEST_F(PopUpModelTest, PositionsCountLeavesDepthFirstAndLookupsSelect) {
    auto p = nestedPopUp();
    p->addItemWithTitle("  W")->setTag(7);
    EXPECT_EQ(p->menuItemCount(), 5);
    EXPECT_EQ(p->displayString(), "-");
    EXPECT_EQ(p->selectedItemIndex(), -1);
    EXPECT_EQ(p->selectedItemTag(), -1);
    EXPECT_EQ(p->allItemNamesRecursively(), (std::vector<std::string>{"X", "Y", "Y1", "Y2", "Z", "  W"}));

    struct Case {
        const char* what;
        std::function<void()> select;
        int index;
        std::string display;
    };
    // The rows share one pop-up and run in order. A row that expects -1 mostly follows one that
    // chose an item, so it shows that a failed lookup clears the old choice instead of leaving it.
    const Case cases[] = {
        {"index 0", [&] { p->selectItemAtIndex(0); }, 0, "X"},
        {"index into the submenu", [&] { p->selectItemAtIndex(2); }, 2, "Y2"},
        {"title in the submenu", [&] { p->selectItemWithTitle("Y1"); }, 1, "Y1"},
        {"last item", [&] { p->selectLastItem(); }, 4, "W"},
        {"index past the end clears", [&] { p->selectItemAtIndex(5); }, -1, "-"},
        {"tag", [&] { p->selectItemWithTag(7); }, 4, "W"},
        {"index -1 clears", [&] { p->selectItemAtIndex(-1); }, -1, "-"},
        {"indented title", [&] { p->selectItemWithIndentedTitle("W"); }, 4, "W"},
        {"title without its indent finds nothing", [&] { p->selectItemWithTitle("W"); }, -1, "-"},
        {"title", [&] { p->selectItemWithTitle("Z"); }, 3, "Z"},
        {"unknown title clears", [&] { p->selectItemWithTitle("nope"); }, -1, "-"},
    };
    for (const auto& c : cases) {
        c.select();
        EXPECT_EQ(p->selectedItemIndex(), c.index) << c.what;
        EXPECT_EQ(p->displayString(), c.display) << c.what;
        if (c.index >= 0) {
            // Looking the selected item up again must give the same position, which ties the
            // depth-first count to the reverse lookup.
            EXPECT_EQ(p->selectedItem()->state(), 1) << c.what;
            EXPECT_EQ(p->indexOfItem(p->selectedItem()), c.index) << c.what;
        }
    }
    // The indent is dropped for display but kept in the stored name: the item reads "W" on the
    // control and "  W" as the last selected name.
    p->selectItemWithIndentedTitle("W");
    EXPECT_EQ(p->lastSelectedItemName(), "  W");
    EXPECT_EQ(p->selectedItemTag(), 7);
    // After all those choices a single item may still be marked. A selection that forgot to unmark
    // the previous item would leave the count above 1.
    int on = 0;
    for (const auto& name : p->allItemNamesRecursively())
        if (auto item = p->itemWithTitle(name); item && item->state() == 1) ++on;
    EXPECT_EQ(on, 1);
}

TEST_F(PopUpModelTest, SelectionFiresTheActionOnTheCallingThreadOnlyForANewTitleWithOutput) {
    auto p = popUp({"A", "B", "C"});
    auto view = FakePopUpView::make(true);
    p->addView(view);
    auto ds = senderOf(p, kDataSenderTypeOSC, 4);

    // Joining before the checks lets the test read the recorded thread and title without a race.
    // The recorded thread must differ from this one, which shows that the action ran where the
    // selection was made and was not passed to the main thread.
    std::thread other([&] { p->selectItemWithTitle("B"); });
    other.join();
    EXPECT_EQ(choices.fired(), 1);
    EXPECT_NE(choices.thread, std::this_thread::get_id());
    EXPECT_EQ(choices.lastTitle, "B");
    EXPECT_EQ(view->shownText(), "B");
    EXPECT_GT(view->extraRedraws.load(), 0);
    ASSERT_EQ(outputs->osc[0]->sent().size(), 1u);

    // The same title again: marked on, nothing else.
    p->selectItemAtIndex(1);
    // Position 1 is B, which is already chosen. The lookup differs from the first one, but it is
    // the title that decides whether a choice is new.
    EXPECT_EQ(choices.fired(), 1);
    EXPECT_EQ(outputs->osc[0]->sent().size(), 1u);

    // Without output the senders still hear of it.
    p->selectItemAtIndex(2, false);
    // The second argument holds back the action, not the senders: the fired count stays at 1 while
    // the OSC output goes from one message to two.
    EXPECT_EQ(choices.fired(), 1);
    EXPECT_EQ(outputs->osc[0]->sent().size(), 2u);

    // Clearing fires nothing and sends nothing.
    p->selectItem(nullptr);
    EXPECT_EQ(p->displayString(), "-");
    EXPECT_EQ(view->shownText(), "-");
    EXPECT_EQ(choices.fired(), 1);
    EXPECT_EQ(outputs->osc[0]->sent().size(), 2u);

    // Disabled, or while the menu is open, selections are dropped.
    p->setEnabled(false);
    p->selectItemAtIndex(0);
    p->setEnabled(true);
    int cancels = 0;
    p->menuBeginTracking([&] { ++cancels; });
    p->selectItemAtIndex(0);
    // This one check covers both dropped selections. Had either the disabled or the tracking
    // pop-up taken index 0, the position would now be 0 instead of the -1 left by the clearing.
    EXPECT_EQ(p->selectedItemIndex(), -1);
    // A change of the items closes the open menu first.
    p->addItemWithTitle("D");
    EXPECT_EQ(cancels, 1);
    p->menuEndTracking();
    // With tracking ended there is no menu to close, so this change must leave the cancel count at
    // 1.
    p->removeItemWithTitle("D");
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(view->mouseReleased.load());
    p->selectItemAtIndex(0);
    EXPECT_EQ(p->selectedItemIndex(), 0);
    // The two actions are the first choice of B and this choice of A; the quiet, cleared and
    // dropped selections in between add none.
    EXPECT_EQ(choices.fired(), 2);
}

// An action delivered on the main queue reads the pop-up when it runs: a quiet selection queued
// before it (an inspector's refresh showing the model as it was) must not become what it reads.
TEST_F(PopUpModelTest, AChoiceWaitingForItsActionOnTheMainQueueIsNotUndoneByAQuietSelection) {
    auto p = PopUpButtonUIObject::make();
    p->addItemsWithTitles({"None", "OSC", "MIDI"});
    p->setTarget(target);
    std::vector<int64_t> read;
    p->setAction([&](const Ref<Object>&, const Ref<Object>&) { read.push_back(p->selectedItemIndex()); });
    p->setTriggerOnMain(true);
    // The refresh was queued first, the user's choice after it.
    dispatch::main()->async([&] { p->selectItemAtIndex(0, false); });
    // The main queue now holds the refresh first and the action second. When the refresh runs, the
    // action is still waiting, so index 0 must be ignored; otherwise the action would read 0
    // although the user chose 1.
    p->selectItemAtIndex(1);
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return !read.empty(); }, 5));
    // The condition is never true, so this simply runs the queue a little longer. A second, late
    // action would then show up in the list of read indices.
    dispatch::runMainQueueUntil([] { return false; }, 0.02);
    EXPECT_EQ(read, std::vector<int64_t>{1}) << "the action read the refresh's index";
    EXPECT_EQ(p->selectedItemIndex(), 1);
    // Once the action has run, quiet selections show the model again.
    p->selectItemAtIndex(2, false);
    EXPECT_EQ(p->selectedItemIndex(), 2);
    EXPECT_EQ(read.size(), 1u);
}

// Removing the chosen item clears the position but keeps its text on display, while an in-place
// update that lacks the chosen title clears both. The steps build on each other, and the
// delegate's change count is checked once at the end.
TEST_F(PopUpModelTest, ItemChangesKeepOrClearTheSelectionAsDocumented) {
    auto p = popUp({"A", "B", "C"});
    struct Owner : Object, PUBUIObjDelegateProtocol {
        void buttonMenuContentsChanged(PopUpButtonUIObject*) override { ++changes; }
        int changes = 0;
    };
    auto owner = std::make_shared<Owner>();
    p->setDelegate(owner);
    p->selectItemWithTitle("B");

    p->removeItemWithTitle("B");
    EXPECT_EQ(p->selectedItemIndex(), -1);
    EXPECT_EQ(p->displayString(), "B");
    EXPECT_EQ(p->menuItemCount(), 2);

    // Non-editable items are refused; separators are taken without an action.
    p->addItem(KXMenuItemRep::initWithTitle("plain"));
    p->addItem(PUBMenuItem::initSeparator());
    // The count of 3 is A, C and the separator. The name list leaves the separator out, so the two
    // numbers differ on purpose.
    EXPECT_EQ(p->menuItemCount(), 3);
    EXPECT_EQ(p->allItemNames(), (std::vector<std::string>{"A", "C"}));

    // A menu model source becomes editable copies.
    auto source = KXMenuRep::make();
    source->addItemsWithTitles({"C", "A", "D"});
    p->setButtonMenuWithMenuRep(source);
    EXPECT_EQ(p->menuItemCount(), 3);
    EXPECT_TRUE(std::dynamic_pointer_cast<PUBMenuItem>(p->itemWithTitle("D")));
    p->selectItemWithTitle("D");
    ASSERT_EQ(choices.fired(), 2);
    EXPECT_EQ(choices.lastTitle, "D");

    // In-place update: same objects (with their receivers) in the new order, selection kept.
    auto a = std::dynamic_pointer_cast<PUBMenuItem>(p->itemWithTitle("A"));
    a->createBoolReceiver();
    auto reordered = KXMenuRep::make();
    reordered->addItemsWithTitles({"D", "A", "C"});
    p->updateButtonMenuRepWithContentsOfMenuRep(reordered);
    EXPECT_EQ(p->allItemNames(), (std::vector<std::string>{"D", "A", "C"}));
    EXPECT_EQ(p->itemWithTitle("A"), a);
    EXPECT_TRUE(a->boolReceiver());
    // D moves from position 2 to 0 with the new order, so the position has to be worked out again
    // from the item and cannot be carried over.
    EXPECT_EQ(p->selectedItemIndex(), 0);
    EXPECT_EQ(p->itemWithTitle("D")->state(), 1);

    // An update without the selected title clears it.
    auto without = KXMenuRep::make();
    without->addItemsWithTitles({"A", "C"});
    p->updateButtonMenuRepWithContentsOfMenuRep(without);
    EXPECT_EQ(p->displayString(), "-");
    EXPECT_EQ(p->selectedItemIndex(), -1);

    p->selectItemWithTitle("C");
    p->removeAllItems();
    EXPECT_EQ(p->menuItemCount(), 0);
    EXPECT_EQ(p->displayString(), "C");
    // Six edits took effect: the removal of B, the separator, the new menu, the two updates and
    // the final clearing. The refused plain item and the selections do not add to the count.
    EXPECT_EQ(owner->changes, 6);
}

// An update can start from an empty menu or from one whose items must first go. Both starts are
// given the same source and must end in the same tree, down to targets, delegates and
// descriptions.
TEST_F(PopUpModelTest, AnUpdateFillsAnEmptyMenuAsItWouldReplaceAFullOne) {
    // The tree a pop-up shows, with what each item carries and whom it answers to.
    std::function<std::string(const Ref<KXMenuRep>&, const PopUpButtonUIObject*)> tree =
        [&](const Ref<KXMenuRep>& menu, const PopUpButtonUIObject* owner) {
            std::string out = "[" + menu->title().value_or("-") + (menu->autoenablesItems() ? " auto" : "") + ":";
            for (const auto& item : menu->itemArray()->lockCreateArrayCopy()) {
                auto editable = std::dynamic_pointer_cast<PUBMenuItem>(item);
                out += " {" + item->title().value_or("(none)") + (item->isSeparatorItem() ? " sep" : "") +
                       (item->enabled() ? "" : " off") + " tag " + std::to_string(item->tag()) + " state " +
                       std::to_string(item->state()) + " tip " + item->toolTip() + " obj " +
                       (item->representedObject() ? item->representedObject()->description() : "none") +
                       (editable ? "" : " plain") + (item->target().get() == owner ? "" : " other target") +
                       (item->action() ? "" : " no action") +
                       (editable && editable->delegate().get() == owner ? "" : " other delegate") + " desc " +
                       (editable ? editable->uiItemDescription().value_or("none") : "none");
                if (auto below = item->submenu()) out += " " + tree(below, owner);
                out += "}";
            }
            return out + "]";
        };
    // Gives each represented object a text such as "Fav/x", so the written tree shows which folder
    // an item's object came from.
    struct Thing : Object {
        explicit Thing(std::string t) : text(std::move(t)) {}
        std::string description() const override { return text; }
        std::string text;
    };
    // Builds a new source on each call, with the cases that matching by title can get wrong: x
    // twice in one folder and again in another, separators at both levels and, on request, an item
    // without a title. The leaf has a tag, a tooltip and a disabled state so that losing any of
    // them in the copy changes the written tree.
    auto source = [](bool untitled) {
        auto root = KXMenuRep::initWithTitle(std::string("root"));
        auto folder = [&](const std::string& title, const std::vector<std::string>& titles) {
            auto sub = KXMenuRep::initWithTitle(title + " menu");
            sub->setAutoenablesItems(false);
            for (const std::string& t : titles) {
                auto item = KXMenuItemRep::createWithTitle(t);
                item->setRepresentedObject(std::make_shared<Thing>(title + "/" + t));
                sub->addItem(item);
            }
            sub->addSeparatorItem();
            auto item = KXMenuItemRep::createWithTitle(title);
            item->setSubmenu(sub);
            root->addItem(item);
        };
        folder("Fav", {"x", "y", "x"});
        root->addSeparatorItem();
        folder("Cat", {"x", "z"});
        auto leaf = KXMenuItemRep::createWithTitle("leaf");
        leaf->setTag(3);
        leaf->setEnabled(false);
        leaf->setToolTip("tip");
        root->addItem(leaf);
        if (untitled) root->addItem(KXMenuItemRep::make());
        root->addItem(KXMenuItemRep::createWithTitle("last"));
        return root;
    };
    for (bool untitled : {false, true}) {
        const Ref<KXMenuRep> menu = source(untitled);
        auto empty = popUp(), full = popUp({"old"});
        for (const auto& p : {empty, full}) {
            p->setUIItemDescription("Layer 1 FX");
            p->updateButtonMenuRepWithContentsOfMenuRep(menu);
        }
        // "old" leaves the full one, and every item of the source is copied in.
        EXPECT_EQ(tree(empty->buttonMenuRep(), empty.get()), tree(full->buttonMenuRep(), full.get())) << untitled;
        EXPECT_EQ(empty->menuItemCount(), full->menuItemCount()) << untitled;
        EXPECT_EQ(empty->allItemNamesRecursively(), full->allItemNamesRecursively()) << untitled;
        // The source is read, not changed.
        EXPECT_EQ(tree(menu, nullptr), tree(source(untitled), nullptr)) << untitled;
        empty->selectItemWithTitle("z");
        EXPECT_EQ(choices.lastTitle, "z");
        // Nothing was chosen in the full pop-up, so its position comes from a plain title lookup
        // and serves as an independent check on the other one's selection.
        EXPECT_EQ(empty->selectedItemIndex(), full->indexOfItemWithTitle("z"));
    }
}

// A refill replaces the list of items but carries over the receiver of an item whose title stays,
// and the choice as well. It returns whether anything had to change.
TEST_F(PopUpModelTest, ARefillKeepsTheItemsSettingsAndTheChoiceWithoutOutput) {
    auto p = popUp({"A", "B"});
    p->selectItemWithTitle("B");
    const int fired = choices.fired();
    std::dynamic_pointer_cast<PUBMenuItem>(p->itemWithTitle("B"))->createBoolReceiver()->setSrcString("/refill/b");
    struct Code : Object {
        explicit Code(std::string t) : text(std::move(t)) {}
        std::string description() const override { return text; }
        std::string text;
    };
    using F = PopUpButtonUIObject::FillItem;
    // The first two are separate objects with the same description. Passing the second must not
    // count as a change, so the refill cannot be comparing addresses.
    const Ref<Object> one = std::make_shared<Code>("1"), sameOne = std::make_shared<Code>("1"),
                      two = std::make_shared<Code>("2");
    // Each row is compared with the menu the row before it left behind, so moving or removing a
    // row changes what the next one expects. The pairs of a change and its repeat show that the
    // new state was really stored.
    struct Case {
        const char* name;
        std::vector<F> items;
        bool refilled;
    } cases[] = {
        {"the same titles", {F("A"), F("B")}, false},
        // Each item of a title listed twice is compared, not its first one twice.
        {"a title twice", {F("A"), F("A", nullptr, false), F("B")}, true},
        {"the twice again", {F("A"), F("A", nullptr, false), F("B")}, false},
        {"the twice enabled", {F("A"), F("A"), F("B")}, true},
        {"the twice enabled again", {F("A"), F("A"), F("B")}, false},
        {"a title more", {F("C", one), F("A"), F("B")}, true},
        {"an equal object", {F("C", sameOne), F("A"), F("B")}, false},
        {"another object", {F("C", two), F("A"), F("B")}, true},
        {"an item disabled", {F("C", two, false), F("A"), F("B")}, true},
        {"the same again", {F("C", two, false), F("A"), F("B")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p->refillKeepingItemSettings(c.items), c.refilled);
        std::vector<std::string> titles;
        for (const F& f : c.items) titles.push_back(f.title);
        EXPECT_EQ(p->allItemNames(), titles);
        // B moves from position 1 to 2 as soon as a title is added before it, so the choice has to
        // follow the title and not the old index.
        EXPECT_EQ(p->titleOfSelectedItem(), "B");
        EXPECT_EQ(p->itemWithTitle("B")->state(), 1);
        auto b = std::dynamic_pointer_cast<PUBMenuItem>(p->itemWithTitle("B"));
        ASSERT_TRUE(b && b->boolReceiver());
        EXPECT_EQ(b->boolReceiver()->srcString(), "/refill/b");
    }
    EXPECT_EQ(p->itemWithTitle("C")->representedObject(), two);
    EXPECT_FALSE(p->itemWithTitle("C")->enabled());
    EXPECT_EQ(choices.fired(), fired) << "a refill chooses nothing";
}

// Each preset type is one bit of its mask: 4 is in 14 (8 + 4 + 2), 2 is in 6 (4 + 2), and 1 is the
// whole DMX mask.
TEST_F(PopUpModelTest, NewSenderIsSetUpForThePopUp) {
    auto ds = popUp({"A"})->createNewSender();
    ASSERT_TRUE(ds);
    EXPECT_EQ(ds->oscSenderTypesMask(), 14);
    EXPECT_EQ(ds->oscSenderType(), 4);
    EXPECT_EQ(ds->midiSenderTypesMask(), 6);
    EXPECT_EQ(ds->midiSenderType(), 2);
    EXPECT_EQ(ds->dmxSenderTypesMask(), 1);
    EXPECT_EQ(ds->dmxSenderType(), 1);
}

// Position i of n items is turned into the value range of each sender. With five items the
// controller value is 127 * i / 4 cut to a whole number, so position 1 gives 31.75 and sends 31.
// The DMX row gives 10 + 10 * i / 2, so the middle item sends 15.
TEST_F(PopUpModelTest, SendersMirrorThePosition) {
    struct Case {
        const char* what;
        int items;
        std::function<void(DataSender&)> setUp;
        int dataType, type;
        std::vector<double> expected;  // per position
    };
    // In the note row three positions share two notes, and the last two both land on 61, the top
    // of the range. The inverted OSC rows count down from the top: 1 - i / 2 when normalised, 2 -
    // i when sent by position.
    const Case cases[] = {
        {"MIDI controller",
         5,
         [](DataSender& ds) { ds.midiSender()->setCtrl(9); },
         kDataSenderTypeMIDI,
         4,
         {0, 31, 63, 95, 127}},
        {"MIDI note range",
         3,
         [](DataSender& ds) {
             ds.midiSender()->setNoteRangeLow(60);
             ds.midiSender()->setNoteRangeHigh(61);
             ds.midiSender()->setStaticVelFlag(false);
         },
         kDataSenderTypeMIDI,
         2,
         {60, 61, 61}},
        {"OSC float normalised and inverted",
         3,
         [](DataSender& ds) { ds.oscSender()->setFloatInvertFlag(true); },
         kDataSenderTypeOSC,
         4,
         {1, 0.5, 0}},
        {"OSC float by position inverted",
         3,
         [](DataSender& ds) {
             ds.oscSender()->setNormalizeFlag(false);
             ds.oscSender()->setFloatInvertFlag(true);
         },
         kDataSenderTypeOSC,
         4,
         {2, 1, 0}},
        {"OSC integer from its low value",
         3,
         [](DataSender& ds) { ds.oscSender()->setLowIntVal(10); },
         kDataSenderTypeOSC,
         2,
         {10, 11, 12}},
        {"DMX scaled",
         3,
         [](DataSender& ds) {
             ds.dmxSender()->setLowIntVal(10);
             ds.dmxSender()->setHighIntVal(20);
         },
         kDataSenderTypeDMX,
         1,
         {10, 15, 20}},
    };
    for (const auto& c : cases) {
        // The MIDI and OSC outputs are shared by all rows, so they are emptied to keep the search
        // for the last message from finding one of an earlier row. DMX is read as the current
        // value of a channel and needs no clearing.
        outputs->midi[0]->clear();
        outputs->osc[0]->clear();
        std::vector<std::string> titles;
        for (int i = 0; i < c.items; ++i) titles.push_back("item " + std::to_string(i));
        auto p = popUp(titles);
        auto ds = senderOf(p, c.dataType, c.type);
        c.setUp(*ds);
        for (int i = 0; i < c.items; ++i) {
            p->selectItemAtIndex(i);
            double got = -1;
            if (c.dataType == kDataSenderTypeMIDI) {
                // The last controller value or note-on (a range sender follows it with its note-off).
                KXMIDIMessage last;
                // Status 176 is a controller change and 144 a note-on, both on the first MIDI
                // channel. A note-on with velocity 0 means note-off, so it is skipped and the loop
                // ends on the note that was really played.
                for (const auto& m : outputs->midi[0]->sent())
                    if (m.status == 176 || (m.status == 144 && m.data2 != 0)) last = m;
                // A controller carries the position in its value, the second data byte. A note
                // carries it in the note number, the first data byte, and its velocity stays at
                // 127 whatever the position.
                got = c.type == 4 ? last.data2 : last.data1;
                EXPECT_EQ(last.status, c.type == 4 ? 176 : 144) << c.what;
                if (c.type == 2) {
                    EXPECT_EQ(last.data2, 127) << c.what;
                }
            } else if (c.dataType == kDataSenderTypeOSC) {
                auto sent = outputs->osc[0]->sent();
                ASSERT_FALSE(sent.empty()) << c.what;
                got = sent.back()->valueAtIndex(0)->calculateDoubleValue();
            } else {
                got = outputs->dmx[0]->channelValue(1);
            }
            EXPECT_DOUBLE_EQ(got, c.expected[i]) << c.what << " position " << i;
        }
        p->prepareToBeDeleted();
    }

    // A one-item menu serves no sender.
    outputs->osc[0]->clear();
    // A normalised position is i / (n - 1), which has no value for n = 1, so choosing the one item
    // must send nothing.
    auto single = popUp({"only"});
    senderOf(single, kDataSenderTypeOSC, 4);
    single->selectItemAtIndex(0);
    EXPECT_TRUE(outputs->osc[0]->sent().empty());
}

TEST_F(PopUpModelTest, DescriptionsAndInspection) {
    auto p = nestedPopUp();
    p->setUIItemDescription("Layer 1");
    EXPECT_EQ(p->uiItemDescription(), "Layer 1 Pop-Up Button");
    EXPECT_EQ(p->floatPosReceiver()->receiverDescription(), "Layer 1 Pop-Up Button -> 'float pos'");
    auto y1 = std::dynamic_pointer_cast<PUBMenuItem>(p->itemWithTitle("Y1"));
    EXPECT_EQ(y1->uiItemDescription(), "Layer 1 Pop-Up Button -> item 'Y1'");

    // Shows one object and marks it inspected, as the inspectors do.
    class Inspector : public PUBInspectorHook {
    public:
        explicit Inspector(std::function<void(Object*, bool)> mark) : mark_(std::move(mark)) {}
        void setNeedsRefresh(bool) override { ++refreshes; }
        void setTablesNeedRefresh(bool) override { ++tables; }
        void setItemNeedsSelection(bool) override { ++itemSelections; }
        void inspectThisObject(const Ref<Object>& o) override {
            uninspectAll();
            shown = o;
            mark_(o.get(), true);
        }
        void inspectThisObjectToo(const Ref<Object>& o) override { inspectThisObject(o); }
        void uninspectThisObject(const Object* o) override {
            if (shown && shown.get() == o) uninspectAll();
        }
        void uninspectAll() override {
            // Moving the reference out empties the field before the object is unmarked, so a call
            // back into this hook during the unmarking finds nothing shown and does not start
            // over.
            if (auto old = std::move(shown)) mark_(old.get(), false);
        }
        Ref<Object> firstInspectedObject() const override { return shown; }
        Ref<Object> shown;
        int refreshes = 0, tables = 0, itemSelections = 0;

    private:
        std::function<void(Object*, bool)> mark_;
    };
    auto inspector =
        std::make_shared<Inspector>([](Object* o, bool f) { dynamic_cast<KXUIObject*>(o)->setInspected(f); });
    const ScopedInspectorHook showPopUps(PopUpButtonUIObject::inspectorInstance(), inspector);
    auto receivers =
        std::make_shared<Inspector>([](Object* o, bool f) { dynamic_cast<KXNodeReceiver*>(o)->setInspected(f); });
    const ScopedInspectorHook showReceivers(FloatNodeReceiver::inspectorInstance(), receivers);

    // A disabled pop-up refuses inspection, so the same call is made twice and only the enabled
    // state differs.
    p->setEnabled(false);
    PopUpButtonUIObject::inspectThisObject(p);
    EXPECT_FALSE(p->inspected());
    p->setEnabled(true);
    PopUpButtonUIObject::inspectThisObject(p);
    EXPECT_TRUE(p->inspected());
    EXPECT_EQ(PopUpButtonUIObject::firstInspectedObject(), p);

    // A user choice moves the item table; a receiver's choice does not.
    p->selectItemAtIndex(1);
    EXPECT_EQ(inspector->itemSelections, 1);
    // Index 3 is Z, counted over the leaves. The position changes as for a user's choice, but the
    // item table's counter must stay at 1.
    p->floatReceiverValueReceived(p->indexReceiver().get(), 3);
    EXPECT_EQ(inspector->itemSelections, 1);
    EXPECT_EQ(p->selectedItemIndex(), 3);

    // Navigation receivers go to their own class's inspector; uninspecting the pop-up takes
    // them out again.
    p->inspectNavReceiverAtIndex(3);
    EXPECT_EQ(receivers->shown, p->floatPosReceiver());
    p->inspectNavReceiverAtIndex(4);
    EXPECT_EQ(receivers->shown, p->indexReceiver());
    // The float position receiver was unmarked when the index receiver took its place in the hook.
    EXPECT_FALSE(p->floatPosReceiver()->inspected());

    PopUpButtonUIObject::uninspectThisObject(p.get());
    EXPECT_FALSE(p->inspected());
    EXPECT_FALSE(receivers->shown);
    PopUpButtonUIObject::inspectThisObject(p);
    p->prepareToBeDeleted();
    EXPECT_FALSE(inspector->shown);
}

}  // namespace

namespace {
using namespace uitest;
using PopUpSelectionTest = PopUpFixture;

// The position is checked after edits that move the chosen item without choosing anything. The
// rows run in order on one pop-up, each starting from the menu the previous one left.
TEST_F(PopUpSelectionTest, IndexAndTagFollowTheChosenItemThroughEveryChange) {
    auto p = popUp({"A", "B", "C"});
    std::dynamic_pointer_cast<PUBMenuItem>(p->itemWithTitle("C"))->setTag(9);
    p->selectItemWithTitle("C");
    // Comparing b with a instead of a with b gives descending order. An item without a title
    // counts as an empty string and would sort last.
    auto reversed = [](const Ref<KXMenuItemRep>& a, const Ref<KXMenuItemRep>& b) {
        return b->title().value_or("").compare(a->title().value_or(""));
    };
    auto folder = KXMenuRep::make();
    folder->addItemsWithTitles({"B1", "B2"});
    struct Case {
        const char* what;
        std::function<void()> change;
        int index, tag;
    };
    // When B becomes a folder, its two items count and B no longer does, so C moves from 1 to 2.
    // The in-place update also takes the tag from the source, where C has none set, so 9 becomes 0
    // while the choice stays on C.
    const Case cases[] = {
        {"an earlier item removed", [&] { p->removeItemWithTitle("A"); }, 1, 9},  // [B, C]
        {"an earlier item becomes a folder", [&] { p->addItemsFromMenuRepToItemWithTitle(folder, "B"); }, 2, 9},
        {"sorted reversed", [&] { p->shallowSortItemsWithComparator(reversed); }, 0, 9},  // [C, B {B1, B2}]
        {"a separator appended", [&] { p->addItem(PUBMenuItem::initSeparator()); }, 0, 9},
        {"the order updated in place",
         [&] {
             auto source = KXMenuRep::make();
             source->addItemsWithTitles({"B", "X", "C"});
             p->updateButtonMenuRepWithContentsOfMenuRep(source);
         },
         2, 0},
        {"every item removed", [&] { p->removeAllItems(); }, -1, -1},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(p->selectedItemIndex(), c.index) << c.what;
        EXPECT_EQ(p->selectedItemTag(), c.tag) << c.what;
        if (c.index >= 0) {
            ASSERT_TRUE(p->selectedItem()) << c.what;
            EXPECT_EQ(p->selectedItem()->title(), "C") << c.what;
        }
    }
    // The stored name and the text shown stay, as after removing the chosen item.
    EXPECT_EQ(p->displayString(), "C");
}

TEST_F(PopUpSelectionTest, TheSendersNeverSeeAPositionPastTheMenu) {
    // The action removes an earlier item before the output pass reads the position.
    auto p = popUp({"A", "B", "C"});
    auto ds = senderOf(p, kDataSenderTypeOSC, 4);
    WeakRef<PopUpButtonUIObject> weak = p;
    // The pop-up keeps its action, so a strong reference captured here would make it keep itself
    // alive. The weak one avoids that cycle.
    p->setAction([weak](const Ref<Object>&, const Ref<Object>&) {
        if (auto self = weak.lock()) self->removeItemWithTitle("A");
    });
    p->selectItemWithTitle("C");
    auto sent = outputs->osc[0]->sent();
    ASSERT_EQ(sent.size(), 1u);
    // C was at position 2 of three when chosen and is at 1 of two when the senders run, so the
    // value is 1 / (2 - 1) = 1. The old position with the new count would give 2.
    EXPECT_DOUBLE_EQ(sent.back()->valueAtIndex(0)->calculateDoubleValue(), 1.0);
    EXPECT_EQ(p->selectedItemIndex(), 1);

    // A receiver's thread chooses the last item while the main thread removes and adds it: the
    // pass reads position and count together (the thread checker's run stays clean).
    auto q = popUp({"A", "B", "Z"});
    senderOf(q, kDataSenderTypeOSC, 4);
    // The first pop-up sent to the same output, so the check below starts after its messages.
    const size_t earlier = outputs->osc[0]->sent().size();
    std::atomic<bool> done{false};
    std::atomic<int> rounds{0};
    // Switching between two titles makes every successful choice a new one that reaches the
    // senders; choosing Z twice running would send once. While Z is missing, the lookup just
    // clears the selection.
    std::thread chooser([&] {
        while (!done) {
            q->selectItemWithTitle("Z");
            q->selectItemWithTitle("A");
            ++rounds;
        }
    });
    // Runs until both sides have done at least 300 rounds, so a slow start of the other thread
    // cannot let the main loop finish before the two overlap.
    for (int i = 0; i < 300 || rounds.load() < 300; ++i) {
        q->removeItemWithTitle("Z");
        q->addItemsWithTitles({"Z"});
    }
    done = true;
    chooser.join();
    const auto all = outputs->osc[0]->sent();
    ASSERT_GT(all.size(), earlier);
    for (size_t k = earlier; k < all.size(); ++k) {
        // Z sits at position 2 of three items. Read together with a count of two it would give 2,
        // so a value above 1 means that position and count came from different moments.
        const double norm = all[k]->valueAtIndex(0)->calculateDoubleValue();
        EXPECT_TRUE(norm >= 0 && norm <= 1) << norm;
    }
}

TEST_F(PopUpSelectionTest, AnOpenMenuIsClosedOnTheMainThread) {
    auto p = popUp({"A", "B"});
    std::atomic<int> cancels{0};
    std::thread::id cancelThread;
    p->menuBeginTracking([&] {
        cancelThread = std::this_thread::get_id();
        ++cancels;
    });
    // The thread is joined before the main queue runs, so the removal has to leave the cancel on
    // the queue and return. If it waited for the main thread, the join would hang.
    std::thread other([&] { p->removeItemWithTitle("A"); });
    other.join();
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return cancels.load() >= 1; }, 5));
    EXPECT_EQ(cancelThread, std::this_thread::get_id());
    p->menuEndTracking();

    // Torn down on another thread, the pop-up leaves emptying its real menu to the main thread.
    Ref<ui::Menu> menu = p->createNSMenuForUserInteraction();
    ASSERT_TRUE(menu);
    const int items = menu->numberOfItems();
    // Without this check an empty menu would pass both comparisons below and prove nothing.
    ASSERT_GT(items, 0);
    std::thread([&] { p->prepareToBeDeleted(); }).join();
    EXPECT_EQ(menu->numberOfItems(), items) << "not touched off the main thread";
    dispatch::drainMainQueue();
    EXPECT_EQ(menu->numberOfItems(), 0);
}
}  // namespace

namespace {
using namespace uitest;
using PopUpMenuTest = PopUpFixture;

TEST_F(PopUpMenuTest, TheRealMenuChoosesThroughTheModelOnceItClosed) {
    auto p = nestedPopUp();
    Ref<ui::Menu> menu = p->createNSMenuForUserInteraction();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->numberOfItems(), 3);
    ASSERT_TRUE(menu->itemAtIndex(1)->submenu());
    auto* tracking = dynamic_cast<ui::MenuDelegate*>(menu->delegate().get());
    ASSERT_TRUE(tracking);

    // While it is open nothing is chosen, and a change of the items closes it.
    tracking->menuWillOpen(menu.get());
    EXPECT_TRUE(p->trackingMenu());
    p->selectItemWithTitle("X");
    EXPECT_EQ(p->selectedItemIndex(), -1);
    tracking->menuDidClose(menu.get());
    EXPECT_FALSE(p->trackingMenu());

    // A pick from the shown menu (the test handler stands in for the user).
    ui::Menu::setTestHandler([](ui::Menu& shown) { return shown.itemAtIndex(1)->submenu()->itemAtIndex(1); });
    EXPECT_TRUE(menu->popUpMenuPositioningItem(nullptr, {0, 0}, nullptr));
    // The handler is shared by all menus, so it is taken out before the checks and cannot answer
    // for a menu opened later.
    ui::Menu::setTestHandler(nullptr);
    EXPECT_EQ(p->displayString(), "Y2");
    EXPECT_EQ(p->selectedItemIndex(), 2);
    EXPECT_EQ(choices.fired(), 1);

    // A new menu shows the choice.
    Ref<ui::Menu> again = p->createNSMenuForUserInteraction();
    EXPECT_EQ(again->itemAtIndex(1)->submenu()->itemAtIndex(1)->state(), ui::ControlState::On);
    // Building the second menu empties the first, so a real menu from an earlier call must not be
    // used after asking for a new one.
    EXPECT_EQ(menu->numberOfItems(), 0);
}
}  // namespace
