#include "app/devices/DMXFixturesInspectors.h"

#include "app/devices/J5DMXManager.h"
#include "app/devices/TypedInteger.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace {
// An integer typed into a cell (numbers as they are).
std::optional<int64_t> typedInteger(const Value& v) {
    if (v.isInteger()) return v.toInt();
    return ::typedInteger(v.toString());
}

Ref<ui::TableColumn> column(const std::string& identifier, const std::string& title, double width, bool editable) {
    Ref<ui::TableColumn> c = ui::TableColumn::initWithIdentifier(identifier);
    c->setTitle(title);
    c->setWidth(width);
    c->setEditable(editable);
    return c;
}

Ref<ui::TableView> tableIn(const Ref<ui::View>& pane, const gfx::Rect& frame,
                           Ref<DMXFixturesControllerInspector> owner) {
    Ref<ui::ScrollView> scroll = ui::ScrollView::initWithFrame(frame);
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    Ref<ui::TableView> table = ui::TableView::initWithFrame(gfx::Rect(0, 0, frame.width(), frame.height()));
    table->setHeaderVisible(true);
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(owner));
    table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(owner));
    scroll->setDocumentView(table);
    pane->addSubview(scroll);
    return table;
}

Ref<ui::Button> barButton(const Ref<ui::View>& pane, const char* title, double x, double y, ui::Action action) {
    Ref<ui::Button> b = ui::Button::buttonWithTitle(title, std::move(action));
    b->setFrame(gfx::Rect(x, y, 28, 22));
    pane->addSubview(b);
    return b;
}
}  // namespace

// ---- fixtures inspector

Ref<DMXFixturesControllerInspector> DMXFixturesControllerInspector::shared() {
    // Lives for the process: its views must not outlive the window system at exit.
    static auto* instance = new Ref<DMXFixturesControllerInspector>([] {
        Ref<DMXFixturesControllerInspector> i = makeObject<DMXFixturesControllerInspector>();
        i->setWorkspaceInspector(true);
        i->setName("DMX Fixtures Inspector");
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *instance;
}

void DMXFixturesControllerInspector::buildViews() {
    const double width = 330;
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, width, 400));
    Ref<DMXFixturesControllerInspector> self = selfRef<DMXFixturesControllerInspector>();
    WeakRef<DMXFixturesControllerInspector> weak = self;
    const auto act = [weak](void (DMXFixturesControllerInspector::*method)()) {
        return ui::Action([weak, method](Object*) {
            if (auto i = weak.lock()) (i.get()->*method)();
        });
    };
    Ref<ui::TextField> label = ui::TextField::labelWithString("Channels:");
    label->setFrame(gfx::Rect(8, 368, 70, 20));
    pane->addSubview(label);
    channelCount_ = ui::TextField::initWithFrame(gfx::Rect(80, 368, 60, 22));
    channelCount_->setEditable(true);
    channelCount_->setAction(act(&DMXFixturesControllerInspector::channelCountTextFieldUsed));
    pane->addSubview(channelCount_);

    modesTable_ = tableIn(pane, gfx::Rect(8, 200, width - 16, 160), self);
    modesTable_->addTableColumn(column("name", "Name", 110, true));
    modesTable_->addTableColumn(column("dataType", "Type", 90, true));
    modesTable_->addTableColumn(column("range", "Range", 45, false));
    modesTable_->addTableColumn(column("repeats", "Repeats", 55, true));
    modesPlus_ = barButton(pane, "+", 8, 174, act(&DMXFixturesControllerInspector::addMode));
    modesMinus_ = barButton(pane, "-", 38, 174, act(&DMXFixturesControllerInspector::removeSelectedMode));

    universesTable_ = tableIn(pane, gfx::Rect(8, 34, width - 16, 130), self);
    universesTable_->addTableColumn(column("universeID", "Port", 90, true));
    universesTable_->addTableColumn(column("startChannel", "Start", 50, true));
    universesTable_->addTableColumn(column("fixtureCount", "Fixtures", 60, true));
    universesTable_->addTableColumn(column("endChannel", "End", 45, false));
    universesTable_->addTableColumn(column("enabled", "Enabled", 55, true));
    universesPlus_ = barButton(pane, "+", 8, 8, act(&DMXFixturesControllerInspector::addLayout));
    universesMinus_ = barButton(pane, "-", 38, 8, act(&DMXFixturesControllerInspector::removeSelectedLayout));
    pane->setObject(self);
    setObjectView(pane);
}

void DMXFixturesControllerInspector::setTablesNeedRefresh(bool flag) {
    tablesNeedRefresh_ = flag;
    if (flag) setNeedsRefresh(true);
}

bool DMXFixturesControllerInspector::refresh() {
    if (deleted()) return false;
    bool result = InspectorObject::refresh();
    // The description pane joins or leaves the chain with this one, below it.
    result |= DMXChannelDescriptionInspector::shared()->refresh();
    Ref<DMXFixturesController> c = inspectedObject();
    if (c) channelCount_->setIntValue(c->numberOfChannels());
    reloadTables();
    return result;
}

