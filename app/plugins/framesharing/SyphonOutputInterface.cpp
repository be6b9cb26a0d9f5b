// The frame-sharing output's window content: a tab view without tabs whose first page says that
// frame sharing is not available and whose last page holds the tap table (the tap's name, and
// "On" as a check box that publishes it).

#include "app/foundation/controls/KXNSButtonCell.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/controls/KXNSTableColumn.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "app/plugins/framesharing/SyphonOutput.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace {
constexpr double kWidth = 280, kHeight = 200;

// The enable column's check box: the row's value is its state; a click flips the row's tap.
class TapCheckCell : public KXNSButtonCell {
    // The constructor is protected, so the factory behind makeObject needs this access.
    friend struct ::ObjectFactory;

public:
    static Ref<TapCheckCell> make() {
        Ref<TapCheckCell> cell = makeObject<TapCheckCell>();
        cell->generalInit();
        return cell;
    }
    // Any value other than 1 clears the box, including the empty value of a row whose tap is gone.
    void setObjectValue(const Value& value) override { setState(value.toInt(0) == 1 ? 1 : 0); }

protected:
    TapCheckCell() = default;
};

Ref<ui::View> unavailablePage() {
    auto page = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, kHeight));
    const char* lines[] = {"Frame sharing is not available:", "its folder cannot be written,",
                           "so no tap can be published."};
    // The lines run downwards from y 168 to 150 and 132. The flexible margin below each label
    // keeps them near the top when the page grows.
    double y = kHeight - 32;
    for (const char* line : lines) {
        auto label = ui::TextField::labelWithString(line);
        label->setFrame(gfx::Rect(12, y, kWidth - 24, 18));
        label->setAutoresizingMask(ui::kViewMinYMargin);
        page->addSubview(label);
        y -= 18;
    }
    return page;
}

// Builds the table and fills the plug-in's table and column outlets. The plug-in recognises a
// column by comparing its pointer with these outlets, so cells stay empty until they are set.
Ref<ui::View> tablePage(const Ref<SyphonOutput>& plugin) {
    auto page = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, kHeight));
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(8, 8, kWidth - 16, kHeight - 16));
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    auto table = KXNSTableView::initWithFrame(gfx::Rect(0, 0, kWidth - 16, kHeight - 16));
    table->setHeaderVisible(true);
    auto name = ui::TableColumn::initWithIdentifier("name");
    name->setTitle("Tap");
    // 280 - 16 - 44 gives 220; with the 40 of the check box column that makes 260 of the table's
    // 264, so both columns fit the starting width.
    name->setWidth(kWidth - 16 - 44);
    name->setEditable(false);
    table->addTableColumn(name);
    auto enable = KXNSTableColumn::initWithIdentifier("enable");
    enable->headerCell()->setStringValue("On");
    enable->setTitle("On");
    enable->setWidth(40);
    Ref<TapCheckCell> cell = TapCheckCell::make();
    // The table owns the column, the column the cell and the cell this action, so a strong
    // reference to the table would close a cycle and none of them would be freed.
    WeakRef<SyphonOutput> weak = plugin;
    WeakRef<KXNSTableView> weakTable = table;
    cell->setAction(ui::Action([weak, weakTable](Object*) {
        auto p = weak.lock();
        auto t = weakTable.lock();
        auto column = p ? p->enableColumn.lock() : nullptr;
        if (!p || !t || !column) return;
        const long row = t->clickedRow();
        // The present state is read from the tap through the plug-in, not from the cell, which is
        // shared by all rows. An empty value means there is no such row or tap, and the click is
        // dropped.
        const Value now = p->objectValueForTableColumn(t.get(), column.get(), row);
        if (now.isNull()) return;
        // Flips 1 to 0 and 0 to 1 by the data source's own setter, which ends in setTapEnabled and
        // so refreshes the other plug-ins' tables too.
        p->setObjectValue(t.get(), column.get(), row, Value(int64_t(now.toInt(0) == 1 ? 0 : 1)));
    }));
    enable->setDataCell(cell);
    table->addTableColumn(enable);
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(plugin));
    scroll->setDocumentView(table);
    page->addSubview(scroll);
    // These outlets are weak; the table itself is kept alive by the scroll view inside the page.
    plugin->tableView = table;
    plugin->nameColumn = name;
    plugin->enableColumn = std::static_pointer_cast<ui::TableColumn>(enable);
    return page;
}

// An owner of another class gets no panel. The page order is fixed by refreshPanel, which takes
// the first page as the notice and the last as the table; a page added after the table would be
// shown in its place.
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<SyphonOutput>(owner);
    if (!plugin) return {};
    auto tabs = KXNSTabView::initWithFrame(gfx::Rect(0, 0, kWidth, kHeight),
                                           {KXNSTabViewItem::initWithIdentifier("unavailable", "", unavailablePage()),
                                            KXNSTabViewItem::initWithIdentifier("taps", "", tablePage(plugin))},
                                           KXNSTabView::kNoTabsNoBorder);
    tabs->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    plugin->snowTabView = tabs;
    // Needs the tab outlet set just above and the table outlet set by tablePage, since it silently
    // skips whichever is missing.
    plugin->refreshPanel();
    plugin->setContentView(tabs);
    return {tabs};
}
}  // namespace

JEXO_REGISTER_INTERFACE(SyphonOutput, buildPanel)
