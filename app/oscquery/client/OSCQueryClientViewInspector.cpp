/*
 * Builds the options pane of a client panel and answers its outline's and control table's
 * questions about rows. A refresh runs from the inspected panel to its client, server and address
 * space, refills the pop-up, rebuilds the item tree through the filter words, then puts back the
 * open nodes and the scroll position. Choosing a server or dropping a control refreshes at once,
 * while the filter and the server notice only mark the pane. Row cells are made when asked for and
 * kept until the next rebuild, and open or closed flags are kept by address, so they outlast the
 * items. One lock covers the filter words and the root item, another the flags; the remaining
 * state has no lock and relies on the main thread.
 */
#include "app/oscquery/client/OSCQueryClientViewInspector.h"

#include <algorithm>
#include <sstream>

#include "app/control/mirror/J5OSCAddressSpace.h"
#include "app/control/mirror/J5OSCNode.h"
#include "app/control/mirror/ValueRefItemTypes.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/oscquery/J5OSCQueryManager.h"
#include "app/oscquery/client/OSCQClientItem.h"
#include "app/oscquery/client/OSCQueryClient.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/TextNumbers.h"
#include "platform/ui/ScrollView.h"

namespace {
constexpr const char* kNodeColumn = "node";

// Each tuple is identifier, title, width: {"index", "#", 30} gives a column headed "#", 30 wide,
// that objectValueForTableColumn knows as "index". The table class is a parameter so that the
// caller gets its own type back without a cast.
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

// The function-local static runs the setup once, even if several threads ask first. Views are
// built before the observer and the registration, because refresh() uses the pop-up, scroll view,
// outline and table without checking them for null.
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

// Lays the pane out in fixed bands of its 400 point height: table 8 to 156, outline 162 to 338,
// filter 344 to 366, pop-up 372 to 394. The gaps are 6 points each, so a change to one height
// means moving its neighbours too.
void OSCQueryClientViewInspector::buildViews() {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 280, 400));
    const Ref<OSCQueryClientViewInspector> me = selfRef<OSCQueryClientViewInspector>();
    WeakRef<OSCQueryClientViewInspector> weak = me;
    serverPopUp_ = KXPopUpButton::initWithFrame(gfx::Rect(8, 372, 264, 22));
    serverPopUp_->setPreventClickInspect(true);
    serverPopUp_->setTarget(selfRef<OSCQueryClientViewInspector>());
    // The title is taken when the choice is made (a receiver's on its thread): a refill in
    // between does not change which server it names.
    WeakRef<PopUpButtonUIObject> serverModel = serverPopUp_->popUpButtonUIObject();
    // A pop-up that is gone or has nothing selected yields an empty title, which serverChosen
    // ignores. Both captures are weak, so a choice still waiting for the main thread does not keep
    // the pane alive.
    serverPopUp_->setAction([weak, serverModel](const Ref<Object>&, const Ref<Object>&) {
        Ref<PopUpButtonUIObject> m = serverModel.lock();
        const std::string title = m && m->selectedItemIndex() >= 0 ? m->titleOfSelectedItem() : std::string();
        dispatch::asyncMainOrNow([weak, title] {
            if (auto i = weak.lock()) i->serverChosen(title);
        });
    });
    filterField_ = ui::TextField::initWithFrame(gfx::Rect(8, 344, 264, 22));
    filterField_->setPlaceholderString("Filter");
    // The inspector owns the field and the field its action, so a strong capture here would be a
    // cycle.
    filterField_->setAction(ui::Action([weak](Object*) {
        if (auto i = weak.lock()) i->setFilter(i->filterField_->stringValue());
    }));
    addressSpaceScroll_ = ui::ScrollView::initWithFrame(gfx::Rect(8, 162, 264, 176));
    addressSpaceScroll_->setHasVerticalScroller(true);
    addressSpaceScroll_->setAutohidesScrollers(true);
    addressSpaceOV_ = KXNSOutlineView::initWithFrame(gfx::Rect(0, 0, 264, 176));
    Ref<ui::TableColumn> nodes = ui::TableColumn::initWithIdentifier(kNodeColumn);
    nodes->setTitle("Node");
    nodes->setWidth(246);
    nodes->setEditable(false);
    addressSpaceOV_->addTableColumn(nodes);
    addressSpaceOV_->setCustomRowHeight(17);
    addressSpaceOV_->setOutlineDataSource(std::static_pointer_cast<KXNSOutlineViewDataSource>(me));
    addressSpaceOV_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    addressSpaceScroll_->setDocumentView(addressSpaceOV_);
    auto controlScroll = ui::ScrollView::initWithFrame(gfx::Rect(8, 8, 264, 148));
    controlScroll->setHasVerticalScroller(true);
    controlScroll->setAutohidesScrollers(true);
    controlTable_ = makeTable<KXNSTableView>({{"index", "#", 30}, {"name", "Control", 150}, {"type", "Kind", 80}});
    // The drag type must be the one that writeRowsToPasteboard writes and acceptDrop reads.
    controlTable_->setRowDrags(
        tableviews::rowDragsTo(selfRef<OSCQueryClientViewInspector>(), std::vector<std::string>{kControlDragType}));
    controlScroll->setDocumentView(controlTable_);
    controlTable_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    controlTable_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    for (const Ref<ui::View>& v :
         std::initializer_list<Ref<ui::View>>{serverPopUp_, filterField_, addressSpaceScroll_, controlScroll})
        pane->addSubview(v);
    pane->setObject(selfRef<OSCQueryClientViewInspector>());
    setObjectView(pane);
    // Starts with the same placeholder that fillServerPopUp uses for an empty list, so a first
    // refresh without servers finds titles and selection already equal and changes nothing.
    serverPopUp_->addItemWithTitle(kNoServers);
    serverPopUp_->selectItemAtIndex(0, false);
}

