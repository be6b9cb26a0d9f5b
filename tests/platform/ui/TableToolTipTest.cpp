// A table's tool tips: the delegate's for the cell under the pointer, the table's own elsewhere,
// and Qt's tool tip request on the table's widget answered with them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/private/ViewBacking.h"

using namespace ui;
using gfx::Rect;

namespace {
// Three rows; every cell but those of the last row has a tip naming its column and row.
struct Tips : TableViewDataSource, TableViewDelegate {
    long numberOfRowsInTableView(TableView*) override { return 3; }
    std::string toolTipForCell(TableView*, TableColumn* column, long row) override {
        return row == 2 ? "" : column->identifier() + " " + std::to_string(row);
    }
};

// Two columns 100 wide, with a header, in a scroll view that it fills (300 by 120).
struct Shown {
    Ref<ScrollView> scroll;
    Ref<TableView> table;
};
Shown makeTable(const std::shared_ptr<Tips>& tips) {
    Ref<ScrollView> scroll = ScrollView::initWithFrame(Rect(0, 0, 300, 120));
    Ref<TableView> table = TableView::initWithFrame(Rect(0, 0, 300, 120));
    for (const char* id : {"name", "note"}) {
        Ref<TableColumn> c = TableColumn::initWithIdentifier(id);
        c->setWidth(100);
        table->addTableColumn(c);
    }
    table->setHeaderVisible(true);
    table->setRowHeight(20);
    table->setDataSource(tips);
    table->setDelegate(tips);
    scroll->setDocumentView(table);
    table->reloadData();
    return {scroll, table};
}

gfx::Point inRow(const TableView& table, long row, double x) { return {x, table.rectOfRow(row).midY()}; }
}  // namespace

TEST(TableToolTipTest, ACellsTipComesFromTheDelegateAndTheTablesOwnShowsElsewhere) {
    auto tips = std::make_shared<Tips>();
    const Shown shown = makeTable(tips);
    const Ref<TableView>& table = shown.table;
    table->setToolTip("the table");
    const double pastRows = table->rectOfRow(2).maxY() + 5;
    ASSERT_GT(table->headerHeight(), 0);
    ASSERT_LT(pastRows, table->frame().height()) << "the table must reach past its rows";
    struct Case {
        const char* what;
        gfx::Point at;
        std::string tip;
    };
    const Case cases[] = {
        {"a cell of the first row", inRow(*table, 0, 50), "name 0"},
        {"the row's other column", inRow(*table, 0, 150), "note 0"},
        {"the first pixel of the second row", {10, table->rectOfRow(1).minY()}, "name 1"},
        {"a row whose cells have none", inRow(*table, 2, 50), "the table"},
        {"past the last column", inRow(*table, 0, 250), "the table"},
        {"the header", {50, table->headerHeight() / 2}, "the table"},
        {"past the last row", {50, pastRows}, "the table"},
        {"left of the table", inRow(*table, 0, -1), "the table"},
    };
    for (const Case& c : cases) EXPECT_EQ(table->toolTipAt(c.at), c.tip) << c.what;

    // Without a tip of its own the table gives none outside the cells; a delegate that gives
    // none leaves every cell without one.
    table->setToolTip("");
    EXPECT_EQ(table->toolTipAt({50, pastRows}), "");
    EXPECT_EQ(table->toolTipAt(inRow(*table, 1, 150)), "note 1");
    auto none = std::make_shared<TableViewDelegate>();
    table->setDelegate(none);
    EXPECT_EQ(table->toolTipAt(inRow(*table, 1, 150)), "");
}

TEST(TableToolTipTest, TheTablesWidgetShowsTheCellsTipWhenQtAsksForOne) {
    Ref<Application> app = Application::sharedApplication();
    Ref<Window> window = Window::initWithContentRect(Rect(0, 0, 300, 120), kTitledWindowMask);
    window->setContentView(View::make());
    auto tips = std::make_shared<Tips>();
    const Shown shown = makeTable(tips);
    const Ref<TableView>& table = shown.table;
    window->contentView()->addSubview(shown.scroll);
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 5));
    QWidget* widget = detail::widgetOf(table.get());
    ASSERT_TRUE(widget);
    // The request at a point of the table (flipped, as the widget's own coordinates); whether a
    // widget took it.
    auto ask = [&](gfx::Point p) {
        const QPoint local(int(p.x), int(p.y));
        QHelpEvent help(QEvent::ToolTip, local, widget->mapToGlobal(local));
        QApplication::sendEvent(widget, &help);
        return help.isAccepted();
    };

    ASSERT_TRUE(ask(inRow(*table, 1, 150)));
    EXPECT_EQ(QToolTip::text().toStdString(), "note 1");
    ASSERT_TRUE(ask(inRow(*table, 0, 50)));
    EXPECT_EQ(QToolTip::text().toStdString(), "name 0") << "the shown tip follows the cell";
    EXPECT_FALSE(ask(inRow(*table, 2, 50))) << "a cell without a tip shows none";
    EXPECT_FALSE(ask({50, table->rectOfRow(2).maxY() + 5})) << "past the rows";
    QToolTip::hideText();
    window->close();
}
