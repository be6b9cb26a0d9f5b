#include "app/oscquery/client/OSCQueryClientViewInspector.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "app/control/mirror/J5OSCNode.h"
#include "app/elements/inspectors/InspectorPages.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/oscquery/J5OSCQueryManager.h"
#include "app/oscquery/OSCQueryItemTypes.h"
#include "app/oscquery/client/OSCQClientItem.h"
#include "app/oscquery/client/OSCQueryClient.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/TextNumbers.h"
#include "platform/foundation/UTF8.h"
#include "platform/ui/ScrollView.h"

namespace {
std::string lower(const std::string& s) { return utf8::folded(s, true, false); }

template <class Table = ui::TableView>
Ref<Table> makeTable(const std::vector<std::tuple<const char*, const char*, double>>& columns) {
    Ref<Table> table = Table::initWithFrame(gfx::Rect(0, 0, 264, 120));
    table->setHeaderVisible(true);
    for (auto [id, title, width] : columns) {
        Ref<ui::TableColumn> c = ui::TableColumn::initWithIdentifier(id);
        c->setTitle(title);
        c->setWidth(width);
        c->setEditable(false);
        table->addTableColumn(c);
    }
    return table;
}
}  // namespace

Ref<OSCQueryClientViewInspector> OSCQueryClientViewInspector::shared() {
    // Lives for the process: its views must not outlive the window system at exit.
    static auto* instance = new Ref<OSCQueryClientViewInspector>([] {
        Ref<OSCQueryClientViewInspector> i = makeObject<OSCQueryClientViewInspector>();
        i->setWorkspaceInspector(true);
        i->setName("OSCQuery Client Options");
        i->buildViews();
        i->awakeFromNib();
        WeakRef<OSCQueryClientViewInspector> weak = i;
        // Posted on any thread: only marks the pane, whose refresh reads the list.
        i->serversObserver_ = NotificationCenter::defaultCenter().addObserver(kJ5OSCQueryServersUpdatedNotification,
                                                                              nullptr, [weak](const Notification&) {
                                                                                  if (auto me = weak.lock())
                                                                                      me->setNeedsRefresh();
                                                                              });
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *instance;
}

void OSCQueryClientViewInspector::buildViews() {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 280, 400));
    WeakRef<OSCQueryClientViewInspector> weak = selfRef<OSCQueryClientViewInspector>();
    const auto act = [weak](void (OSCQueryClientViewInspector::*fn)()) {
        return ui::Action([weak, fn](Object*) {
            if (auto i = weak.lock()) (i.get()->*fn)();
        });
    };
    serverPopUp_ = KXPopUpButton::initWithFrame(gfx::Rect(8, 372, 264, 22));
    serverPopUp_->setPreventClickInspect(true);
    serverPopUp_->setTarget(selfRef<OSCQueryClientViewInspector>());
    // The title is taken when the choice is made (a receiver's on its thread): a refill in
    // between does not change which server it names.
    WeakRef<PopUpButtonUIObject> serverModel = serverPopUp_->popUpButtonUIObject();
    serverPopUp_->setAction([weak, serverModel](const Ref<Object>&, const Ref<Object>&) {
        Ref<PopUpButtonUIObject> m = serverModel.lock();
        const std::string title = m && m->selectedItemIndex() >= 0 ? m->titleOfSelectedItem() : std::string();
        dispatch::asyncMainOrNow([weak, title] {
            if (auto i = weak.lock()) i->serverChosen(title);
        });
    });
    filterField_ = ui::TextField::initWithFrame(gfx::Rect(8, 344, 264, 22));
    filterField_->setAction(ui::Action([weak](Object*) {
        if (auto i = weak.lock()) i->setFilter(i->filterField_->stringValue());
    }));
    auto valueScroll = ui::ScrollView::initWithFrame(gfx::Rect(8, 190, 264, 148));
    valueScroll->setHasVerticalScroller(true);
    valueScroll->setAutohidesScrollers(true);
    valueTable_ = makeTable({{"key", "Value", 150}, {"kind", "Kind", 86}, {"added", "", 24}});
    valueScroll->setDocumentView(valueTable_);
    add_ = inspectorpages::itemButton(pane, "Add", ui::Action([weak](Object*) {
                                          if (auto i = weak.lock()) i->addSelectedValues();
                                      }),
                                      8, 162, 72);
    remove_ = inspectorpages::itemButton(pane, "Remove", act(&OSCQueryClientViewInspector::removeSelectedValues), 86,
                                         162, 80);
    addAll_ = inspectorpages::itemButton(pane, "Add All", ui::Action([weak](Object*) {
                                             if (auto i = weak.lock()) i->addAllValues();
                                         }),
                                         172, 162, 100);
    auto controlScroll = ui::ScrollView::initWithFrame(gfx::Rect(8, 8, 264, 148));
    controlScroll->setHasVerticalScroller(true);
    controlScroll->setAutohidesScrollers(true);
    controlTable_ = makeTable<KXNSTableView>({{"index", "#", 30}, {"name", "Control", 150}, {"type", "Kind", 80}});
    controlTable_->setRowDrags(
        tableviews::rowDragsTo(selfRef<OSCQueryClientViewInspector>(), std::vector<std::string>{kControlDragType}));
    controlScroll->setDocumentView(controlTable_);
    for (const Ref<ui::TableView>& t : {valueTable_, std::static_pointer_cast<ui::TableView>(controlTable_)}) {
        t->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(selfRef<OSCQueryClientViewInspector>()));
        t->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(selfRef<OSCQueryClientViewInspector>()));
    }
    for (const Ref<ui::View>& v :
         std::initializer_list<Ref<ui::View>>{serverPopUp_, filterField_, valueScroll, controlScroll})
        pane->addSubview(v);
    pane->setObject(selfRef<OSCQueryClientViewInspector>());
    setObjectView(pane);
    serverPopUp_->addItemWithTitle(kNoServers);
    serverPopUp_->selectItemAtIndex(0, false);
}

