// The panel button and pop-up controls: the interface builder's settings, the value and
// target/action surface on the model shown (own or shared after a rebind), the own model's
// disposal, and the answers without a model.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Menu.h"

using gfx::Rect;

namespace {
// Supplies an object to bind an action to. Each test keeps it in a Ref for as long as it expects
// that action to fire.
class Owner : public Object {};

// The closure captures this, so a Fired has to stay where it is and outlive every firing of the
// action it made. The sender is kept as a bare pointer, only to be compared with the control's own
// address.
struct Fired {
    int count = 0;
    Object* sender = nullptr;
    ui::Action action(const Ref<Object>& owner) {
        return ui::Action(owner, [this](Object* s) {
            ++count;
            sender = s;
        });
    }
};

Ref<KXButton> nibButton(const Value::Dictionary& archive) {
    return KXButton::initWithCoder(Rect(0, 0, 80, 20), Value(archive));
}
}  // namespace

TEST(NibButton, TakesItsInterfaceSettingsOnce) {
    struct Case {
        const char* name;
        Value::Dictionary archive;
        int64_t type;
        std::string title, title2, key;
        bool onMain;
    };
    // The expected titles are read from a fresh model rather than spelled out, so the rows that
    // set no title keep holding if the default text changes.
    const Ref<ButtonUIObject> defaults = ButtonUIObject::make();
    // In the last row both entries have the wrong kind: the number 3 for a title and the string
    // "1" for the type. Neither is converted, so the default title stays and the type is 0, not 1.
    const Case cases[] = {
        {"none", {}, 0, defaults->title(), defaults->title2(), "", false},
        {"toggle", {{"buttonType", Value(int64_t(1))}}, 1, defaults->title(), defaults->title2(), "", false},
        {"titles", {{"title", Value("Mute")}, {"title2", Value("Muted")}}, 0, "Mute", "Muted", "", false},
        {"key and main",
         {{"key", Value("mute")}, {"triggerOnMain", Value(true)}},
         0,
         defaults->title(),
         defaults->title2(),
         "mute",
         true},
        {"wrong kinds",
         {{"title", Value(int64_t(3))}, {"buttonType", Value("1")}},
         0,
         defaults->title(),
         defaults->title2(),
         "",
         false},
    };
    for (const Case& c : cases) {
        Ref<KXButton> b = nibButton(c.archive);
        // Holding the model here keeps it readable after the control is torn down at the end of
        // the round, when deleted() is asked of it.
        Ref<ButtonUIObject> own = b->buttonUIObject();
        ASSERT_TRUE(own) << c.name;
        EXPECT_EQ(b->button(), own) << c.name;
        EXPECT_EQ(own->buttonType(), c.type) << c.name;
        EXPECT_EQ(own->title(), c.title) << c.name;
        EXPECT_EQ(own->title2(), c.title2) << c.name;
        EXPECT_EQ(own->key(), c.key) << c.name;
        EXPECT_EQ(own->triggerOnMain(), c.onMain) << c.name;
        // The cell gives up its decoded dictionary once the settings are applied, so they cannot
        // be applied a second time over later changes.
        EXPECT_TRUE(b->cell()->coderDict().isNull()) << c.name;
        b->prepareToBeDeleted();
        EXPECT_TRUE(own->deleted()) << c.name;
    }
}

