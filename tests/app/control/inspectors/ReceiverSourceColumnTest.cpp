// The source column of receiver tables: the node menu's choice binds or clears the selected
// row's receiver, and the column goes with its owner (its cell's image target holds it weakly).

#include <gtest/gtest.h>

#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/control/receivers/ReceiverSourceColumn.h"
#include "platform/ui/TableView.h"

namespace {
class Rows : public Object, public ui::TableViewDataSource {
public:
    long numberOfRowsInTableView(ui::TableView*) override { return 2; }
};
}  // namespace

TEST(ReceiverSourceColumn, AChoiceBindsOrClearsTheSelectedRowsReceiverAndTheColumnGoesWithItsOwner) {
    auto rows = makeObject<Rows>();
    auto table = ui::TableView::initWithFrame(gfx::Rect(0, 0, 200, 100));
    auto path = ui::TableColumn::initWithIdentifier("path");
    table->addTableColumn(path);
    table->setDataSource(rows);
    table->reloadData();
    // A receiver is enabled once bound to an existing node.
    ASSERT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Src/level", true));
    std::vector<Ref<FloatNodeReceiver>> receivers = {FloatNodeReceiver::createWithSrc("", false),
                                                     FloatNodeReceiver::createWithSrc("", false)};
    int choices = 0;
    auto column = ReceiverSourceColumn::make(
        table, [&](long row) -> Ref<KXNodeReceiver> { return row >= 0 && row < 2 ? receivers[size_t(row)] : nullptr; },
        {"path", true, "test"});
    column->setChoiceHandler([&] { ++choices; });
    EXPECT_TRUE(column->isSourceColumn(path.get()));

    column->oscNodeChosen("/Src/level");  // no row selected: nothing
    EXPECT_FALSE(receivers[0]->enabled());
    EXPECT_EQ(choices, 0);
    table->selectRowIndex(1);
    column->oscNodeChosen("/Src/level");
    EXPECT_EQ(receivers[1]->srcString(), "/Src/level");
    EXPECT_TRUE(receivers[1]->enabled());
    EXPECT_FALSE(receivers[0]->enabled());
    column->oscNodeChosen("");
    EXPECT_FALSE(receivers[1]->enabled());
    EXPECT_EQ(receivers[1]->srcString(), kNoSrcChosen);
    EXPECT_EQ(choices, 2);

    // The cell's image target reaches the column without keeping it.
    ASSERT_TRUE(column->cell()->imageTarget());
    WeakRef<ReceiverSourceColumn> weak = column;
    column.reset();
    EXPECT_TRUE(weak.expired());
    for (auto& r : receivers) r->prepareToBeDeleted();
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/Src");
}