// Compares the wanted titles and choice with what the pop-up shows and touches it only on a
// difference. With A and B listed and an absent C desired, the titles become A, B, C with C
// chosen. The names can be empty only when no server is desired either, as a desired one is always
// added; then the placeholder is both the sole title and the choice.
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
    // Index -1 means no selection. It is set here when no server is desired, or when selecting by
    // title did not take, so that the pop-up never names a server by accident after a refill.
    if (chosen.empty() || serverPopUp_->titleOfSelectedItem() != chosen) serverPopUp_->selectItemAtIndex(-1, false);
}

// The order matters: the reload replaces the items, the expand flags apply to the new items, and
// only then does the outline have its full height again. Scrolling back before that could be cut
// short by a document with fewer rows. A deleted inspector does nothing and reports false.
bool OSCQueryClientViewInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    Ref<OSCQueryClientView> view = inspectedObject();
    Ref<OSCQueryClient> client = view ? view->oscQueryClient() : nullptr;
    if (auto pane = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()); pane && client)
        pane->setRightJustifiedStringTitle("(" + client->pluginName() + ")");
    fillServerPopUp();
    const gfx::Point origin = scrollviews::scrollOrigin(*addressSpaceScroll_);
    reloadOutlineView();
    restoreOutlineViewExpandStates();
    scrollviews::scrollToPoint(*addressSpaceScroll_, origin);
    return result;
}

bool OSCQueryClientViewInspector::quietlyAddOrRemoveFromChainIfNecessary() {
    const bool changed = InspectorObject::quietlyAddOrRemoveFromChainIfNecessary();
    // A change can also be a departure from the chain; the count tells the two apart. The field's
    // text and the stored words are two copies of one filter, so both are emptied together.
    if (changed && countOfObjectsInInspector() > 0) {
        filterField_->setStringValue("");
        std::lock_guard lk(nodeLock_);
        nodeFilterStringArray_.reset();
    }
    return changed;
}

// Extraction with >> skips runs of white space, so "  gain   mix " gives "gain" and "mix". A text
// of blanks alone resets the optional rather than storing an empty list, and reloadOutlineView
// then passes a null pointer, meaning no filter.
void OSCQueryClientViewInspector::setFilter(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    {
        std::lock_guard lk(nodeLock_);
        if (words.empty())
            nodeFilterStringArray_.reset();
        else
            nodeFilterStringArray_ = std::move(words);
    }
    // Done after the lock is released: a refresh takes nodeLock_ again through filterWords(), and
    // a std::mutex must not be locked twice by one thread.
    setNeedsRefresh();
}

