/*
 * Checks the toolkit-independent menu model: items with titles, weak targets, actions and
 * submenus, and the menus that hold them. Much of it concerns the "hier" calls, which treat a menu
 * and its submenus as one flat list in which an item with a submenu has no number of its own and
 * its children are counted in its place. Most menu tests start from the same small sample tree,
 * whose item handles let them compare identity and state after a call. The last part follows
 * editable items, whose receivers are created, uninspected or destroyed as the inspected number
 * moves through the menu.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "app/foundation/menus/KXMenuItemRep.h"
#include "app/foundation/menus/KXMenuRep.h"

namespace {

using Item = Ref<KXMenuItemRep>;
using Items = std::vector<Item>;

// A bare object that serves as target, represented object or delegate, wherever only identity and
// lifetime matter.
class Target : public Object {
public:
    static Ref<Target> make() { return makeObject<Target>(); }
    std::vector<Object*> senders;

protected:
    Target() = default;
    friend struct ::ObjectFactory;
};

// Alpha, Beta (Beta1, Beta2), separator, Gamma.
struct SampleMenu {
    Ref<KXMenuRep> menu = KXMenuRep::make();
    Item alpha, beta, beta1, beta2, separator, gamma;
    // Flat numbering of this tree: Alpha 0, Beta1 1, Beta2 2, separator 3, Gamma 4. Beta itself is
    // the item without a number.
    SampleMenu() {
        alpha = menu->addItemWithTitle("Alpha");
        beta = menu->addItemWithTitle("Beta");
        auto sub = KXMenuRep::initWithTitle("Beta menu");
        beta1 = sub->addItemWithTitle("Beta1");
        beta2 = sub->addItemWithTitle("Beta2");
        beta->setSubmenu(sub);
        separator = menu->addSeparatorItem();
        gamma = menu->addItemWithTitle("Gamma");
    }
    // Depth-first order with Beta before its children, so the second value in a states() result
    // belongs to Beta and the third to Beta1.
    Items all() const { return {alpha, beta, beta1, beta2, separator, gamma}; }
};

std::vector<int64_t> states(const Items& items) {
    std::vector<int64_t> out;
    for (auto& i : items) out.push_back(i->state());
    return out;
}

// ---- items

TEST(KXMenuItemRep, CreationDefaults) {
    auto plain = KXMenuItemRep::make();
    EXPECT_EQ(plain->title(), std::nullopt);
    EXPECT_TRUE(plain->enabled());
    EXPECT_FALSE(plain->isSeparatorItem());
    EXPECT_EQ(plain->target(), nullptr);
    EXPECT_FALSE(plain->action());
    auto separator = KXMenuItemRep::createSeparatorItem();
    EXPECT_TRUE(separator->isSeparatorItem());
    EXPECT_TRUE(separator->enabled());
    EXPECT_EQ(KXMenuItemRep::createWithTitle("T")->title(), "T");
    // A missing title is not an empty one: it prints as (null).
    EXPECT_EQ(plain->description(), "<KXMenuItemRep (null)>");
}

TEST(KXMenuItemRep, Equality) {
    auto sepA = KXMenuItemRep::initSeparator(), sepB = KXMenuItemRep::initSeparator();
    sepB->setTitle("named");
    struct Case {
        const char* name;
        Item a;
        Item b;
        bool equal;
    } cases[] = {
        {"separators whatever their titles", sepA, sepB, true},
        {"separator and item", sepA, KXMenuItemRep::initWithTitle(std::nullopt), false},
        {"item and separator", KXMenuItemRep::initWithTitle("x"), sepA, false},
        {"nil titles", KXMenuItemRep::make(), KXMenuItemRep::make(), false},
        {"equal titles", KXMenuItemRep::initWithTitle("x"), KXMenuItemRep::initWithTitle("x"), true},
        {"other titles", KXMenuItemRep::initWithTitle("x"), KXMenuItemRep::initWithTitle("y"), false},
    };
    // Two items without titles are not equal, although two separators are equal even when one has
    // a title. The separator check therefore comes before any comparison of titles.
    for (const auto& c : cases) EXPECT_EQ(c.a->isEqual(c.b.get()), c.equal) << c.name;
    EXPECT_FALSE(KXMenuItemRep::initWithTitle("x")->isEqual(Target::make().get()));
    // Comparing an item with itself must work as well, which matters if both sides are locked.
    EXPECT_TRUE(sepA->isEqual(sepA.get()));
}

TEST(KXMenuItemRep, CopiesKeepTargetsAndDifferInSubmenus) {
    SampleMenu s;
    auto target = Target::make();
    auto represented = Target::make();
    s.beta->setTarget(target);
    s.beta->setRepresentedObject(represented);
    s.beta->setTag(7);
    s.beta2->setTarget(target);

    // This way of copying carries target and tag over but leaves the submenu out; copyWithZone()
    // below copies the submenu's items too.
    auto shallow = KXMenuItemRep::createByCopyingItemRep(s.beta);
    EXPECT_FALSE(shallow->hasSubmenu());
    EXPECT_EQ(shallow->target(), target);
    EXPECT_EQ(shallow->tag(), 7);
    EXPECT_EQ(KXMenuItemRep::createByCopyingItemRep(nullptr), nullptr);

    auto deep = s.beta->copyWithZone();
    ASSERT_TRUE(deep->hasSubmenu());
    auto sub = deep->submenu();
    EXPECT_NE(sub, s.beta->submenu());
    ASSERT_EQ(sub->numberOfItems(), 2);
    // Identity is asked for, because the copied item has the same title and would count as equal
    // to the original.
    EXPECT_FALSE(identical(sub->itemAtIndex(1), s.beta2));
    EXPECT_EQ(sub->itemAtIndex(1)->title(), "Beta2");
    EXPECT_EQ(sub->itemAtIndex(1)->target(), target);
    EXPECT_EQ(deep->representedObject(), represented);
    sub->removeAllItems();
    EXPECT_EQ(s.beta->submenu()->numberOfItems(), 2);  // independent

    auto receiver = KXMenuItemRep::initWithTitle("r");
    auto ownSub = KXMenuRep::make();
    // Copying settings overwrites the title and target but leaves the receiver's own submenu in
    // place.
    receiver->setSubmenu(ownSub);
    receiver->copySettingsFromMenuItemRep(s.beta);
    EXPECT_EQ(receiver->title(), "Beta");
    EXPECT_EQ(receiver->target(), target);
    EXPECT_EQ(receiver->submenu(), ownSub);
    receiver->copySettingsFromMenuItemRep(receiver);  // returns at once
    receiver->copySettingsFromMenuItemRep(nullptr);
    EXPECT_EQ(receiver->title(), "Beta");
}

TEST(KXMenuItemRep, CopyingFromEachOtherOnTwoThreadsDoesNotDeadlock) {
    auto a = KXMenuItemRep::initWithTitle("a"), b = KXMenuItemRep::initWithTitle("b");
    // The threads copy in opposite directions, a from b and b from a. If each locked its own item
    // first and then the other, both could wait forever; the many rounds make such an overlap
    // likely.
    auto run = [](Item to, Item from) {
        for (int i = 0; i < 20000; ++i) to->copySettingsFromMenuItemRep(from);
    };
    auto done = std::async(std::launch::async, [&] {
        std::thread t1(run, a, b), t2(run, b, a);
        t1.join();
        t2.join();
    });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "copySettingsFromMenuItemRep deadlocked";
        // Returning would not help after a deadlock: the destructor of a future from std::async
        // waits for its task. Leaving the process without running destructors is the way to report
        // the failure instead of hanging.
        std::_Exit(1);
    }
    // Whichever copy finishes first makes the titles equal, and later copies can only repeat that
    // title.
    EXPECT_EQ(a->title(), b->title());
}

TEST(KXMenuItemRep, RelayUsesTheTargetAndActionOfTheMoment) {
    auto item = KXMenuItemRep::initWithTitle("Go");
    std::vector<Object*> seen;
    item->setAction([&](Object* sender) { seen.push_back(sender); });
    item->NSMenuItemChosen(nullptr);  // no target: nothing
    EXPECT_TRUE(seen.empty());
    {
        auto target = Target::make();
        item->setTarget(target);
        item->NSMenuItemChosen(nullptr);
        // The sender is the item itself, not the null that was passed in. The target has to exist,
        // but the action is not told about it.
        EXPECT_EQ(seen, std::vector<Object*>{item.get()});
    }
    // The only strong reference ended with the block above, so the item is back to having no
    // target and the next choice does nothing.
    EXPECT_EQ(item->target(), nullptr);  // held weakly
    item->NSMenuItemChosen(nullptr);
    EXPECT_EQ(seen.size(), 1u);
    auto target = Target::make();
    item->setTarget(target);
    item->setAction(nullptr);
    // The reverse of the first case: a living target but no action, and again nothing is sent.
    item->NSMenuItemChosen(nullptr);
    EXPECT_EQ(seen.size(), 1u);
    // An action may change its own item (the lock is released first).
    item->setAction([&](Object* sender) { static_cast<KXMenuItemRep*>(sender)->setTitle("Gone"); });
    item->NSMenuItemChosen(nullptr);
    EXPECT_EQ(item->title(), "Gone");
}

TEST(KXMenuItemRep, TracesPathsThroughSubmenus) {
    auto alpha = KXMenuItemRep::initWithTitle("Alpha"), beta = KXMenuItemRep::initWithTitle("Beta"),
         gamma = KXMenuItemRep::initWithTitle("Gamma");
    auto alphaMenu = KXMenuRep::make(), betaMenu = KXMenuRep::make();
    alphaMenu->addItem(beta);
    betaMenu->addItem(gamma);
    alpha->setSubmenu(alphaMenu);
    beta->setSubmenu(betaMenu);
    Items path;
    EXPECT_TRUE(alpha->tracePathToMenuItem(alpha, &path));
    // Looking for the item itself succeeds with an empty path, so the result and not the path
    // tells whether something was found.
    EXPECT_TRUE(path.empty());
    EXPECT_TRUE(alpha->tracePathToMenuItem(gamma, &path));
    // The path holds what lies between the two ends: Beta, but neither Alpha, where the search
    // began, nor Gamma, which it found.
    EXPECT_EQ(path, Items{beta});
    // Emptied so that the last check shows whether the failed searches left anything behind.
    path.clear();
    EXPECT_FALSE(alpha->tracePathToMenuItem(KXMenuItemRep::make(), &path));
    EXPECT_FALSE(gamma->tracePathToMenuItem(alpha, &path));
    EXPECT_TRUE(path.empty());
}

// ---- menus

TEST(KXMenuRep, HierNumbering) {
    SampleMenu s;
    // The sample has six items but five numbers, because Beta is represented by its two children.
    EXPECT_EQ(s.menu->hierNumberOfItems(), 5);
    struct Case {
        int64_t index;
        Item expected;
    } atIndex[] = {{0, s.alpha}, {1, s.beta1}, {2, s.beta2}, {3, s.separator},
                   {4, s.gamma}, {5, nullptr}, {-1, nullptr}};
    for (const auto& c : atIndex) EXPECT_EQ(s.menu->hierItemAtIndex(c.index), c.expected) << c.index;
    // Asking for Beta gives 1, the number of its first child. The way back is not symmetrical:
    // number 1 yields Beta1, as the table above shows.
    struct IndexCase {
        Item item;
        long index;
    } indexOf[] = {{s.alpha, 0},
                   {s.beta, 1},
                   {s.beta1, 1},
                   {s.beta2, 2},
                   {s.separator, 3},
                   {s.gamma, 4},
                   {KXMenuItemRep::make(), kNotFound},
                   {nullptr, kNotFound}};
    for (const auto& c : indexOf) EXPECT_EQ(s.menu->hierIndexOfItem(c.item), c.index);
    EXPECT_EQ(s.menu->hierIndexOfItemWithTitle("Beta2"), 2);
    EXPECT_EQ(s.menu->hierIndexOfItemWithTitle(std::nullopt), kNotFound);

    // A counter carried across two menus numbers them as one.
    SampleMenu second;
    int64_t counter = 0;
    EXPECT_EQ(s.menu->hierNumberOfItemsCarryIndex(&counter), 5);
    // The first menu leaves the counter at 5, and Beta2 has number 2 within its own menu, so the
    // result is 5 + 2 = 7.
    EXPECT_EQ(second.menu->hierIndexOfItemCarryIndex(second.beta2, &counter), 7);

    auto empty = KXMenuRep::make();
    EXPECT_EQ(empty->hierNumberOfItems(), 0);
    EXPECT_EQ(empty->hierItemAtIndex(0), nullptr);
}

TEST(KXMenuRep, HierSelection) {
    SampleMenu s;
    // Everything starts switched on, so that each state the selection clears becomes visible.
    for (auto& i : s.all()) i->setState(1);
    EXPECT_EQ(s.menu->hierSelectItem(s.beta1), 1);
    // Selecting by item clears Beta too, although it has a submenu; selecting by number further
    // down leaves Beta's state alone.
    EXPECT_EQ(states(s.all()), (std::vector<int64_t>{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(s.menu->hierSelectItem(nullptr), kNotFound);
    EXPECT_EQ(states(s.all()), (std::vector<int64_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.menu->hierSelectItem(s.gamma), 4);

    s.beta->setState(1);
    s.menu->hierSelectItemAtIndex(0);
    EXPECT_EQ(states(s.all()), (std::vector<int64_t>{1, 1, 0, 0, 0, 0}));  // Beta keeps its state
    // A number past the end selects nothing but still clears the old selection, so Alpha goes off
    // and Beta stays on.
    s.menu->hierSelectItemAtIndex(99);
    EXPECT_EQ(states(s.all()), (std::vector<int64_t>{0, 1, 0, 0, 0, 0}));
}

TEST(KXMenuRep, HierFinding) {
    SampleMenu s;
    // Two items now answer to "Beta". The search meets an item before its submenu, so the outer
    // one must win.
    s.beta1->setTitle("Beta");  // the same title again, inside Beta's submenu
    s.gamma->setTitle("  \tLayer 1");
    s.beta2->setTag(42);
    auto represented = Target::make();
    s.gamma->setRepresentedObject(represented);
    struct Case {
        const char* name;
        Item found, expected;
    } cases[] = {
        {"title finds the outer item first", s.menu->hierItemWithTitle("Beta"), s.beta},
        {"nil title", s.menu->hierItemWithTitle(std::nullopt), nullptr},
        {"indented title", s.menu->hierItemWithIndentedTitle("Layer 1"), s.gamma},
        {"search text is not trimmed", s.menu->hierItemWithIndentedTitle(" Layer 1"), nullptr},
        {"tag", s.menu->hierItemWithTag(42), s.beta2},
        {"represented object", s.menu->hierItemWithRepresentedObject(represented), s.gamma},
        {"other represented object", s.menu->hierItemWithRepresentedObject(Target::make()), nullptr},
        {"plain items have no user info", s.menu->hierItemWithUserInfo(represented), nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(c.found, c.expected) << c.name;
    EXPECT_TRUE(s.menu->hierContainsItem(s.beta2));
    EXPECT_FALSE(s.menu->hierContainsItem(KXMenuItemRep::make()));

    Items path;
    s.menu->tracePathToMenuItem(s.beta2, &path);
    // The path names the items to open on the way down, here Beta alone. An item of the top menu,
    // like Alpha below, needs none.
    EXPECT_EQ(path, Items{s.beta});
    path.clear();
    s.menu->tracePathToMenuItem(s.alpha, &path);
    EXPECT_TRUE(path.empty());

    // The separator has no name in the list, and Gamma's title keeps its leading blanks: they are
    // skipped for the indented search, not removed from the item.
    EXPECT_EQ(s.menu->allItemNames(), (std::vector<std::string>{"Alpha", "Beta", "  \tLayer 1"}));
    EXPECT_EQ(s.menu->allItemNamesRecursively(),
              (std::vector<std::string>{"Alpha", "Beta", "Beta", "Beta2", "  \tLayer 1"}));

    // Removal reaches into submenus and reports whether anything was taken out, so the second try
    // fails. Without Beta2 and Alpha, the numbers left are those of Beta1, the separator and
    // Gamma.
    EXPECT_TRUE(s.menu->hierRemoveItem(s.beta2));
    EXPECT_FALSE(s.menu->hierRemoveItem(s.beta2));
    EXPECT_TRUE(s.menu->hierRemoveItem(s.alpha));
    EXPECT_FALSE(s.menu->hierRemoveItem(nullptr));
    EXPECT_EQ(s.menu->hierNumberOfItems(), 3);
}

TEST(KXMenuRep, ListOperations) {
    auto menu = KXMenuRep::make();
    EXPECT_EQ(menu->addItemWithTitle(std::nullopt), nullptr);
    menu->addItemsWithTitles({"c", "a", "b"});
    // With three items, 9 lies past the end: the insertion is refused rather than moved to the
    // end, which the count of 4 below confirms.
    EXPECT_EQ(menu->insertItemWithTitle("z", 9), nullptr);
    ASSERT_NE(menu->insertItemWithTitle("first", 0), nullptr);
    EXPECT_EQ(menu->numberOfItems(), 4);
    EXPECT_EQ(menu->indexOfItemWithTitle("a"), 2);
    menu->itemAtIndex(3)->setTag(-5);
    EXPECT_EQ(menu->indexOfItemWithTag(-5), 3);
    EXPECT_EQ(menu->itemWithTag(-5)->title(), "b");
    EXPECT_EQ(menu->itemWithTitle("nope"), nullptr);

    // The comparator reads the titles without a check, which holds because each item here was
    // added with one.
    menu->shallowSortItemsWithComparator(
        [](const Item& x, const Item& y) { return x->title()->compare(*y->title()) < 0 ? -1 : 1; });
    EXPECT_EQ(menu->allItemNames(), (std::vector<std::string>{"a", "b", "c", "first"}));

    auto twin = KXMenuItemRep::initWithTitle("a");
    menu->removeItem(twin);  // equal, not identical: stays
    EXPECT_EQ(menu->numberOfItems(), 4);
    // After "a" is removed, "b" moves up to index 0 and goes next, leaving "c" and "first".
    menu->removeItem(menu->itemAtIndex(0));
    menu->removeItemAtIndex(0);
    EXPECT_EQ(menu->allItemNames(), (std::vector<std::string>{"c", "first"}));

    auto source = KXMenuRep::make();
    auto m1 = source->addItemWithTitle("m1"), m2 = source->addItemWithTitle("m2");
    // The items are moved, not copied: the source ends empty and the very same objects follow in
    // their old order.
    menu->addItemsFromMenuRep(source);
    EXPECT_EQ(source->numberOfItems(), 0);
    EXPECT_TRUE(identical(menu->itemAtIndex(2), m1));
    EXPECT_TRUE(identical(menu->itemAtIndex(3), m2));
    menu->addItemsFromMenuRep(menu);  // into itself: nothing (and no endless loop)
    EXPECT_EQ(menu->numberOfItems(), 4);
}

TEST(KXMenuRep, CopyAndDelegate) {
    SampleMenu s;
    s.menu->setTitle("Main");
    s.menu->setAutoenablesItems(false);
    auto delegate = Target::make();
    s.menu->setDelegate(delegate);
    auto copy = s.menu->copyWithZone();
    EXPECT_EQ(copy->title(), "Main");
    EXPECT_FALSE(copy->autoenablesItems());
    EXPECT_EQ(copy->delegate(), delegate);
    EXPECT_EQ(copy->hierNumberOfItems(), 5);
    // The copy has items of its own, so the original Beta1 is not found in it even though the
    // names agree.
    EXPECT_FALSE(copy->hierContainsItem(s.beta1));
    EXPECT_EQ(copy->allItemNamesRecursively(), s.menu->allItemNamesRecursively());

    // This was the only strong reference. Both menus hold the delegate weakly, so both lose it at
    // once.
    delegate.reset();
    EXPECT_EQ(s.menu->delegate(), nullptr);
    EXPECT_EQ(copy->delegate(), nullptr);

    auto target = Target::make();
    // Beta2 lies in the submenu, so clearing only the top level would leave its target and action
    // in place.
    s.beta2->setTarget(target);
    s.beta2->setAction([](Object*) {});
    s.menu->hierNullifyTargetsAndActions();
    EXPECT_EQ(s.beta2->target(), nullptr);
    EXPECT_FALSE(s.beta2->action());
}

// ---- inspecting editable items

class FakeReceiver : public MenuItemReceiverProtocol {
public:
    // The tests set these flags directly. A receiver in its default state has nothing worth
    // keeping, and together the two flags decide what tidying does with it.
    bool isInspected = false;
    bool isDefault = true;
    bool inspected() const override { return isInspected; }
    bool defaultState() const override { return isDefault; }
    void inspectThisObject() override { isInspected = true; }
    void uninspectThisObject() override { isInspected = false; }
};

// An item whose receiver exists only on demand: receiver() returns null until createReceiver() has
// run, and repeated calls reuse the same one, so its flags survive.
class EditableItem : public KXMenuItemRep {
public:
    static Ref<EditableItem> make(const std::string& title) {
        auto item = makeObject<EditableItem>();
        item->setTitle(title);
        return item;
    }
    Ref<FakeReceiver> own;
    int destroyed = 0;
    Ref<MenuItemReceiverProtocol> receiver() const override { return own; }
    Ref<MenuItemReceiverProtocol> createReceiver() override {
        if (!own) own = std::make_shared<FakeReceiver>();
        return own;
    }
    void destroyReceiver() override {
        own.reset();
        // Counts the calls, so a test can see that tidying destroyed the receiver once.
        ++destroyed;
    }

protected:
    EditableItem() = default;
    friend struct ::ObjectFactory;
};

TEST(KXMenuRep, InspectingByNumberTidiesTheOtherReceivers) {
    auto menu = KXMenuRep::make();
    auto first = EditableItem::make("first"), kept = EditableItem::make("kept");
    auto plain = KXMenuItemRep::initWithTitle("plain");
    menu->addItem(first);
    menu->addItem(plain);
    menu->addItem(kept);

    menu->hierInspectItemAtIndex(0);
    ASSERT_TRUE(first->own);
    EXPECT_TRUE(first->own->isInspected);
    EXPECT_EQ(kept->own, nullptr);  // others without receivers are left alone

    kept->createReceiver();
    // Gives this item settings to keep, which must save its receiver from being destroyed later
    // on.
    kept->own->isDefault = false;
    kept->own->isInspected = true;
    menu->hierInspectItemAtIndex(2);
    EXPECT_TRUE(kept->own->isInspected);
    // first: default state but inspected, so it is taken out of the inspector, not destroyed.
    ASSERT_TRUE(first->own);
    EXPECT_FALSE(first->own->isInspected);
    menu->hierInspectItemAtIndex(1);  // the plain leaf
    // It takes two steps to get here. Number 2 merely took this receiver out of the inspector; now
    // that it is uninspected and still default, the next move drops it.
    EXPECT_EQ(first->own, nullptr);   // default and not inspected: destroyed
    EXPECT_EQ(first->destroyed, 1);
    ASSERT_TRUE(kept->own);  // holds settings: kept, uninspected
    EXPECT_FALSE(kept->own->isInspected);
}

}  // namespace