void DMXFixturesControllerInspector::reloadTables() {
    modesTable_->reloadData();
    universesTable_->reloadData();
}

void DMXFixturesControllerInspector::channelCountTextFieldUsed() {
    Ref<DMXFixturesController> c = inspectedObject();
    if (!c || deleted()) return;
    if (auto n = typedInteger(Value(channelCount_->stringValue()))) c->setNumberOfChannels(*n);
    channelCount_->setIntValue(c->numberOfChannels());
    reloadTables();
}

void DMXFixturesControllerInspector::addMode() {
    Ref<DMXFixturesController> c = inspectedObject();
    if (!c || deleted()) return;
    auto mode = DMXFixtureMode::createWithLabel("Mode");
    mode->resetToDefault(c->numberOfChannels());
    c->definition()->addFixtureMode(mode);
    c->populateModesMenu();
    reloadTables();
}

void DMXFixturesControllerInspector::addLayout() {
    Ref<DMXFixturesController> c = inspectedObject();
    if (!c || deleted()) return;
    auto layout = DMXUniverseLayout::createLayoutWithID(0, 0, 1);
    layout->setEnabled(false);
    c->definition()->addUniverseLayout(layout);
    reloadTables();
}

void DMXFixturesControllerInspector::removeSelectedMode() {
    Ref<DMXFixturesController> c = inspectedObject();
    const long row = modesTable_->selectedRow();
    const auto rows = modeRows();
    if (!c || deleted() || row < 0 || size_t(row) >= rows.size()) return;
    if (c->removeFixtureMode(rows[size_t(row)].mode)) DMXChannelDescriptionInspector::shared()->uninspectAll();
    reloadTables();
}

void DMXFixturesControllerInspector::removeSelectedLayout() {
    Ref<DMXFixturesController> c = inspectedObject();
    const long row = universesTable_->selectedRow();
    const auto layouts = c ? c->definition()->universeLayouts() : std::vector<Ref<DMXUniverseLayout>>{};
    if (!c || deleted() || row < 0 || size_t(row) >= layouts.size()) return;
    c->definition()->removeUniverseLayout(layouts[size_t(row)]);
    reloadTables();
}

std::vector<DMXFixturesControllerInspector::ModeRow> DMXFixturesControllerInspector::modeRows() const {
    std::vector<ModeRow> rows;
    Ref<DMXFixturesController> c = inspectedObject();
    if (!c) return rows;
    for (const auto& mode : c->definition()->fixtureModes()) {
        rows.push_back({mode, nullptr});
        for (const auto& d : mode->descriptionsForChannelsInRange(0, c->numberOfChannels())) rows.push_back({mode, d});
    }
    return rows;
}

long DMXFixturesControllerInspector::numberOfRowsInTableView(ui::TableView* table) {
    Ref<DMXFixturesController> c = inspectedObject();
    if (!c) return 0;
    if (table == modesTable_.get()) return long(modeRows().size());
    if (table == universesTable_.get()) return long(c->definition()->universeLayouts().size());
    return 0;
}

Value DMXFixturesControllerInspector::objectValueForTableColumn(ui::TableView* table, ui::TableColumn* col, long row) {
    Ref<DMXFixturesController> c = inspectedObject();
    if (!c || !col || row < 0) return {};
    const std::string& id = col->identifier();
    if (table == modesTable_.get()) {
        const auto rows = modeRows();
        if (size_t(row) >= rows.size()) return {};
        const ModeRow& r = rows[size_t(row)];
        if (!r.description) return id == "name" ? Value(r.mode->label()) : Value();
        if (id == "name") return Value("    " + r.description->key());
        if (id == "dataType") return Value(dmxfixture::dataTypeName(r.description->dataType()));
        if (id == "range") return Value(std::to_string(r.description->numberOfChannels()));
        if (id == "repeats") return Value(std::to_string(r.description->repeatCount()));
        return {};
    }
    const auto layouts = c->definition()->universeLayouts();
    if (table != universesTable_.get() || size_t(row) >= layouts.size()) return {};
    const Ref<DMXUniverseLayout>& l = layouts[size_t(row)];
    if (id == "universeID") {
        // The writer skips a layout whose output is missing: the cell tells why nothing is sent.
        Ref<J5DMXManager> dmx = J5DMXManager::mainManager();
        if (!dmx || !l->resolvePort(dmx->dedicatedOutputs()))
            return Value(std::to_string(l->universeID()) + " (no output: Preferences ▸ DMX ▸ Add Output)");
        return Value(l->universeID());
    }
    if (id == "startChannel") return Value(l->startChannel());
    if (id == "fixtureCount") return Value(l->fixtureCount());
    if (id == "endChannel") return Value(l->endChannel(c->numberOfChannels()));
    if (id == "enabled") return Value(l->enabled() ? 1 : 0);
    return {};
}