// Returns a copy, so the caller can go through the words without holding the lock.
std::optional<std::vector<std::string>> OSCQueryClientViewInspector::filterWords() const {
    std::lock_guard lk(nodeLock_);
    return nodeFilterStringArray_;
}

// An empty title or the placeholder names no server, so the client keeps the one it has.
void OSCQueryClientViewInspector::serverChosen(const std::string& title) {
    Ref<OSCQueryClientView> view = inspectedObject();
    Ref<OSCQueryClient> client = view ? view->oscQueryClient() : nullptr;
    if (!client || title.empty() || title == kNoServers) return;
    client->setServerWithName(title);
    refresh();
}

// ---- the outline

void OSCQueryClientViewInspector::reloadOutlineView() {
    // A missing link anywhere in this chain leaves the root null, and numberOfChildrenOfItem then
    // reports an empty outline. The control rows depend on the panel alone, so they are listed
    // even without a server.
    Ref<OSCQueryClientView> view = inspectedObject();
    Ref<OSCQueryClient> client = view ? view->oscQueryClient() : nullptr;
    Ref<J5OSCQueryServerProxy> server = client ? client->server() : nullptr;
    Ref<J5OSCAddressSpace> space = server ? server->addressSpace() : nullptr;
    const std::optional<std::vector<std::string>> words = filterWords();
    // The pointer leads into the local copy of the words, which ends with this call, so the item
    // tree must not hold on to it.
    Ref<OSCQueryOVObject> root = space ? OSCQueryOVObject::initWithNode(space, words ? &*words : nullptr) : nullptr;
    {
        // The tree is built before locking; the lock covers only the exchange of the root.
        std::lock_guard lk(nodeLock_);
        nodeThing_ = root;
    }
    // Cells are keyed by item, and the new tree has new items. Old entries would never be found
    // again, yet their keys would keep the former tree alive.
    rowCells_.clear();
    addressSpaceOV_->reloadData();
    // A snapshot of the panel's keys, taken before the reload because the table asks for its row
    // count and cell values from it.
    controlRows_ = view ? view->keys() : std::vector<std::string>{};
    controlTable_->reloadData();
}

void OSCQueryClientViewInspector::restoreOutlineViewExpandStates() {
    // Copied so that no lock is held while the outline is changed: the expand and collapse
    // handlers take expandLock_ themselves.
    std::map<std::string, bool> states;
    {
        std::lock_guard lk(expandLock_);
        states = expandStateDict_;
    }
    // Every expandable node the user did not close, set in one reload.
    std::vector<Ref<Object>> open;
    // Walks the whole tree, including what lies below closed nodes. If "/mix" is recorded as
    // closed and "/mix/ch1" has no record, "/mix" is left out but an expandable "/mix/ch1" is
    // still listed, so it keeps its own state under the closed parent. The root is not listed,
    // only its descendants.
    std::vector<Ref<OSCQueryOVObject>> stack;
    if (Ref<OSCQueryOVObject> root = nodeThing()) stack.push_back(root);
    while (!stack.empty()) {
        Ref<OSCQueryOVObject> item = stack.back();
        stack.pop_back();
        for (const Ref<OSCQueryOVObject>& child : item->contents()) {
            const auto it = states.find(child->address());
            if (child->isExpandable() && (it == states.end() || it->second)) open.push_back(child);
            stack.push_back(child);
        }
    }
    addressSpaceOV_->setExpandedItems(std::move(open));
}

// The returned reference keeps the tree alive for the caller even if a reload exchanges the root
// meanwhile.
Ref<OSCQueryOVObject> OSCQueryClientViewInspector::nodeThing() const {
    std::lock_guard lk(nodeLock_);
    return nodeThing_;
}

// No value means that nothing was recorded for the address, which the restore treats as open; only
// a stored false keeps a node closed.
std::optional<bool> OSCQueryClientViewInspector::expandStateForAddress(const std::string& address) const {
    std::lock_guard lk(expandLock_);
    const auto it = expandStateDict_.find(address);
    return it == expandStateDict_.end() ? std::nullopt : std::optional<bool>(it->second);
}

