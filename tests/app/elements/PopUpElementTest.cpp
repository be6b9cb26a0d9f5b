// The pop-up element: its snapshot and the older form, the description, the delegate it keeps
// and the choice it reports (index or title), and nothing once deleted.

#include <gtest/gtest.h>

#include "app/elements/popup/PopUpElement.h"

namespace {
// A plain Object without the delegate interface, so that setDelegate can be handed something that
// cannot answer.
struct Other : Object {};
// Reads the choice back from the element during the callback, so the tests check what a delegate
// sees at that moment.
struct Used : Object, PopUpElementDelegate {
    void popUpElementUsed(PopUpElement* e) override {
        ++count;
        // An absent index is recorded as -2, which matches no item, so a callback without a choice
        // fails the index check.
        index = e->indexNumber().value_or(-2);
        title = e->indexString().value_or("");
    }
    int count = 0;
    int64_t index = -2;
    std::string title;
};
}  // namespace

TEST(PopUpElementTest, SnapshotAndTheOlderForm) {
    auto e = PopUpElement::make();
    Value snap = e->createSnapshot();
    EXPECT_TRUE(snap.has("PUB"));
    EXPECT_FALSE(snap.has("grdFrm") || snap.has("label"));

    e->popUpButton()->addItemsWithTitles({"x", "y", "z"});
    e->popUpButton()->selectItemAtIndex(2, false);
    auto copy = PopUpElement::make();
    // The copy gets the same three titles before loading, so index 2 and title "z" name the same
    // item in both elements.
    copy->popUpButton()->addItemsWithTitles({"x", "y", "z"});
    copy->loadSnapshot(e->createSnapshot());
    EXPECT_EQ(copy->indexString(), "z");

    const Value older = Value::dictionary({{"titleOfSelectedItem", "y"}});
    EXPECT_TRUE(PopUpElement::_isB7SnapDict(older));
    const Value converted = PopUpElement::_convertB7SnapDict(older);
    ASSERT_TRUE(converted.isDictionary());
    EXPECT_EQ(converted.keys(), (std::vector<std::string>{"PUB"}));
    // A dictionary that already has "PUB" does not count as the older form, and converting it
    // gives null.
    EXPECT_TRUE(PopUpElement::_convertB7SnapDict(Value::dictionary({{"PUB", 1}})).isNull());
    // The copy stands at "z" here, so the "y" below can only come from the converted snapshot.
    copy->loadSnapshot(converted);
    EXPECT_EQ(copy->indexString(), "y");
    // Snapshots of the wrong types keep the choice.
    copy->loadSnapshot(Value::dictionary({{"PUB", "nonsense"}}));
    copy->loadSnapshot(Value("nonsense"));
    EXPECT_EQ(copy->indexString(), "y");
    e->prepareToBeDeleted();
    copy->prepareToBeDeleted();
}

TEST(PopUpElementTest, TheDelegateHearsEveryChoiceAsIndexAndTitle) {
    auto e = PopUpElement::make();
    e->setKey("mode");
    e->setUIItemDescription("Panel");
    EXPECT_EQ(e->uiItemDescription(), "Panel -> 'mode'");
    EXPECT_EQ(e->popUpButton()->uiItemDescription(), "Panel -> 'mode' Pop-Up Button");
    auto used = makeObject<Used>();
    e->setDelegate(makeObject<Other>());
    e->popUpButton()->addItemsWithTitles({"a", "b"});
    e->popUpButton()->selectItemAtIndex(1);
    EXPECT_EQ(used->count, 0) << "a delegate that does not answer is not kept";
    e->setDelegate(used);
    e->popUpButton()->selectItemAtIndex(0);
    EXPECT_EQ(used->count, 1);
    EXPECT_EQ(used->index, 0);
    EXPECT_EQ(used->title, "a");
    e->popUpButton()->selectItemAtIndex(1, false);
    EXPECT_EQ(used->count, 1) << "a choice without output tells nothing";
    e->prepareToBeDeleted();
    // After deletion both optionals are empty and the snapshot is null. The delegate was never
    // detached, so the unchanged count shows that bang no longer reaches it.
    EXPECT_FALSE(e->indexNumber());
    EXPECT_FALSE(e->indexString());
    EXPECT_TRUE(e->createSnapshot().isNull());
    e->bang();
    EXPECT_EQ(used->count, 1);
}