TEST(NibButton, ValuesAndActionReachTheShownModel) {
    Ref<Object> owner = makeObject<Owner>();
    Fired fired;
    Ref<KXButton> b = nibButton({{"buttonType", Value(int64_t(1))}});
    b->setAction(fired.action(owner));
    // The second argument is the output flag: with false the value is stored but the action stays
    // silent, so the count is still 0. The plain setter below does fire.
    b->setIntValueAndOutput(1, false);
    EXPECT_TRUE(b->boolValue());
    EXPECT_EQ(fired.count, 0);
    b->setIntValue(0);
    EXPECT_EQ(b->intValue(), 0);
    EXPECT_EQ(fired.count, 1);
    EXPECT_EQ(fired.sender, b.get());
    // The button is a toggle and stands at 0, so one click turns it on and fires once more, giving
    // 2.
    b->performClick();
    EXPECT_EQ(b->state(), ui::ControlState::On);
    EXPECT_EQ(fired.count, 2);

    // Rebound to a shared model: values and the action go there; resets stay with the own model.
    Ref<ButtonUIObject> shared = ButtonUIObject::make();
    shared->setButtonType(ButtonUIObject::kToggle);
    // Adding the control's link to another model's views is what rebinds it. From here button()
    // answers the shared model, while buttonUIObject() still answers the one the control made.
    shared->addView(b->viewLink());
    Ref<ButtonUIObject> own = b->buttonUIObject();
    EXPECT_EQ(b->button(), shared);
    Fired sharedFired;
    // An action is stored on the model shown at the time. Set after the rebind, it lands on the
    // shared model, and the first counter stays at 2.
    b->setAction(sharedFired.action(owner));
    b->setBoolValue(true);
    EXPECT_TRUE(shared->boolValue());
    EXPECT_EQ(sharedFired.count, 1);
    EXPECT_EQ(fired.count, 2);
    EXPECT_DOUBLE_EQ(b->doubleValue(), 1.0);
    // The own model was left on by the click above, so its change to off shows that the reset
    // reached it, while the shared model keeps its 1.
    b->resetToDefault();
    EXPECT_FALSE(own->boolValue());
    EXPECT_TRUE(shared->boolValue());

    // Dropping the own model leaves the shared binding alone.
    b->deleteLocalButtonUIObject();
    EXPECT_FALSE(b->buttonUIObject());
    EXPECT_TRUE(own->deleted());
    EXPECT_EQ(b->button(), shared);
    // With no own model left the reset has nothing to act on, and it must not fall back to the
    // shared one.
    b->resetToDefault();
    EXPECT_TRUE(shared->boolValue());
    b->toggle();
    EXPECT_FALSE(shared->boolValue());

    // The shared model is switched on first, so that the false and 0 read after the teardown can
    // only come from a control that shows no model.
    b->setBoolValueAndOutput(true, false);
    b->prepareToBeDeleted();
    EXPECT_FALSE(b->boolValue());
    EXPECT_EQ(b->intValue(), 0);
    EXPECT_FALSE(shared->deleted());
}

TEST(NibPopUp, ForwardsToTheModelItShows) {
    Ref<KXPopUpButton> p = KXPopUpButton::initWithCoder(
        Rect(0, 0, 120, 22), Value(Value::Dictionary{{"key", Value("src")}, {"triggerOnMain", Value(true)}}));
    Ref<PopUpButtonUIObject> own = p->popUpButtonUIObject();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->key(), "src");
    EXPECT_TRUE(own->triggerOnMain());
    EXPECT_TRUE(p->cell()->coderDict().isNull());
    // The counts below are checked straight after each selection, without running the main queue,
    // so the flag taken from the archive is cleared first.
    own->setTriggerOnMain(false);

    Ref<Object> owner = makeObject<Owner>();
    Fired fired;
    p->setAction(fired.action(owner));
    p->addItemsWithTitles({"A", "B", "C"});
    // A null menu leaves the three items in place instead of emptying the list.
    p->setButtonMenuWithMenuRep(nullptr);
    EXPECT_EQ(p->menuItemCount(), 3);
    p->selectItemWithTitle(std::string("B"));
    EXPECT_EQ(p->titleOfSelectedItem(), "B");
    EXPECT_EQ(p->indexOfSelectedItem(), 1);
    EXPECT_EQ(fired.count, 1);
    EXPECT_EQ(fired.sender, p.get());
    // Passing false moves the selection from 1 to 2 without firing, so the count stays at 1.
    // Leaving the argument out, as further down, fires.
    p->selectItemAtIndex(2, false);
    EXPECT_EQ(fired.count, 1);
    // An action bound to no object (a closure, as panels make them) fires too.
    int closures = 0;
    p->setAction(ui::Action([&closures](Object*) { ++closures; }));
    p->selectItemAtIndex(0);
    EXPECT_EQ(closures, 1);
    // A grid frame set on the control must not add a "grdFrm" entry to its snapshot.
    p->setGridFrame(Rect(1, 2, 3, 4));
    EXPECT_FALSE(p->createSnapshot().has("grdFrm"));

    // Rebound: the items and the selection are the shared model's.
    Ref<PopUpButtonUIObject> shared = PopUpButtonUIObject::make();
    shared->addItemsWithTitles({"X", "Y"});
    shared->addView(p->viewLink());
    // The own model still exists at this point with A, B and C, so X and Y prove that the list is
    // read from the model shown.
    EXPECT_EQ(p->allItemNames(), (std::vector<std::string>{"X", "Y"}));
    p->selectItemWithTitle(std::string("Y"));
    EXPECT_EQ(shared->selectedItemIndex(), 1);
    p->deleteLocalPopUpButtonUIObject();
    EXPECT_TRUE(own->deleted());
    EXPECT_EQ(p->popUp(), shared);
    p->prepareToBeDeleted();
    EXPECT_FALSE(shared->deleted());
}