void OSCQueryClientViewInspector::fillServerPopUp() {
    Ref<OSCQueryClientView> view = inspectedObject();
    Ref<OSCQueryClient> client = view ? view->oscQueryClient() : nullptr;
    std::vector<std::string> names;
    if (client)
        for (const Ref<J5OSCQueryServerProxy>& s : client->serverList()->servers()) names.push_back(s->fullName());
    const std::optional<std::string> desired = client ? client->desiredServerFullName() : std::nullopt;
    // A desired server that is away stays shown, chosen.
    if (desired && std::find(names.begin(), names.end(), *desired) == names.end()) names.push_back(*desired);
    const std::vector<std::string> titles = names.empty() ? std::vector<std::string>{kNoServers} : names;
    const std::string chosen = names.empty() ? std::string(kNoServers) : desired.value_or("");
    const bool shown = serverPopUp_->selectedItemIndex() >= 0 && serverPopUp_->titleOfSelectedItem() == chosen;
    if (titles == serverPopUp_->allItemNames() && (shown || chosen.empty())) return;
    // Selected without output; the items stay when the list did not change (they keep their receivers).
    if (titles != serverPopUp_->allItemNames()) {
        serverPopUp_->removeAllItems();
        serverPopUp_->addItemsWithTitles(titles);
    }
    if (!chosen.empty()) serverPopUp_->selectItemWithTitle(chosen, false);
    if (chosen.empty() || serverPopUp_->titleOfSelectedItem() != chosen) serverPopUp_->selectItemAtIndex(-1, false);
}

void OSCQueryClientViewInspector::collectValueRows() {
    valueRows_.clear();
    Ref<OSCQueryClientView> view = inspectedObject();
    Ref<OSCQueryClient> client = view ? view->oscQueryClient() : nullptr;
    Ref<J5OSCQueryServerProxy> server = client ? client->server() : nullptr;
    Ref<J5OSCAddressSpace> space = server ? server->addressSpace() : nullptr;
    if (!space) return;
    std::vector<Ref<OSCNode>> stack = space->nodeContents();
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty() && valueRows_.size() < kMaxValueRows) {
        Ref<OSCNode> node = stack.back();
        stack.pop_back();
        if (!node) continue;
        if (auto j = std::dynamic_pointer_cast<J5OSCNode>(node))
            if (Ref<J5OSCNodeValue> value = j->nodeValue())
                for (const Ref<J5OSCNodeValueRef>& ref : value->valueRefs()) {
                    if (!ref || ref->valueCount() <= 0) continue;
                    const int32_t type = oscqitems::itemTypeForValueRef(*ref, *value);
                    if (type == valrefitems::kItemNone) continue;
                    ValueRow row{ref->address(), ref->index(), ref->generateKeyString(),
                                 valrefitems::stringForItemType(type)};
                    const std::string text = lower(row.key + " " + row.kind);
                    if (!filterWords_.empty() &&
                        std::none_of(filterWords_.begin(), filterWords_.end(),
                                     [&](const std::string& w) { return text.find(w) != std::string::npos; }))
                        continue;
                    valueRows_.push_back(std::move(row));
                }
        std::vector<Ref<OSCNode>> children = node->nodeContents();
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

bool OSCQueryClientViewInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    fillServerPopUp();
    collectValueRows();
    Ref<OSCQueryClientView> view = inspectedObject();
    controlRows_ = view ? view->keys() : std::vector<std::string>{};
    valueTable_->reloadData();
    controlTable_->reloadData();
    return result;
}

void OSCQueryClientViewInspector::setFilter(const std::string& text) {
    filterWords_.clear();
    std::istringstream words(lower(text));
    for (std::string w; words >> w;) filterWords_.push_back(w);
    refresh();
}