// Searches the rows the outline has at this moment. The type is compared as well as the address,
// and the index counts only for values: asking for a value of "/xy" with index 1 skips the node's
// own row and the value with index 0.
long OSCQueryClientViewInspector::rowOfAddress(const std::string& address, int64_t type, int32_t index) const {
    for (long row = 0; row < addressSpaceOV_->numberOfRows(); ++row) {
        Ref<OSCQueryOVObject> o = itemOf(addressSpaceOV_->itemAtRow(row));
        if (o && o->type() == type && o->address() == address &&
            (type == OSCQueryOVObject::kNodeItem || (o->valRef() && o->valRef()->index() == index)))
            return row;
    }
    return -1;
}

// Gives null for a null item or one of another class, so callers test the result rather than the
// argument.
Ref<OSCQueryOVObject> OSCQueryClientViewInspector::itemOf(const Ref<Object>& o) const {
    return std::dynamic_pointer_cast<OSCQueryOVObject>(o);
}

namespace {
// A node shown on one line: one value and no child nodes.
bool oneLine(const OSCQueryOVObject& o) {
    return o.type() == OSCQueryOVObject::kNodeItem && o.contents().empty() && o.valRefs().size() == 1;
}
}  // namespace

// A null item stands for the root. A one-line node reports no children although it holds a value,
// since its own row already shows that value and a child row would repeat it.
long OSCQueryClientViewInspector::numberOfChildrenOfItem(KXNSOutlineView*, const Ref<Object>& item) {
    Ref<OSCQueryOVObject> o = item ? itemOf(item) : nodeThing();
    if (!o || oneLine(*o)) return 0;
    return o->numberOfChildren();
}

Ref<Object> OSCQueryClientViewInspector::childOfItem(KXNSOutlineView*, long index, const Ref<Object>& item) {
    Ref<OSCQueryOVObject> o = item ? itemOf(item) : nodeThing();
    return o ? o->childAtIndex(index) : nullptr;
}

bool OSCQueryClientViewInspector::isItemExpandable(KXNSOutlineView*, const Ref<Object>& item) {
    if (!item) return true;
    Ref<OSCQueryOVObject> o = itemOf(item);
    return o && o->isExpandable();
}

// Gives the last part of a node's address: "/mix/gain" becomes "gain", "/" becomes an empty text,
// and an address without a slash is returned whole. Value items get an empty result.
Value OSCQueryClientViewInspector::objectValueForTableColumnByItem(KXNSOutlineView*, ui::TableColumn*,
                                                                   const Ref<Object>& item) {
    Ref<OSCQueryOVObject> o = itemOf(item);
    if (!o || o->type() != OSCQueryOVObject::kNodeItem) return {};
    const size_t slash = o->address().find_last_of('/');
    return Value(slash == std::string::npos ? o->address() : o->address().substr(slash + 1));
}

// Picks the cell class from the item: value, one-line node or other node. The static casts hold
// only while an item takes the same branch at each call, which is why the cells must not outlive
// the tree they were made for.
Ref<OSCQueryClientViewInspRowCell> OSCQueryClientViewInspector::rowCellForItem(const Ref<Object>& item) {
    Ref<OSCQueryOVObject> o = itemOf(item);
    Ref<OSCQueryClientView> view = inspectedObject();
    Ref<OSCQueryClient> client = view ? view->oscQueryClient() : nullptr;
    Ref<J5OSCQueryServerProxy> server = client ? client->server() : nullptr;
    Ref<J5OSCAddressSpace> space = server ? server->addressSpace() : nullptr;
    if (!o || !space) return nullptr;
    // Looked up after the null checks because operator[] inserts an empty entry for an unknown
    // item. The reference lets the branches below store the new cell directly in the map.
    Ref<OSCQueryClientViewInspRowCell>& cell = rowCells_[item];
    // Refreshed at every use: the buttons follow the panel.
    if (o->type() == OSCQueryOVObject::kValueItem) {
        if (!cell) cell = OSCQueryClientViewInspValRefView::make();
        std::static_pointer_cast<OSCQueryClientViewInspValRefView>(cell)->refreshWithValueRef(o->valRef(), client);
    } else if (oneLine(*o)) {
        if (!cell) cell = OSCQueryClientViewInspOVSimpleView::make();
        std::static_pointer_cast<OSCQueryClientViewInspOVSimpleView>(cell)->refreshWithValueRef(
            o->valRefs().front()->valRef(), client);
    } else {
        if (!cell) cell = OSCQueryClientViewInspOVNodeView::make();
        // The address space is itself the node at "/"; other nodes are looked up by address at
        // each use, because the item records the tree as it was at the last rebuild.
        Ref<OSCNode> node = o->address() == "/" ? space : space->findNodeForAddress(o->address(), false);
        std::static_pointer_cast<OSCQueryClientViewInspOVNodeView>(cell)->refreshWithNode(node, client);
    }
    return cell;
}