TEST(NibPopUp, TitleLookupsAnswerOneNotFoundIndex) {
    Ref<KXPopUpButton> p = KXPopUpButton::initWithFrame(Rect(0, 0, 120, 22));
    p->addItemsWithTitles({"A", "B"});
    EXPECT_EQ(p->indexOfItemWithTitle(std::string("B")), 1);
    EXPECT_EQ(p->indexOfItemWithTitle(std::string("Z")), -1);
    // A missing title is answered like an unknown one, with -1, so a caller needs a single test
    // for both.
    EXPECT_EQ(p->indexOfItemWithTitle(std::nullopt), -1);
    // This was the only model the control had. Afterwards index and tag lookups answer -1, the
    // item count 0, and adding an item or taking a snapshot gives a null result instead of
    // failing.
    p->deleteLocalPopUpButtonUIObject();
    ASSERT_FALSE(p->popUp());
    EXPECT_EQ(p->indexOfItemWithTitle(std::string("A")), -1);
    EXPECT_EQ(p->indexOfSelectedItem(), -1);
    EXPECT_EQ(p->selectedItemTag(), -1);
    EXPECT_EQ(p->menuItemCount(), 0);
    EXPECT_FALSE(p->addItemWithTitle(std::string("C")));
    EXPECT_TRUE(p->createSnapshot().isNull());
}

namespace {
class NodePicker : public Object, public OSCKXPopUpButtonDelegateProtocol {
public:
    // A pick without an address is recorded as an empty string, so it still lengthens the list and
    // would show up in the comparisons below.
    void oscNodeChosen(const std::optional<std::string>& address) override { chosen.push_back(address.value_or("")); }
    std::vector<std::string> chosen;
};
}  // namespace

TEST(NibPopUp, AddressSpacePopUpListsTheMainSpaceAtEachPress) {
    Ref<OSCAddressSpace> space = OSCAddressSpace::mainAddressSpace();
    ASSERT_TRUE(space);
    // The main space is shared by the whole process, so the nodes sit in a folder of their own,
    // "nibtest", which the picks below look for by name.
    space->findNodeForAddress("/nibtest/first", true);
    Ref<OSCKXPopUpButton> p = OSCKXPopUpButton::initWithFrame(Rect(0, 0, 120, 22));
    // The two ways of making the control differ: built from a frame it leaves the flag off, built
    // from a coder it turns it on, even when the decoded value is empty.
    EXPECT_FALSE(p->preventClickInspect());
    EXPECT_TRUE(OSCKXPopUpButton::initWithCoder(Rect(0, 0, 120, 22), Value())->preventClickInspect());
    auto picker = makeObject<NodePicker>();
    p->setDelegate(picker);
    // No menu exists until the first press.
    EXPECT_FALSE(p->oscMenu());
    // Each press pops up the space as it is then; the pick goes to the delegate.
    auto pick = [&](const char* name) {
        // Collects the top-level titles of the menu that pops up. The result of pick tells whether
        // "nibtest" was among them, not whether a node was chosen. If no menu appears the list
        // stays empty and the answer is false.
        std::vector<std::string> top;
        // The handler takes the user's place: the item it returns is the one picked, and null
        // means nothing was. The folder and its submenu are checked first, so a menu without them
        // ends as no pick.
        ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
            for (const auto& item : menu.items()) top.push_back(item->title());
            Ref<ui::MenuItem> folder = menu.itemWithTitle("nibtest");
            return folder && folder->submenu() ? folder->submenu()->itemWithTitle(name) : nullptr;
        });
        p->mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, {5, 5}));
        p->mouseUp(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, {5, 5}));
        // The handler refers to locals of this call, so it has to be removed before they go out of
        // scope.
        ui::Menu::setTestHandler(nullptr);
        return std::find(top.begin(), top.end(), "nibtest") != top.end();
    };
    p->setPreventClickInspect(true);
    EXPECT_TRUE(pick("first"));
    EXPECT_TRUE(p->oscMenu());
    EXPECT_EQ(picker->chosen, (std::vector<std::string>{"/nibtest/first"}));
    // Added after the first menu was shown, so "second" can be found only if the next press lists
    // the space afresh.
    space->findNodeForAddress("/nibtest/second", true);
    EXPECT_TRUE(pick("second"));
    EXPECT_EQ(picker->chosen, (std::vector<std::string>{"/nibtest/first", "/nibtest/second"}));

    // A disabled model shows no menu.
    Ref<PopUpButtonUIObject> model = p->popUp();
    ASSERT_TRUE(model);
    model->setEnabled(false);
    EXPECT_FALSE(pick("first"));
    // The count still stands at the two earlier picks, so the press on the disabled control did
    // not reach the delegate.
    EXPECT_EQ(picker->chosen.size(), 2u);
    p->prepareToBeDeleted();
}
