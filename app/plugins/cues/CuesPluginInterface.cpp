// The cue list's window content: the time label over the outline of cues (time, name, target,
// value; groups expand to their members) and the bottom bar's + and − buttons.

#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace {
// Answers the outline's questions from the plug-in; deletes with the Delete key.
class CuesOutlineController : public Object, public KXNSOutlineViewDataSource, public ui::TableViewDelegate {
public:
    static Ref<CuesOutlineController> make(const Ref<CuesPlugin>& plugin) {
        auto c = makeObject<CuesOutlineController>();
        c->plugin_ = plugin;
        return c;
    }
    long numberOfChildrenOfItem(KXNSOutlineView*, const Ref<Object>& item) override {
        auto p = plugin_.lock();
        if (!p) return 0;
        if (!item) return static_cast<long>(p->sortedFilteredCues().size());
        auto cue = std::dynamic_pointer_cast<CueValue>(item);
        return cue ? cue->subCueCount() : 0;
    }
    Ref<Object> childOfItem(KXNSOutlineView*, long index, const Ref<Object>& item) override {
        auto p = plugin_.lock();
        if (!p) return nullptr;
        if (!item) {
            auto shown = p->sortedFilteredCues();
            return index >= 0 && index < static_cast<long>(shown.size()) ? shown[static_cast<size_t>(index)] : nullptr;
        }
        auto cue = std::dynamic_pointer_cast<CueValue>(item);
        return cue ? cue->subCueAtIndex(static_cast<int32_t>(index)) : nullptr;
    }
    bool isItemExpandable(KXNSOutlineView*, const Ref<Object>& item) override {
        auto cue = std::dynamic_pointer_cast<CueValue>(item);
        return cue && cue->isGroup();
    }
    Value objectValueForTableColumnByItem(KXNSOutlineView*, ui::TableColumn* column, const Ref<Object>& item) override {
        auto p = plugin_.lock();
        if (!p || !column) return Value();
        return p->cellValue(std::dynamic_pointer_cast<CueValue>(item), column->identifier());
    }
    void tableViewDeleteKeyPressed(ui::TableView*) override {
        if (auto p = plugin_.lock()) p->deleteSelectedCues();
    }

protected:
    CuesOutlineController() = default;
    friend struct ::ObjectFactory;

private:
    WeakRef<CuesPlugin> plugin_;
};

std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<CuesPlugin>(owner);
    if (!plugin) return {};
    WeakRef<CuesPlugin> weak = plugin;
    constexpr double kWidth = 420, kHeight = 300, kBar = 26, kTop = 26;
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, kHeight));

    auto timeLabel = ui::TextField::labelWithString(plugin->timeString(0));
    timeLabel->setFrame(gfx::Rect(4, kHeight - kTop + 4, 200, 18));
    timeLabel->setAutoresizingMask(ui::kViewMinYMargin);
    content->addSubview(timeLabel);

    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, kBar, kWidth, kHeight - kBar - kTop));
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    scroll->setHasVerticalScroller(true);
    auto outline = KXNSOutlineView::initWithFrame(gfx::Rect(0, 0, kWidth, kHeight - kBar - kTop));
    struct Column {
        const char* id;
        const char* title;
        double width;
    } columns[] = {{"time", "Time", 100}, {"name", "Name", 110}, {"target", "Target", 90}, {"value", "Value", 110}};
    for (const auto& c : columns) {
        auto column = ui::TableColumn::initWithIdentifier(c.id);
        column->setTitle(c.title);
        column->setWidth(c.width);
        outline->addTableColumn(column);
    }
    outline->setAllowsMultipleSelection(true);
    auto controller = CuesOutlineController::make(plugin);
    outline->setOutlineDataSource(WeakRef<KXNSOutlineViewDataSource>(controller));
    outline->setDelegate(WeakRef<ui::TableViewDelegate>(controller));
    scroll->setDocumentView(outline);
    content->addSubview(scroll);

    auto add = ui::Button::buttonWithTitle("+", ui::Action([weak](Object*) {
                                               if (auto p = weak.lock()) p->createNewCueAtSelectedRow();
                                           }));
    add->setFrame(gfx::Rect(4, 2, 28, 22));
    auto remove = ui::Button::buttonWithTitle("\u2212", ui::Action([weak](Object*) {
                                                  if (auto p = weak.lock()) p->deleteSelectedCues();
                                              }));
    remove->setFrame(gfx::Rect(34, 2, 28, 22));
    content->addSubview(add);
    content->addSubview(remove);

    plugin->setContentView(content);
    plugin->setOutlineView(outline);
    plugin->setPanelControls({add, remove, timeLabel});
    return {content, controller};
}
}  // namespace

JEXO_REGISTER_INTERFACE(CuesPlugin, buildPanel)