void DMXFixturesControllerInspector::setObjectValue(ui::TableView* table, ui::TableColumn* col, long row,
                                                    const Value& value) {
    Ref<DMXFixturesController> c = inspectedObject();
    if (!c || !col || row < 0 || deleted()) return;
    const std::string& id = col->identifier();
    const auto number = typedInteger(value);
    const auto dataType = value.isInteger() ? number : dmxfixture::dataTypeFromText(value.toString());
    if (table == modesTable_.get()) {
        const auto rows = modeRows();
        if (size_t(row) >= rows.size()) return;
        const ModeRow& r = rows[size_t(row)];
        if (!r.description) {
            if (id != "name") return;
            r.mode->setLabel(value.toString());
            c->populateModesMenu();
        } else {
            std::string key = value.toString();
            key.erase(0, key.find_first_not_of(' '));
            if (id == "name" && !key.empty())
                r.description->setKey(key);
            else if (id == "dataType" && dataType)
                r.description->setDataType(*dataType);
            else if (id == "repeats" && number)
                r.description->setRepeatCount(*number);
            else
                return;
            c->populateUIBuilder();
        }
        modesTable_->reloadData();
        return;
    }
    const auto layouts = c->definition()->universeLayouts();
    if (table != universesTable_.get() || size_t(row) >= layouts.size() || !number) return;
    const Ref<DMXUniverseLayout>& l = layouts[size_t(row)];
    if (id == "universeID")
        l->setUniverseID(*number);
    else if (id == "startChannel")
        l->setStartChannel(*number);
    else if (id == "fixtureCount")
        l->setFixtureCount(*number);
    else if (id == "enabled")
        l->setEnabled(*number == 1);
    universesTable_->reloadData();
}

void DMXFixturesControllerInspector::tableViewSelectionDidChange(ui::TableView* table) {
    if (table != modesTable_.get()) return;
    const long row = table->selectedRow();
    const auto rows = modeRows();
    if (row >= 0 && size_t(row) < rows.size() && rows[size_t(row)].description)
        DMXChannelDescriptionInspector::shared()->inspectThisObject(rows[size_t(row)].description);
    else
        DMXChannelDescriptionInspector::shared()->uninspectAll();
}

// ---- channel description inspector

Ref<DMXChannelDescriptionInspector> DMXChannelDescriptionInspector::shared() {
    static auto* instance = new Ref<DMXChannelDescriptionInspector>([] {
        Ref<DMXChannelDescriptionInspector> i = makeObject<DMXChannelDescriptionInspector>();
        i->setWorkspaceInspector(true);
        i->setName("DMX Channel Description");
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *instance;
}

void DMXChannelDescriptionInspector::buildViews() {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 220, 64));
    struct Row {
        const char* title;
        const char* entry;
        Ref<PopUpButtonUIObject>* model;
        Ref<PopUpButtonUIObjectControl>* view;
    };
    const Row rows[] = {{"Interpolate", "None", &interpolate_, &interpolateView_},
                        {"Format", "8-bit", &format_, &formatView_}};
    for (int k = 0; k < 2; ++k) {
        const Row& row = rows[k];
        Ref<ui::TextField> label = ui::TextField::labelWithString(std::string(row.title) + ":");
        label->setFrame(gfx::Rect(8, 36 - 28 * k, 80, 20));
        pane->addSubview(label);
        *row.model = PopUpButtonUIObject::make();
        (*row.model)->addItemWithTitle(row.entry);
        (*row.model)->selectItemAtIndex(0, false);
        *row.view = PopUpButtonUIObjectControl::initWithFrame(gfx::Rect(90, 36 - 28 * k, 120, 20));
        (*row.view)->setPreventClickInspect(true);
        (*row.model)->addView((*row.view)->viewLink());
        pane->addSubview(*row.view);
    }
    pane->setObject(selfRef<DMXChannelDescriptionInspector>());
    setObjectView(pane);
}

bool DMXChannelDescriptionInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    Ref<DMXChannelDescription> d = inspectedObject();
    title_ = d ? "(" + d->key() + ")" : std::string();
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        view->setRightJustifiedStringTitle(title_);
    return result;
}

bool DMXChannelDescriptionInspector::quietlyAddOrRemoveFromChainIfNecessary() {
    const bool shown =
        countOfObjectsInInspector() > 0 || DMXFixturesControllerInspector::shared()->inspectedObject() != nullptr;
    if (shown && !chain())
        return InspectorChainManager::quietlyAddInspectorToWorkspaceChain(selfRef<InspectorObject>());
    if (!shown && chain()) return quietlyRemoveFromChain();
    return false;
}

void DMXChannelDescriptionInspector::setUIItemDescription(const std::string& description) {
    InspectorObject::setUIItemDescription(description);
    if (interpolate_) interpolate_->setUIItemDescription(description + " -> Interpolate");
    if (format_) format_->setUIItemDescription(description + " -> Format");
}