void OSCQueryClientViewInspector::serverChosen(const std::string& title) {
    Ref<OSCQueryClientView> view = inspectedObject();
    Ref<OSCQueryClient> client = view ? view->oscQueryClient() : nullptr;
    if (!client || title.empty() || title == kNoServers) return;
    client->setServerWithName(title);
    refresh();
}

std::vector<OSCQueryClientViewInspector::ValueRow> OSCQueryClientViewInspector::selectedValueRows() const {
    std::vector<ValueRow> out;
    for (long row : valueTable_->selectedRowIndexes())
        if (row >= 0 && size_t(row) < valueRows_.size()) out.push_back(valueRows_[size_t(row)]);
    return out;
}

namespace {
std::vector<std::string> addRows(const Ref<OSCQueryClientView>& view,
                                 const std::vector<OSCQueryClientViewInspector::ValueRow>& rows) {
    std::vector<std::string> made;
    if (!view) return made;
    for (const auto& row : rows)
        if (auto ref = J5OSCNodeValueRef::createWithAddress(row.address, row.index))
            if (auto key = view->createElementForNodeValueRef(*ref)) made.push_back(*key);
    return made;
}
}  // namespace

std::vector<std::string> OSCQueryClientViewInspector::addSelectedValues() {
    const auto made = addRows(inspectedObject(), selectedValueRows());
    refresh();
    return made;
}

std::vector<std::string> OSCQueryClientViewInspector::addAllValues() {
    const auto made = addRows(inspectedObject(), valueRows_);
    refresh();
    return made;
}

void OSCQueryClientViewInspector::removeSelectedValues() {
    Ref<OSCQueryClientView> view = inspectedObject();
    if (!view) return;
    // The chosen values, or else the chosen controls.
    const std::vector<ValueRow> values = selectedValueRows();
    for (const ValueRow& row : values) view->removeElementForKey(row.key);
    if (values.empty())
        for (long row : controlTable_->selectedRowIndexes())
            if (row >= 0 && size_t(row) < controlRows_.size()) view->removeElementForKey(controlRows_[size_t(row)]);
    refresh();
}

long OSCQueryClientViewInspector::numberOfRowsInTableView(ui::TableView* table) {
    if (table == valueTable_.get()) return long(valueRows_.size());
    if (table == controlTable_.get()) return long(controlRows_.size());
    return 0;
}

Value OSCQueryClientViewInspector::objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) {
    Ref<OSCQueryClientView> view = inspectedObject();
    if (!view || !column || row < 0) return {};
    const std::string& id = column->identifier();
    if (table == valueTable_.get() && size_t(row) < valueRows_.size()) {
        const ValueRow& r = valueRows_[size_t(row)];
        if (id == "key") return Value(r.key);
        if (id == "kind") return Value(r.kind);
        if (id == "added") return Value(view->isKeyUnique(r.key) ? "" : "\u2713");
    }
    if (table == controlTable_.get() && size_t(row) < controlRows_.size()) {
        const std::string& key = controlRows_[size_t(row)];
        if (id == "index") return Value(std::to_string(row));
        if (id == "name") return Value(key);
        if (id == "type") return Value(valrefitems::stringForItemType(view->itemTypeForKey(key)));
    }
    return {};
}

void OSCQueryClientViewInspector::tableViewSelectionDidChange(ui::TableView* table) {
    Ref<OSCQueryClientView> view = inspectedObject();
    if (!view || table != controlTable_.get()) return;
    const long row = controlTable_->selectedRow();
    Ref<OSCQClientItem> item =
        row >= 0 && size_t(row) < controlRows_.size() ? view->itemForKey(controlRows_[size_t(row)]) : nullptr;
    if (item)
        OSCQClientItem::inspectThisObject(item);
    else
        OSCQueryClient::uninspectOSCQClientItems();
}

bool OSCQueryClientViewInspector::writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pasteboard) {
    if (rows.empty() || rows.front() < 0 || size_t(rows.front()) >= controlRows_.size()) return false;
    const std::string number = std::to_string(rows.front());
    return pasteboard.setData(Value::Data(number.begin(), number.end()), kControlDragType);
}

bool OSCQueryClientViewInspector::acceptDrop(const ui::Pasteboard& pasteboard, long row) {
    Ref<OSCQueryClientView> view = inspectedObject();
    const auto data = pasteboard.dataForType(kControlDragType);
    if (!view || !data || data->empty() || data->size() > 9 || row < 0) return false;
    const std::string text(data->begin(), data->end());
    const auto number = textnumbers::numberIn(std::string_view(text), 0L, 999999999L);
    if (!number || !std::all_of(text.begin(), text.end(), textnumbers::isDigit)) return false;
    const long from = *number;
    if (!view->moveControl(size_t(from), size_t(row))) return false;
    refresh();
    controlTable_->selectRowIndex(from < row ? row - 1 : row);
    return true;
}