Ref<KXCell> OSCQueryClientViewInspector::dataCellForTableColumnItem(KXNSOutlineView*, ui::TableColumn*,
                                                                    const Ref<Object>& item) {
    return rowCellForItem(item);
}

// Recorded by address rather than by item, as the items are replaced at each rebuild.
void OSCQueryClientViewInspector::outlineViewItemDidExpand(KXNSOutlineView*, const Ref<Object>& item) {
    Ref<OSCQueryOVObject> o = itemOf(item);
    if (!o || o->type() != OSCQueryOVObject::kNodeItem) return;
    std::lock_guard lk(expandLock_);
    expandStateDict_[o->address()] = true;
}

void OSCQueryClientViewInspector::outlineViewItemDidCollapse(KXNSOutlineView*, const Ref<Object>& item) {
    Ref<OSCQueryOVObject> o = itemOf(item);
    if (!o || o->type() != OSCQueryOVObject::kNodeItem) return;
    std::lock_guard lk(expandLock_);
    expandStateDict_[o->address()] = false;
}

// ---- the control table

long OSCQueryClientViewInspector::numberOfRowsInTableView(ui::TableView* table) {
    if (table == controlTable_.get()) return long(controlRows_.size());
    return 0;
}

// Rows are numbered from 0, and the name shown is the control's key. Keys come from the snapshot
// in controlRows_, but the kind is asked of the panel at each call.
Value OSCQueryClientViewInspector::objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) {
    Ref<OSCQueryClientView> view = inspectedObject();
    if (!view || !column || row < 0) return {};
    const std::string& id = column->identifier();
    if (table == controlTable_.get() && size_t(row) < controlRows_.size()) {
        const std::string& key = controlRows_[size_t(row)];
        if (id == "index") return Value(std::to_string(row));
        if (id == "name") return Value(key);
        if (id == "type") return Value(valrefitems::stringForItemType(view->itemTypeForKey(key)));
    }
    return {};
}

// The pane is also the outline's delegate, so the table is checked before its selection is read.
// No selected row, a row past the snapshot or a key without an item all end in letting the
// inspected controls go.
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

// Writes the first row's number as decimal text, so row 12 becomes the two bytes "1" and "2";
// acceptDrop reads the same form back.
bool OSCQueryClientViewInspector::writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pasteboard) {
    if (rows.empty() || rows.front() < 0 || size_t(rows.front()) >= controlRows_.size()) return false;
    const std::string number = std::to_string(rows.front());
    return pasteboard.setData(Value::Data(number.begin(), number.end()), kControlDragType);
}

bool OSCQueryClientViewInspector::acceptDrop(const ui::Pasteboard& pasteboard, long row) {
    Ref<OSCQueryClientView> view = inspectedObject();
    const auto data = pasteboard.dataForType(kControlDragType);
    // Nine characters is the length of the largest number accepted below, 999999999. The digit
    // check then refuses texts such as "-1" or "+12".
    if (!view || !data || data->empty() || data->size() > 9 || row < 0) return false;
    const std::string text(data->begin(), data->end());
    const auto number = textnumbers::numberIn(std::string_view(text), 0L, 999999999L);
    if (!number || !std::all_of(text.begin(), text.end(), textnumbers::isDigit)) return false;
    const long from = *number;
    // The upper bounds of both rows are not checked here; a move that the panel refuses ends the
    // drop without a refresh.
    if (!view->moveControl(size_t(from), size_t(row))) return false;
    refresh();
    // Selected after the refresh, so that the selection handler finds the new order in
    // controlRows_. Moving a row down closes the gap it leaves: in A, B, C, D, dropping row 0
    // above row 3 gives B, C, A, D, with A at 3 - 1 = 2. Moving up needs no correction: row 3
    // dropped above row 1 lands at 1.
    controlTable_->selectRowIndex(from < row ? row - 1 : row);
    return true;
}
