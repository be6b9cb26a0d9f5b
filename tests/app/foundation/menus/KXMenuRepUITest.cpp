/*
 * Builds menu models, turns them into platform menus with createNSMenuFromMe and compares the two.
 * The first two tests get their model from a worker thread that is joined before the model is
 * read, while the delegate test builds its own in place. Choices are made by calling performAction
 * on platform items. They are observed through Chooser objects, whose vector records the sender
 * that the model item's action passes on.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/foundation/menus/KXMenuItemRep.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "platform/ui/Menu.h"

namespace {

class Chooser : public Object {
public:
    static Ref<Chooser> make() { return makeObject<Chooser>(); }
    std::vector<Object*> chosen;

protected:
    Chooser() = default;
    friend struct ::ObjectFactory;
};

// Keeps the model together with the items that the tests name later, so they can compare senders
// by address. beta1 sits in the submenu of "Beta", not in the top-level menu.
struct Built {
    Ref<KXMenuRep> model;
    Ref<KXMenuItemRep> open, untitled, separator, beta1;
};

// Made on a worker thread, as the owners of menus do.
Built buildOnWorker(const Ref<Chooser>& chooser) {
    Built b;
    // The lambda writes to b and reads chooser by reference. That holds because join() returns
    // before this function does, and it also makes the worker's writes visible to the caller.
    std::thread([&] {
        b.model = KXMenuRep::make();
        b.model->setAutoenablesItems(false);
        // Captures a raw pointer, so the action does not keep the chooser alive. The sender is
        // stored as a plain address too.
        auto choose = [c = chooser.get()](Object* sender) { c->chosen.push_back(sender); };
        // The first test reads these back from the platform item: "o" as key equivalent, "Opens
        // it" as tool tip, 3 as tag, 1 as state On and the last chooser as represented object.
        b.open =
            KXMenuItemRep::initFastAll("Open", chooser, choose, true, "o", "Opens it", false, 3, 1, nullptr, chooser);
        b.model->addItem(b.open);
        // Made without a title, which the platform item shows as the text "nil" with an empty key
        // equivalent.
        b.untitled = KXMenuItemRep::make();
        b.untitled->setEnabled(false);
        b.model->addItem(b.untitled);
        b.separator = b.model->addSeparatorItem();
        auto carried = KXMenuRep::initWithTitle("carried");
        carried->addItemWithTitle("under the line");
        // A separator with a submenu is the odd case here: the platform item must come out as a
        // separator and still carry the submenu.
        b.separator->setSubmenu(carried);
        auto beta = b.model->addItemWithTitle("Beta");
        auto sub = KXMenuRep::initWithTitle("Beta menu");
        b.beta1 = sub->addItemWithTitle("Beta1");
        b.beta1->setTarget(chooser);
        b.beta1->setAction(choose);
        beta->setSubmenu(sub);
    }).join();
    return b;
}

TEST(KXMenuRepUI, WorkerBuiltModelBecomesAPlatformMenu) {
    auto chooser = Chooser::make();
    Built b = buildOnWorker(chooser);
    Ref<ui::Menu> menu = b.model->createNSMenuFromMe();
    // The model came from make() and was given no title, so this is the title such a model hands
    // to its platform menu.
    EXPECT_EQ(menu->title(), "ASDF");
    EXPECT_FALSE(menu->autoenablesItems());
    ASSERT_EQ(menu->numberOfItems(), 4);

    auto open = menu->itemAtIndex(0);
    EXPECT_EQ(open->title(), "Open");
    EXPECT_EQ(open->keyEquivalent(), "o");
    EXPECT_EQ(open->tag(), 3);
    EXPECT_EQ(open->state(), ui::ControlState::On);
    EXPECT_EQ(open->toolTip(), "Opens it");
    EXPECT_EQ(open->representedObject(), chooser);

    auto untitled = menu->itemAtIndex(1);
    EXPECT_EQ(untitled->title(), "nil");
    EXPECT_EQ(untitled->keyEquivalent(), "");
    EXPECT_FALSE(untitled->isEnabled());

    auto separator = menu->itemAtIndex(2);
    EXPECT_TRUE(separator->isSeparatorItem());
    ASSERT_TRUE(separator->hasSubmenu());
    EXPECT_EQ(separator->submenu()->title(), "carried");

    auto beta = menu->itemAtIndex(3);
    ASSERT_TRUE(beta->hasSubmenu());
    EXPECT_EQ(beta->submenu()->title(), "Beta menu");
    ASSERT_EQ(beta->submenu()->numberOfItems(), 1);

    // Choices come back through the model items, with the model item as sender.
    EXPECT_TRUE(open->performAction());
    beta->submenu()->itemAtIndex(0)->performAction();
    // Compares addresses in the order of choosing, so a platform item passed as sender would fail
    // here.
    EXPECT_EQ(chooser->chosen, (std::vector<Object*>{b.open.get(), b.beta1.get()}));

    auto empty = KXMenuRep::initWithTitle("Empty")->createNSMenuFromMe();
    EXPECT_EQ(empty->title(), "Empty");
    EXPECT_EQ(empty->numberOfItems(), 0);
}

TEST(KXMenuRepUI, ChoicesUseTheModelAsItIsWhenChosen) {
    auto chooser = Chooser::make();
    Built b = buildOnWorker(chooser);
    Ref<ui::Menu> menu = b.model->createNSMenuFromMe();
    auto open = menu->itemAtIndex(0);

    b.open->setTitle("Renamed");
    EXPECT_EQ(open->title(), "Open");  // the platform menu is a snapshot
    auto other = Chooser::make();
    b.open->setTarget(other);
    b.open->setAction([o = other.get()](Object* sender) { o->chosen.push_back(sender); });
    // Title and action differ in timing: the title was copied when the menu was made, but target
    // and action are read from the model item at this moment.
    open->performAction();
    EXPECT_TRUE(chooser->chosen.empty());
    EXPECT_EQ(other->chosen, std::vector<Object*>{b.open.get()});

    other.reset();  // the target is gone: choosing sends nothing
    // The action still holds the raw pointer to the released object, so it must not run once the
    // target is gone.
    open->performAction();
    // The test and the model both hold this item. Both references have to go before it dies, which
    // also shows that the platform item does not keep it alive.
    b.open.reset();
    b.model->removeAllItems();  // the model item is gone too
    EXPECT_FALSE(open->performAction());
}

}  // namespace

namespace {
class Refresher : public Object, public ui::MenuDelegate {
public:
    static Ref<Refresher> make() { return makeObject<Refresher>(); }
    // Appends one more item per call, so the item count tells how often the menu asked its
    // delegate.
    void menuNeedsUpdate(ui::Menu* menu) override { menu->addItemWithTitle("Added by the delegate"); }

protected:
    Refresher() = default;
    friend struct ::ObjectFactory;
};
}  // namespace

TEST(KXMenuRepUI, PlatformMenusCarryTheModelsDelegate) {
    auto model = KXMenuRep::initWithTitle("Top");
    auto sub = KXMenuRep::initWithTitle("Sub");
    auto parent = KXMenuItemRep::initWithTitle("Parent");
    parent->setSubmenu(sub);
    model->addItem(parent);
    auto delegate = Refresher::make();
    model->setDelegate(delegate);
    sub->setDelegate(delegate);

    Ref<ui::Menu> menu = model->createNSMenuFromMe();
    EXPECT_EQ(menu->delegate(), delegate);
    ASSERT_TRUE(menu->itemAtIndex(0)->submenu());
    EXPECT_EQ(menu->itemAtIndex(0)->submenu()->delegate(), delegate);
    // Updating makes the menu ask its delegate, which appends to "Top": 1 item becomes 2.
    menu->update();
    EXPECT_EQ(menu->numberOfItems(), 2);
    EXPECT_EQ(menu->itemAtIndex(1)->title(), "Added by the delegate");

    delegate.reset();  // held weakly, by the model and the menus alike
    EXPECT_EQ(menu->delegate(), nullptr);
    EXPECT_EQ(model->createNSMenuFromMe()->delegate(), nullptr);
}
