#include "app/plugins/controlsurface/ControlSurfaceViewInspector.h"

#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "platform/ui/ScrollView.h"

namespace {
struct AddEntry {
    const char* title;
    const char* kind;
    const char* base;
};
const std::vector<AddEntry>& addTable() {
    static const auto* table = new std::vector<AddEntry>{
        {"Slider", "Slider", "Slider"},
        {"Button", "Button", "Button"},
        {"Multi-Button", "MultiButtonElement", "Multi-Button"},
        {"Multi-Slider", "MultiSliderElement", "Multi-Slider"},
        {"Pop-Up Button", "PopUpElement", "PopUpButton"},
        {"Text Field", "StringElement", "TextField"},
        {"2D Position", "PositionElement", "2DPosition"},
    };
    return *table;
}
constexpr const char* kAddTitle = "Add Item";
}  // namespace

Ref<ControlSurfaceViewInspector> ControlSurfaceViewInspector::shared() {
    // Lives for the process: its views must not outlive the window system at exit.
    static auto* instance = new Ref<ControlSurfaceViewInspector>([] {
        Ref<ControlSurfaceViewInspector> i = makeObject<ControlSurfaceViewInspector>();
        i->setWorkspaceInspector(true);
        i->setName("Control Surface Options");
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *instance;
}

const std::vector<std::string>& ControlSurfaceViewInspector::addMenuTitles() {
    static const auto* titles = [] {
        auto* out = new std::vector<std::string>;
        for (const AddEntry& e : addTable()) out->push_back(e.title);
        return out;
    }();
    return *titles;
}

std::string ControlSurfaceViewInspector::itemTypeString(const std::string& kindName) {
    static const std::pair<const char*, const char*> names[] = {
        {"Slider", "Slider"},
        {"Button", "Button"},
        {"PopUpElement", "Pop-Up Button"},
        {"StringElement", "String"},
        {"PositionElement", "2D Position"},
        {"MultiButtonElement", "Multi-Button"},
        {"MultiSliderElement", "Multi-Slider"},
    };
    for (const auto& [kind, shown] : names)
        if (kindName == kind) return shown;
    return kindName;
}

void ControlSurfaceViewInspector::buildViews() {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 280, 220));
    WeakRef<ControlSurfaceViewInspector> weak = selfRef<ControlSurfaceViewInspector>();
    addMenu_ = ui::PopUpButton::initWithFrame(gfx::Rect(8, 192, 140, 22));
    addMenu_->addItemWithTitle(kAddTitle);
    for (const std::string& title : addMenuTitles()) addMenu_->addItemWithTitle(title);
    addMenu_->selectItemAtIndex(0);
    addMenu_->setAction(ui::Action([weak](Object*) {
        auto i = weak.lock();
        if (!i) return;
        const std::string title = i->addMenu_->titleOfSelectedItem();
        i->addMenu_->selectItemAtIndex(0);
        i->menuItemChosen(title);
    }));
    oscQueryToggle_ = ui::Button::checkboxWithTitle("OSCQuery", ui::Action([weak](Object*) {
                                                        if (auto i = weak.lock()) i->oscQueryToggleUsed();
                                                    }));
    oscQueryToggle_->setFrame(gfx::Rect(160, 192, 110, 22));
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(8, 34, 264, 152));
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    table_ = ui::TableView::initWithFrame(gfx::Rect(0, 0, 264, 152));
    table_->setHeaderVisible(true);
    for (auto [id, title, width] :
         {std::tuple<const char*, const char*, double>{"index", "#", 30}, {"name", "Key", 134}, {"type", "Kind", 96}}) {
        Ref<ui::TableColumn> c = ui::TableColumn::initWithIdentifier(id);
        c->setTitle(title);
        c->setWidth(width);
        c->setEditable(false);
        table_->addTableColumn(c);
    }
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(selfRef<ControlSurfaceViewInspector>()));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(selfRef<ControlSurfaceViewInspector>()));
    scroll->setDocumentView(table_);
    minus_ = ui::Button::buttonWithTitle("-", ui::Action([weak](Object*) {
                                             if (auto i = weak.lock()) i->removeSelectedItem();
                                         }));
    minus_->setFrame(gfx::Rect(8, 6, 28, 22));
    for (const Ref<ui::View>& v : std::initializer_list<Ref<ui::View>>{addMenu_, oscQueryToggle_, scroll, minus_})
        pane->addSubview(v);
    pane->setObject(selfRef<ControlSurfaceViewInspector>());
    setObjectView(pane);
}

bool ControlSurfaceViewInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    Ref<ControlSurfaceView> canvas = inspectedObject();
    rows_ = canvas ? canvas->keys() : std::vector<std::string>{};
    Ref<ControlSurface> surface = canvas ? canvas->controlSurface() : nullptr;
    oscQueryToggle_->setState(surface && surface->oscQueryEnableState() ? ui::ControlState::On : ui::ControlState::Off);
    table_->reloadData();
    return result;
}

long ControlSurfaceViewInspector::numberOfRowsInTableView(ui::TableView*) { return long(rows_.size()); }

Value ControlSurfaceViewInspector::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    if (!canvas || !column || row < 0 || size_t(row) >= rows_.size()) return {};
    const std::string& id = column->identifier();
    if (id == "index") return Value(std::to_string(row));
    if (id == "name") return Value(rows_[size_t(row)]);
    if (id == "type") return Value(itemTypeString(canvas->kindNameForKey(rows_[size_t(row)])));
    return {};
}

std::string ControlSurfaceViewInspector::menuItemChosen(const std::string& title) {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    if (!canvas) return {};
    for (const AddEntry& e : addTable())
        if (title == e.title) {
            const auto key = canvas->createItemOfKind(e.kind, e.base, true);
            setNeedsRefresh();
            return key.value_or("");
        }
    return {};
}

void ControlSurfaceViewInspector::oscQueryToggleUsed() {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    Ref<ControlSurface> surface = canvas ? canvas->controlSurface() : nullptr;
    if (surface) surface->setOSCQueryEnableState(oscQueryToggle_->state() == ui::ControlState::On);
    setNeedsRefresh();
}

void ControlSurfaceViewInspector::removeSelectedItem() {
    Ref<ControlSurfaceView> canvas = inspectedObject();
    const long row = table_->selectedRow();
    if (!canvas || row < 0 || size_t(row) >= rows_.size()) return;
    canvas->deleteItem(rows_[size_t(row)]);
    setNeedsRefresh();
}

void ControlSurfaceViewInspector::scrollToAndSelectItemWithKey(const std::string& key) {
    refresh();
    const auto at = std::find(rows_.begin(), rows_.end(), key);
    if (at == rows_.end()) return;
    const long row = long(at - rows_.begin());
    table_->selectRowIndexes({row}, false);
    table_->scrollRowToVisible(row);
}
