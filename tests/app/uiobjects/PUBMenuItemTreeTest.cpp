// A pop-up menu item over its folder tree: what a folder reads as its echo state, what it stores
// of the items below it, how a reset reaches them, and how the items are described.

#include <gtest/gtest.h>

#include "app/uiobjects/popup/PUBMenuItem.h"

namespace {
Ref<PUBMenuItem> leaf(const std::string& title, bool echo) {
    Ref<PUBMenuItem> item = PUBMenuItem::createWithTitle(title);
    item->createBoolReceiver()->setEchoEnabled(echo);
    return item;
}

Ref<PUBMenuItem> folder(const std::string& title, const std::vector<Ref<PUBMenuItem>>& items) {
    Ref<PUBMenuItem> f = PUBMenuItem::createWithTitle(title);
    Ref<KXMenuRep> sub = KXMenuRep::initWithTitle(title);
    for (const Ref<PUBMenuItem>& i : items) sub->addItem(i);
    f->setSubmenu(sub);
    return f;
}

// A receiver that is bound somewhere is not in its default state.
void bindTo(const Ref<PUBMenuItem>& item, const std::string& path) {
    Ref<BoolNodeReceiver> r = item->createBoolReceiver();
    r->setSrcString(path);
    r->setEnabled(true);
}

TEST(PUBMenuItemTree, AFolderReadsTheEchoOfItsItemsPastSeparators) {
    const struct {
        const char* what;
        Ref<PUBMenuItem> item;
        int64_t echo;
    } cases[] = {
        {"all on, a separator between", folder("f", {leaf("a", true), PUBMenuItem::initSeparator(), leaf("b", true)}),
         1},
        {"one off", folder("f", {leaf("a", true), leaf("b", false)}), -1},
        {"all off", folder("f", {leaf("a", false), leaf("b", false)}), 0},
        {"empty folder", folder("f", {}), -1},
        {"separators only", folder("f", {PUBMenuItem::initSeparator()}), -1},
        {"a mixed folder inside", folder("f", {leaf("a", true), folder("g", {leaf("b", true), leaf("c", false)})}), -1},
        {"a separator", PUBMenuItem::initSeparator(), 0},
        {"a leaf without a receiver", PUBMenuItem::createWithTitle("x"), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.item->echoEnabled(), c.echo) << c.what;

    Ref<PUBMenuItem> mixed = folder("f", {leaf("a", true), leaf("b", false)});
    mixed->setEchoEnabled(true);
    EXPECT_EQ(mixed->echoEnabled(), 1) << "a folder passes the switch to its items";
}

TEST(PUBMenuItemTree, SnapshotsHoldOnlyTheItemsThatDifferAndResetsReachThem) {
    Ref<PUBMenuItem> deep = PUBMenuItem::createWithTitle("deep");
    Ref<PUBMenuItem> plain = PUBMenuItem::createWithTitle("plain");
    plain->createBoolReceiver();  // in its default state: nothing to store
    Ref<PUBMenuItem> inner = folder("inner", {deep});
    Ref<PUBMenuItem> top = folder("top", {plain, inner});
    EXPECT_TRUE(top->createSnapshot().isNull()) << "nothing differs";
    EXPECT_TRUE(top->defaultState());

    bindTo(deep, "/OSC/deep");
    const Value snap = top->createSnapshot();
    EXPECT_EQ(snap.keys(), (std::vector<std::string>{"submenu", "title"}));
    ASSERT_EQ(snap["submenu"].size(), 1u) << "the default item gives no entry";
    const Value& innerSnap = snap["submenu"].at(0);
    EXPECT_EQ(innerSnap["title"], Value("inner"));
    ASSERT_EQ(innerSnap["submenu"].size(), 1u);
    EXPECT_EQ(innerSnap["submenu"].at(0).keys(), (std::vector<std::string>{"receiver", "title"}));
    EXPECT_FALSE(top->defaultState());

    // Not recursive: only the folder's own receiver; recursive: the items below too.
    top->resetToDefault(false);
    EXPECT_TRUE(deep->boolReceiver()) << "the items below are left alone";
    top->resetToDefault(true);
    EXPECT_FALSE(deep->boolReceiver()) << "an uninspected receiver is dropped";
    EXPECT_TRUE(top->defaultState());

    // Loaded back, the entry reaches the item of its title two levels down.
    top->loadSnapshot(snap);
    ASSERT_TRUE(deep->boolReceiver());
    EXPECT_EQ(deep->boolReceiver()->srcString(), "/OSC/deep");
}

TEST(PUBMenuItemTree, EveryItemIsDescribedByItsOwnerAndItsOwnTitle) {
    Ref<PUBMenuItem> t = leaf("T", false);
    Ref<PUBMenuItem> f = folder("F", {t});
    f->setUIItemDescription(std::string("Layer 1 Pop-Up Button"));
    EXPECT_EQ(f->uiItemDescription(), "Layer 1 Pop-Up Button -> item 'F'");
    EXPECT_EQ(t->uiItemDescription(), "Layer 1 Pop-Up Button -> item 'T'") << "no mention of the folder";
    f->prepareToBeDeleted();
    EXPECT_FALSE(f->uiItemDescription());
    EXPECT_EQ(f->echoEnabled(), 0);
}
}  // namespace
