/*
 * Shows the address space of one remote OSCQuery server as a filterable outline whose values can
 * be edited in place. List notifications and server callbacks go through scheduleRebuild, which
 * gathers them into one rebuild on the main queue. reloadData builds a new tree of items, reopens
 * its nodes and calls layoutEditors, which lays value cells over the visible rows. An edit runs
 * the other way: the cell writes into the mirrored value and sends the resulting OSC message to
 * the server. propLock_ guards the tree, the filter, the expand states and the displaying flag.
 */
#include "app/oscquery/OSCQueryBrowserController.h"

#include <cmath>
#include <sstream>

#include "app/control/mirror/J5OSCAddressSpace.h"
#include "app/control/mirror/OSCSendDrag.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/foundation/controls/KXCell.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace {
// The outline of the browser: it places the value editors before each draw.
class OSCQueryBrowserOutlineView : public KXNSOutlineView {
public:
    static Ref<OSCQueryBrowserOutlineView> initWithFrame(const gfx::Rect& frame) {
        auto v = makeObject<OSCQueryBrowserOutlineView>(frame);
        v->outlineInit();
        return v;
    }
    void viewWillDraw() override {
        if (willDraw) willDraw();
        KXNSOutlineView::viewWillDraw();
    }
    // Empty until the controller sets it, hence the test in viewWillDraw.
    std::function<void()> willDraw;

protected:
    using KXNSOutlineView::KXNSOutlineView;
    friend struct ::ObjectFactory;
};

constexpr const char* kNameColumn = "name";
constexpr const char* kValueColumn = "value";

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Text of the remote as a row shows it: at most kMaxShownBytes, cut between characters.
std::string shown(const std::string& s) {
    constexpr size_t max = OSCQueryBrowserRowText::kMaxShownBytes;
    if (s.size() <= max) return s;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to a lead byte.
    // If a three-byte character starts at max - 1, s[max] is a continuation byte and the cut ends
    // at max - 1, dropping the whole character.
    size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    // The ellipsis comes on top of the limit, so a shortened text can be a few bytes longer than
    // max.
    return s.substr(0, cut) + "\u2026";
}

// An empty text stays empty instead of becoming a bare pair of quotes, which lets drawCell test
// for it and leave the description out.
std::string quoted(const std::string& s) { return s.empty() ? std::string() : "\"" + shown(s) + "\""; }

// "/a/b" gives "b", "/" gives an empty string, and a text without a slash comes back whole.
std::string lastComponent(const std::string& address) {
    const size_t slash = address.find_last_of('/');
    return slash == std::string::npos ? address : address.substr(slash + 1);
}

// refreshWithValueRef hides both limit views when the limit it looks at has one of these types.
bool isLabelType(int32_t t) { return t >= 9 && t <= 15; }
}  // namespace

// ---- value cell

Ref<OSCQueryBrowserTableValueView> OSCQueryBrowserTableValueView::initWithFrame(const gfx::Rect& frame) {
    auto v = makeObject<OSCQueryBrowserTableValueView>(frame);
    // The value takes what the two limits leave. A frame 306 wide and 34 high gives h 22, y 6 and
    // a main width of 306 - 128 = 178, with the minimum at x 182 and the maximum at 246, ending at
    // 306.
    const double h = std::min(22.0, frame.size.height);
    const double y = (frame.size.height - h) / 2;
    const double small = 60, gap = 4;
    const double main = std::max(40.0, frame.size.width - 2 * (small + gap));
    v->valueView = OSCValueView::initWithFrame(gfx::Rect(0, y, main, h));
    v->minView = OSCValueView::initWithFrame(gfx::Rect(main + gap, y, small, h));
    v->maxView = OSCValueView::initWithFrame(gfx::Rect(main + 2 * gap + small, y, small, h));
    v->addSubview(v->valueView);
    v->addSubview(v->minView);
    v->addSubview(v->maxView);
    return v;
}

Ref<J5OSCQueryServerProxy> OSCQueryBrowserTableValueView::server() const {
    std::lock_guard lk(valLock_);
    // Null once the proxy has gone, since the cell holds it only weakly. The getters copy under
    // valLock_, so callers work on their own reference without holding the lock.
    return server_.lock();
}

Ref<J5OSCNodeValueRef> OSCQueryBrowserTableValueView::valRef() const {
    std::lock_guard lk(valLock_);
    return valRef_;
}

Ref<J5OSCNodeValue> OSCQueryBrowserTableValueView::val() const {
    std::lock_guard lk(valLock_);
    return val_;
}

void OSCQueryBrowserTableValueView::refreshWithValueRef(const Ref<J5OSCNodeValueRef>& r, const Ref<J5OSCNodeValue>& v,
                                                        const Ref<J5OSCQueryServerProxy>& s) {
    // Without a reference or a store the cell keeps its former binding and controls.
    if (!r || !v) return;
    {
        std::lock_guard lk(valLock_);
        server_ = s;
        valRef_ = r;
        val_ = v;
    }
    // The cell owns valueView, which keeps this block; a strong reference here would form a cycle
    // and the cell would not be freed.
    WeakRef<OSCQueryBrowserTableValueView> weak = selfRef<OSCQueryBrowserTableValueView>();
    valueView->setActionBlock([weak](const std::optional<OSCValue>& x) {
        auto self = weak.lock();
        if (!self || !x) return;
        // Read when the user acts, not captured, so a cell that has been reused for another row
        // edits the value it is bound to now. If the server has gone, nothing is stored or sent.
        auto server = self->server();
        auto ref = self->valRef();
        auto store = self->val();
        if (!server || !ref || !store) return;
        // The store takes the new value first, because the message is then created from the store.
        store->setVal(*x, ref->index());
        if (auto msg = store->createOSCMessage()) server->sendMessage(msg);
    });

    const int32_t k = r->index();
    const int32_t t = v->valTypeForIndex(k);
    const std::optional<OSCValue> current = v->currentValForIndex(k);
    const std::optional<OSCValue> lo = v->minValForIndex(k), hi = v->maxValForIndex(k);
    const std::optional<std::vector<OSCValue>> vals = v->possibleValsForIndex(k);

    // The hint picks the control, first match wins: a list of values gives a pop-up, equal limits
    // such as 5 and 5 a button, an Int from 0 to 1 a toggle, and two other limits a slider. A
    // Float from 0 to 1 is therefore a slider. With one limit or none the hint stays 0.
    int64_t hint = 0;
    if (vals && !vals->empty())
        hint = OSCValueView::kHintPopUp;
    else if (lo && hi) {
        if (lo->compare(*hi) == 0)
            hint = OSCValueView::kHintButton;
        else if (lo->calculateIntValue() == 0 && hi->calculateIntValue() == 1 && t == int32_t(OSCValueType::Int))
            hint = OSCValueView::kHintToggle;
        else
            hint = OSCValueView::kHintSlider;
    }
    // A nil current value is no value to show.
    std::optional<OSCValue> shown = current;
    // A value whose own type is Nil keeps its nil, as there it is the real content.
    if (shown && shown->type() == OSCValueType::Nil && t != int32_t(OSCValueType::Nil)) shown.reset();
    valueView->setType(t, shown, hint, vals ? &*vals : nullptr);

    // Limits are there to be read: the view is disabled, and a text field in use is made
    // uneditable too. A missing limit hides its view, and the hidden flag is taken back explicitly
    // because a reused cell may have had it set.
    auto limit = [&](OSCValueView& view, const std::optional<OSCValue>& x) {
        if (!x) {
            view.setHidden(true);
            return;
        }
        view.setHidden(false);
        view.setType(t, x, 0, nullptr);
        view.setEnabled(false);
        if (!view.textField->isHidden()) view.textField->setEditable(false);
    };
    // The lower limit, or the upper one if there is no lower, decides for both views. When
    // possible values are listed the limits are hidden as well, since the pop-up already shows the
    // choices.
    const std::optional<OSCValue>& first = lo ? lo : hi;
    if (vals || !first || isLabelType(int32_t(first->type()))) {
        minView->setHidden(true);
        maxView->setHidden(true);
    } else {
        limit(*minView, lo);
        limit(*maxView, hi);
    }

    if (!vals && !valueView->slider->isHidden() && lo && hi) {
        const double a = lo->calculateDoubleValue(), b = hi->calculateDoubleValue();
        // An infinite or NaN limit leaves the slider's range as it is.
        if (std::isfinite(a) && std::isfinite(b)) valueView->slider->setRange(a, b);
        if (current && current->hasNumericValue()) {
            const float now = current->calculateFloatValue();
            // The value was read as a float, so the slider's is compared as a float too. Compared
            // as doubles, 0.1 and 0.1f would differ and the slider would be set again on each
            // refresh.
            if (std::isfinite(now) && now != float(valueView->slider->value())) valueView->slider->setValue(now);
        } else if (!current && valueView->slider->value() != a) {
            // With no current value the knob rests at the lower limit. A current value that is not
            // numeric, such as a nil, takes neither branch and leaves the knob where it was.
            valueView->slider->setValue(a);
        }
    }
}

// ---- the controller

Ref<OSCQueryBrowserController> OSCQueryBrowserController::make(const Ref<J5OSCQueryManager>& list,
                                                               const Ref<KXOSCQueryRemoteServers>& remotes) {
    // The object is made first and wired afterwards, because the delegate, the weak reference and
    // the bound actions all need an existing Ref to it.
    auto c = makeObject<OSCQueryBrowserController>(list, remotes);
    c->serverHolder_ = J5OSCQueryServerHolder::make(c->list());
    c->serverHolder_->setDelegate(c);
    c->serverHolder_->selectDefaultServer();
    // The callbacks below capture this weak reference. The controller owns the views that keep
    // them, so a strong capture would keep both alive for good.
    WeakRef<OSCQueryBrowserController> weak = c;
    c->observer_ = NotificationCenter::defaultCenter().addObserver(kJ5OSCQueryServersUpdatedNotification, nullptr,
                                                                   [weak](const Notification&) {
                                                                       if (auto self = weak.lock())
                                                                           self->queryServersUpdatedNotification();
                                                                   });

    c->browserWindow = ui::Window::initWithContentRect(
        gfx::Rect(240, 200, 600, 560), ui::kTitledWindowMask | ui::kClosableWindowMask | ui::kResizableWindowMask);
    c->browserWindow->setTitle("OSCQuery Browser");
    c->browserWindow->setClosesOnEscape(true);
    auto content = ui::View::initWithFrame(gfx::Rect(0, 0, 600, 560));
    c->serverPickerPUB = ui::PopUpButton::initWithFrame(gfx::Rect(8, 528, 330, 24));
    c->serverPickerPUB->setAction(ui::Action::bind(c, &OSCQueryBrowserController::serverPickerPUBUsed));
    content->addSubview(c->serverPickerPUB);
    c->addServerField = ui::TextField::initWithFrame(gfx::Rect(346, 529, 180, 22));
    c->addServerField->setPlaceholderString("host:port");
    // Field and button share one handler; the lambda drops the bool that addServerFieldUsed
    // returns.
    c->addServerField->setAction(ui::Action(c, [weak](Object* s) {
        if (auto self = weak.lock()) self->addServerFieldUsed(s);
    }));
    content->addSubview(c->addServerField);
    c->addServerButton = ui::Button::buttonWithTitle("Add", ui::Action(c, [weak](Object* s) {
                                                         if (auto self = weak.lock()) self->addServerFieldUsed(s);
                                                     }));
    c->addServerButton->setFrame(gfx::Rect(530, 528, 62, 24));
    content->addSubview(c->addServerButton);
    c->searchField = ui::TextField::initWithFrame(gfx::Rect(8, 498, 584, 22));
    c->searchField->setPlaceholderString("Filter");
    c->searchField->setAction(ui::Action::bind(c, &OSCQueryBrowserController::searchFieldUsed));
    content->addSubview(c->searchField);

    c->outlineScrollView = ui::ScrollView::initWithFrame(gfx::Rect(0, 0, 600, 490));
    auto outline = OSCQueryBrowserOutlineView::initWithFrame(gfx::Rect(0, 0, 600, 490));
    // Scrolling changes which rows are visible without any reload, so the editors are checked
    // before each draw. layoutEditors returns at once when neither the rows nor the visible area
    // have changed.
    outline->willDraw = [weak] {
        if (auto self = weak.lock()) self->layoutEditors();
    };
    auto name = ui::TableColumn::initWithIdentifier(kNameColumn);
    name->setTitle("Node");
    name->setWidth(270);
    outline->addTableColumn(name);
    auto value = ui::TableColumn::initWithIdentifier(kValueColumn);
    value->setTitle("Value");
    value->setWidth(310);
    outline->addTableColumn(value);
    outline->setOutlineDataSource(c);
    outline->setDelegate(c);
    outline->setRowDrags({{},
                          [weak](const std::vector<long>& rows, ui::Pasteboard& pb) {
                              auto self = weak.lock();
                              if (!self || !self->outlineView) return false;
                              std::vector<Ref<Object>> items;
                              // Rows that have no item any more are left out; if none remain,
                              // writeItemsToPasteboard gets an empty list and refuses the drag.
                              for (long row : rows)
                                  if (auto item = self->outlineView->itemAtRow(row)) items.push_back(item);
                              return self->writeItemsToPasteboard(items, pb);
                          },
                          nullptr});
    c->outlineView = outline;
    c->outlineScrollView->setDocumentView(outline);
    content->addSubview(c->outlineScrollView);
    c->browserWindow->setContentView(content);
    c->browserMenuItem = ui::MenuItem::initWithTitle("Show OSCQuery Browser");
    c->populateServerPickerPUB();
    return c;
}

OSCQueryBrowserController::~OSCQueryBrowserController() {
    // The last reference can be dropped on another thread, for instance by a callback that locked
    // its weak reference. The views must not be destroyed there, so they are moved into held and
    // released on the main queue. On the main thread the members simply go in the usual way.
    if (dispatch::isMainThread()) return;
    std::vector<Ref<Object>> held{std::move(browserMenuItem),   std::move(browserWindow),  std::move(searchField),
                                  std::move(outlineScrollView), std::move(outlineView),    std::move(serverPickerPUB),
                                  std::move(addServerField),    std::move(addServerButton)};
    for (auto& [row, editor] : editors_) held.push_back(std::move(editor));
    for (Ref<OSCQueryBrowserTableValueView>& editor : spareEditors_) held.push_back(std::move(editor));
    // The lambda is mutable so that it can clear its own capture, which makes the views go inside
    // the block that runs on the main queue.
    dispatch::async(dispatch::main(), [held = std::move(held)]() mutable { held.clear(); });
}

void OSCQueryBrowserController::prepareToBeDeleted() {
    // A second call does nothing. The observer and the server holder are let go before the base
    // class marks the end, and runRebuild checks objectDeleted() for a rebuild that was still
    // queued.
    if (objectDeleted()) return;
    NotificationCenter::defaultCenter().removeObserver(observer_);
    if (serverHolder_) serverHolder_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

// ---- showing and hiding

void OSCQueryBrowserController::beginDisplaying() {
    if (!dispatch::isMainThread()) {
        // The block holds a strong reference, so the controller lives until the call has been made
        // on the main thread.
        dispatch::main()->async([self = selfRef<OSCQueryBrowserController>()] { self->beginDisplaying(); });
        return;
    }
    {
        std::lock_guard lk(propLock_);
        displaying_ = true;
        // A node without an entry counts as open, so each showing begins with the tree fully
        // expanded.
        expandStateDict_.clear();
    }
    if (searchField) searchField->setStringValue("");
    // This reloads by itself if a filter was set; the reloadData below covers the case where none
    // was.
    setFilterString(std::nullopt);
    if (browserWindow) {
        // The window has its delegate only while the browser is displayed; endDisplaying takes it
        // away again.
        browserWindow->setDelegate(selfRef<OSCQueryBrowserController>());
        browserWindow->makeKeyAndOrderFront();
    }
    populateServerPickerPUB();
    reloadData();
    updateMenuItem();
}

// Hides the window but keeps it and the tree. While displaying_ is false, rebuilds no longer
// reload the outline, and the next beginDisplaying catches up with a full reload.
void OSCQueryBrowserController::endDisplaying() {
    if (!dispatch::isMainThread()) {
        dispatch::main()->async([self = selfRef<OSCQueryBrowserController>()] { self->endDisplaying(); });
        return;
    }
    {
        std::lock_guard lk(propLock_);
        displaying_ = false;
    }
    if (browserWindow) {
        // Removed before the window is ordered out, so that hiding it cannot lead back into
        // windowWillClose.
        browserWindow->setDelegate({});
        browserWindow->orderOut();
    }
    updateMenuItem();
}

bool OSCQueryBrowserController::displaying() const {
    std::lock_guard lk(propLock_);
    return displaying_;
}

void OSCQueryBrowserController::toggleDisplaying() {
    if (displaying())
        endDisplaying();
    else
        beginDisplaying();
}

// A close by the user takes the same path as the menu toggle, so the flag and the menu mark stay
// in step.
void OSCQueryBrowserController::windowWillClose(ui::Window*) {
    endDisplaying();
    updateMenuItem();
}

void OSCQueryBrowserController::updateMenuItem() {
    if (!dispatch::isMainThread()) {
        dispatch::main()->async([self = selfRef<OSCQueryBrowserController>()] { self->updateMenuItem(); });
        return;
    }
    if (browserMenuItem) browserMenuItem->setState(displaying() ? ui::ControlState::On : ui::ControlState::Off);
}

// ---- servers

Ref<J5OSCQueryServerProxy> OSCQueryBrowserController::server() const {
    // Callers take null as "nothing to show": reloadData then sets an empty tree, layoutEditors
    // puts its editors away and drags are refused.
    auto s = serverHolder_ ? serverHolder_->server() : nullptr;
    if (!s) return nullptr;
    // A proxy the list no longer holds is gone, even while something still keeps it.
    for (const auto& listed : list()->servers())
        if (listed == s) return s;
    return nullptr;
}

// Changes to the list ask for both parts, the picker and the tree; renamed or changed address
// spaces, below, ask for the tree alone.
void OSCQueryBrowserController::queryServersUpdatedNotification() { scheduleRebuild(true, true); }

void OSCQueryBrowserController::queryServerAddressSpaceRenamed(const std::string&, const std::string&) {
    scheduleRebuild(false, true);
}

void OSCQueryBrowserController::queryServerAddressSpaceChanged(const Ref<J5OSCQueryServerProxy>&) {
    scheduleRebuild(false, true);
}

void OSCQueryBrowserController::queryServerGoingOffline(const Ref<J5OSCQueryServerProxy>&) {
    scheduleRebuild(true, true);
}

// Gathers requests from any thread. The flags add up, but only the first request queues a block: a
// hundred address space changes and one server update that arrive before the main queue gets to
// them cause a single runRebuild with both flags set.
void OSCQueryBrowserController::scheduleRebuild(bool servers, bool tree) {
    {
        std::lock_guard lk(rebuildLock_);
        rebuildServers_ = rebuildServers_ || servers;
        rebuildTree_ = rebuildTree_ || tree;
        if (rebuildQueued_) return;
        rebuildQueued_ = true;
    }
    // Weak, so that a queued rebuild does not keep a released controller alive.
    WeakRef<OSCQueryBrowserController> weak = selfRef<OSCQueryBrowserController>();
    dispatch::main()->async([weak] {
        if (auto self = weak.lock()) self->runRebuild();
    });
}

void OSCQueryBrowserController::runRebuild() {
    bool servers = false, tree = false;
    {
        std::lock_guard lk(rebuildLock_);
        servers = rebuildServers_;
        tree = rebuildTree_;
        // The flags are taken and cleared under one lock. A request that arrives while this
        // rebuild is working finds rebuildQueued_ false and queues another, so it is not lost.
        rebuildServers_ = rebuildTree_ = rebuildQueued_ = false;
    }
    if (objectDeleted()) return;
    ++rebuilds_;
    if (!dispatch::isMainThread()) rebuiltOffMain_ = true;
    // serversChanged reloads the tree itself while the browser is displayed, so the tree flag
    // needs no separate handling in that case.
    if (servers)
        serversChanged();
    else if (tree && displaying())
        reloadData();
}

void OSCQueryBrowserController::serversChanged() {
    // server() is null also for a proxy the list has dropped, so the holder may still keep one. It
    // is emptied before a default is chosen, and the expand states go because they belong to the
    // old server's addresses.
    if (!server()) {
        resetOutlineExpandStates();
        serverHolder_->setServer(nullptr);
        serverHolder_->selectDefaultServer();
    }
    populateServerPickerPUB();
    if (displaying()) reloadData();
}

void OSCQueryBrowserController::populateServerPickerPUB() {
    if (!serverPickerPUB) return;
    Ref<KXMenuRep> rep = list()->createMenuRepOfServersFullNames();
    Ref<ui::Menu> menu = rep ? rep->createNSMenuFromMe() : nullptr;
    if (menu && menu->numberOfItems() > 0) {
        // The items lose their own actions, so a choice is answered by the picker's action,
        // serverPickerPUBUsed.
        for (long i = 0; i < menu->numberOfItems(); ++i) menu->itemAtIndex(i)->setAction({});
        serverPickerPUB->setMenu(menu);
        auto s = server();
        const std::string shown = s ? s->fullName() : std::string();
        // Stays kNotFound when there is no server or its name is not in the menu. The loop has no
        // early exit, so of several items with the same name the last is selected.
        long selected = kNotFound;
        for (long i = 0; s && i < menu->numberOfItems(); ++i) {
            auto name = std::dynamic_pointer_cast<KXSafeString>(menu->itemAtIndex(i)->representedObject());
            if (name && name->string() == shown) selected = i;
        }
        serverPickerPUB->selectItemAtIndex(selected);
    } else {
        serverPickerPUB->removeAllItems();
        // This item is given no name object, so serverPickerPUBUsed ignores a click on it.
        serverPickerPUB->addItemWithTitle(kNoServersTitle);
        serverPickerPUB->selectItemAtIndex(0);
    }
}

void OSCQueryBrowserController::serverPickerPUBUsed(Object*) {
    Ref<ui::MenuItem> item = serverPickerPUB ? serverPickerPUB->selectedItem() : nullptr;
    auto name = item ? std::dynamic_pointer_cast<KXSafeString>(item->representedObject()) : nullptr;
    if (!name) return;
    serverHolder_->setServerWithFullName(name->string());
    // States are kept by address alone, without the server. If "/a" was closed on the former
    // server it would otherwise be closed on the new one too.
    resetOutlineExpandStates();
    reloadData();
}

bool OSCQueryBrowserController::addServerFieldUsed(Object*) {
    if (!addServerField) return false;
    const std::string text = addServerField->stringValue();
    // The last colon separates the port, so "::1:5678" gives the host "::1" and port 5678.
    const size_t colon = text.rfind(':');
    char* end = nullptr;
    const long port = colon == std::string::npos ? 0 : std::strtol(text.c_str() + colon + 1, &end, 10);
    // The end pointer must reach the end of the text, which rejects "host:80x". "host:" passes
    // that test with an empty number but fails on port 0. The upper bound makes the later cast to
    // uint16_t lossless.
    const bool portOK = colon != std::string::npos && end && *end == '\0' && port > 0 && port <= 65535;
    const std::string host = colon == std::string::npos ? text : text.substr(0, colon);
    if (!portOK || host.empty()) {
        KXLog("\t\terr: \"%s\" is no host:port, %s", text.c_str(), __func__);
        // Text that cannot be parsed is cleared so that the placeholder with its example shows.
        // When only the adding fails, below, the text stays and can be tried again.
        addServerField->setStringValue("");
        addServerField->setPlaceholderString("host:port, e.g. 127.0.0.1:5678");
        return false;
    }
    if (!remotes()->addServerWithAddress(host, uint16_t(port))) {
        KXLog("\t\terr: couldn't add the OSCQuery server %s, %s", text.c_str(), __func__);
        return false;
    }
    addServerField->setStringValue("");
    return true;
}

// ---- filter and reload

void OSCQueryBrowserController::searchFieldUsed(Object*) {
    if (!searchField) return;
    const std::string text = searchField->stringValue();
    // An empty field means no filter, which is kept apart from a filter text as nullopt.
    setFilterString(text.empty() ? std::nullopt : std::optional<std::string>(text));
}

void OSCQueryBrowserController::setFilterString(const std::optional<std::string>& text) {
    bool changed = false;
    {
        std::lock_guard lk(propLock_);
        changed = filterString_ != text;
        filterString_ = text;
    }
    // Called after the lock has been released, because reloadData takes propLock_ itself. An
    // unchanged filter costs no reload.
    if (changed) reloadData();
}

void OSCQueryBrowserController::resetOutlineExpandStates() {
    std::lock_guard lk(propLock_);
    expandStateDict_.clear();
}

Ref<OSCQueryOVObject> OSCQueryBrowserController::data() const {
    std::lock_guard lk(propLock_);
    return data_;
}

std::optional<bool> OSCQueryBrowserController::expandStateForAddress(const std::string& address) const {
    std::lock_guard lk(propLock_);
    auto it = expandStateDict_.find(address);
    // Three answers: nullopt for a node the user has not touched, which restoreExpandStates treats
    // as open, otherwise the recorded state.
    return it == expandStateDict_.end() ? std::nullopt : std::optional<bool>(it->second);
}

// Rebuilds the tree from the selected server's address space and brings the view back to how it
// looked. Without a server or an address space the root is null and the outline is empty.
void OSCQueryBrowserController::reloadData() {
    // Taken before the reload and put back only after the nodes are open again; with the nodes
    // still closed the document could be too short for the old position.
    const gfx::Point origin = outlineScrollView ? scrollviews::scrollOrigin(*outlineScrollView) : gfx::Point{0, 0};
    std::optional<std::string> filter;
    {
        std::lock_guard lk(propLock_);
        filter = filterString_;
    }
    // A filter of nothing but blanks gives no words, and the tree is then built unfiltered.
    const std::vector<std::string> words = filter ? splitWords(*filter) : std::vector<std::string>();
    auto s = server();
    auto space = s ? s->addressSpace() : nullptr;
    Ref<OSCQueryOVObject> root =
        space ? OSCQueryOVObject::initWithNode(space, words.empty() ? nullptr : &words) : nullptr;
    {
        std::lock_guard lk(propLock_);
        data_ = root;
    }
    // Makes layoutEditors bind the cells anew even if the visible area has not moved.
    ++dataGeneration_;
    ++reloads_;
    if (!outlineView) return;
    outlineView->reloadData();
    restoreExpandStates();
    if (outlineScrollView) scrollviews::scrollToPoint(*outlineScrollView, origin);
    layoutEditors();
}

void OSCQueryBrowserController::restoreExpandStates() {
    // States and root are copied so that the walk and setExpandedItems run without propLock_,
    // which the expand and collapse callbacks take.
    std::map<std::string, bool> states;
    Ref<OSCQueryOVObject> root;
    {
        std::lock_guard lk(propLock_);
        states = expandStateDict_;
        root = data_;
    }
    // Every expandable node the user did not close, in one pass over the tree (the outline
    // walks its rows once for all of them).
    std::vector<Ref<Object>> open;
    std::vector<Ref<OSCQueryOVObject>> stack;
    if (root) stack.push_back(root);
    while (!stack.empty()) {
        Ref<OSCQueryOVObject> item = stack.back();
        stack.pop_back();
        for (const auto& child : item->contents()) {
            // Only children are tested, so the root never lands in the list.
            if (child->isExpandable() && !child->address().empty()) {
                auto it = states.find(child->address());
                if (it == states.end() || it->second) open.push_back(child);
            }
            // Children are visited below closed nodes too, so nested nodes are open as remembered
            // once their parent is opened.
            stack.push_back(child);
        }
    }
    outlineView->setExpandedItems(open);
}

void OSCQueryBrowserController::outlineViewItemDidExpand(KXNSOutlineView*, const Ref<Object>& item) {
    auto o = itemOf(item);
    // Value rows and items without an address cannot be found again after a reload, so nothing is
    // recorded for them.
    if (!o || o->type() != OSCQueryOVObject::kNodeItem || o->address().empty()) return;
    {
        std::lock_guard lk(propLock_);
        expandStateDict_[o->address()] = true;
    }
    // The rows below have moved, so the editors must be laid out again.
    ++dataGeneration_;
}

void OSCQueryBrowserController::outlineViewItemDidCollapse(KXNSOutlineView*, const Ref<Object>& item) {
    auto o = itemOf(item);
    if (!o || o->type() != OSCQueryOVObject::kNodeItem || o->address().empty()) return;
    {
        std::lock_guard lk(propLock_);
        // The state is stored as false rather than erased, because a missing entry means open.
        expandStateDict_[o->address()] = false;
    }
    ++dataGeneration_;
}

// ---- outline data

Ref<OSCQueryOVObject> OSCQueryBrowserController::itemOf(const Ref<Object>& o) const {
    return std::dynamic_pointer_cast<OSCQueryOVObject>(o);
}

Ref<OSCNode> OSCQueryBrowserController::mirrorNodeAt(const std::string& address) const {
    auto s = server();
    auto space = s ? s->addressSpace() : nullptr;
    if (!space) return nullptr;
    // The address space is itself the root node, so "/" needs no search.
    if (address == "/") return space;
    return space->findNodeForAddress(address, false);
}

long OSCQueryBrowserController::numberOfChildrenOfItem(KXNSOutlineView*, const Ref<Object>& item) {
    // A null item stands for the root, as it does in childOfItem and isItemExpandable.
    auto o = item ? itemOf(item) : data();
    if (!o) return 0;
    // A node whose only child is its one value shows it in its own row.
    if (o->type() == OSCQueryOVObject::kNodeItem && o->contents().empty() && o->valRefs().size() == 1) return 0;
    return o->numberOfChildren();
}

Ref<Object> OSCQueryBrowserController::childOfItem(KXNSOutlineView*, long index, const Ref<Object>& item) {
    auto o = item ? itemOf(item) : data();
    return o ? o->childAtIndex(index) : nullptr;
}

bool OSCQueryBrowserController::isItemExpandable(KXNSOutlineView*, const Ref<Object>& item) {
    if (!item) return true;
    auto o = itemOf(item);
    return o && o->isExpandable();
}

Value OSCQueryBrowserController::objectValueForTableColumnByItem(KXNSOutlineView*, ui::TableColumn* column,
                                                                 const Ref<Object>& item) {
    auto o = itemOf(item);
    // Only the name column has an object value; in the other column the editors show the value.
    // Value rows have none either, since drawCell writes their index and type itself.
    if (!o || !column || column->identifier() != kNameColumn) return {};
    return o->type() == OSCQueryOVObject::kValueItem ? Value() : Value(lastComponent(o->address()));
}

OSCQueryBrowserRowText OSCQueryBrowserController::textForNode(const Ref<OSCNode>& node) {
    OSCQueryBrowserRowText t;
    // A null node leaves the fields empty, and drawCell then takes the name from the item's
    // address.
    if (!node) return t;
    t.name = "/" + shown(node->nodeName());
    t.typeTagString = shown(node->typeTagString());
    t.oscDesc = quoted(node->oscDescription());
    return t;
}

OSCQueryBrowserRowText OSCQueryBrowserController::textForValueRef(const Ref<J5OSCNodeValueRef>& ref,
                                                                  const Ref<J5OSCNodeValue>& val,
                                                                  const Ref<OSCNode>& node) {
    OSCQueryBrowserRowText t;
    if (!ref) return t;
    t.name = "/" + shown(lastComponent(ref->address()));
    t.oscDesc = node ? quoted(node->oscDescription()) : std::string();
    // Without a store the type is 0 and the type tag stays empty.
    const int32_t type = val ? val->valTypeForIndex(ref->index()) : 0;
    if (type > 0) t.typeTagString = OSCValue::typeTagStringForType(static_cast<OSCValueType>(type));
    return t;
}

// Draws the name column in one of three forms: index and type for a value row, two lines for a
// node with a single value, and one line for other nodes.
bool OSCQueryBrowserController::drawCell(ui::TableView* table, ui::TableColumn* column, long row,
                                         const gfx::Rect& cellRect, gfx::Context& ctx) {
    if (!column || column->identifier() != kNameColumn) return true;  // the editors lie over it
    auto o = outlineView ? itemOf(outlineView->itemAtRow(row)) : nullptr;
    if (!o) return true;
    const bool selected = table && table->isRowSelected(row);
    const ui::Color text = selected ? ui::Color::whiteColor() : ui::Color::system("controlTextColor");
    const ui::Color dim = selected ? ui::Color::white(0.9) : ui::Color::system("disabledControlTextColor");
    const ui::Font font = ui::Font::systemFont(ui::Font::smallSystemFontSize());
    // Looked up by address at each draw, so the text follows the mirror; a node that has gone
    // gives null, which the text functions accept.
    auto node = mirrorNodeAt(o->address());
    auto store =
        std::dynamic_pointer_cast<J5OSCNode>(node) ? std::dynamic_pointer_cast<J5OSCNode>(node)->nodeValue() : nullptr;
    const gfx::Rect r = cellRect.insetBy(3, 0);
    if (o->type() == OSCQueryOVObject::kValueItem) {
        const auto t = textForValueRef(o->valRef(), store, node);
        KXCell::drawText("[" + std::to_string(o->valRef()->index()) + "] " + t.typeTagString, font, dim, r, ctx);
        return true;
    }
    if (o->contents().empty() && o->valRefs().size() == 1) {
        const auto t = textForValueRef(o->valRefs().front()->valRef(), store, node);
        // One and a half thirds are half the row: at a height of 30 the name and the description
        // get 15 each.
        const double third = r.height() / 3;
        KXCell::drawText(t.name + "  " + t.typeTagString, font, text, gfx::Rect(r.x(), r.y(), r.width(), third * 1.5),
                         ctx);
        KXCell::drawText(t.oscDesc, font, dim, gfx::Rect(r.x(), r.y() + third * 1.5, r.width(), third * 1.5), ctx);
        return true;
    }
    const auto t = textForNode(node);
    std::string line = t.name.empty() ? "/" + shown(lastComponent(o->address())) : t.name;
    if (!t.typeTagString.empty()) line += "  " + t.typeTagString;
    if (!t.oscDesc.empty()) line += "  " + t.oscDesc;
    KXCell::drawText(line, font, text, r, ctx);
    return true;
}

// Uses the same tests as drawCell and valueItemOfRow, and has to agree with them. A leaf with
// exactly one value gets kSimpleRowHeight for its two lines and editor; nodes with children,
// several values or none get kNodeRowHeight.
double OSCQueryBrowserController::heightOfRow(ui::TableView*, long row) {
    auto o = outlineView ? itemOf(outlineView->itemAtRow(row)) : nullptr;
    if (!o) return kSimpleRowHeight;
    if (o->type() == OSCQueryOVObject::kValueItem) return kValueRowHeight;
    if (!o->contents().empty()) return kNodeRowHeight;
    return o->valRefs().size() == 1 ? kSimpleRowHeight : kNodeRowHeight;
}

// ---- editors

Ref<OSCQueryOVObject> OSCQueryBrowserController::valueItemOfRow(long row) const {
    // The value that a row edits: its own for a value row, the only one for a leaf node with a
    // single value, and null for other rows, which get no editor.
    auto o = outlineView ? itemOf(outlineView->itemAtRow(row)) : nullptr;
    if (!o) return nullptr;
    if (o->type() == OSCQueryOVObject::kValueItem) return o;
    if (o->contents().empty() && o->valRefs().size() == 1) return o->valRefs().front();
    return nullptr;
}

// Places editors only over the rows in view and reuses them. It runs before each draw as well as
// after a reload, so it must be cheap when nothing has changed.
void OSCQueryBrowserController::layoutEditors() {
    if (!outlineView || !outlineScrollView) return;
    const gfx::Rect visible = outlineScrollView->documentVisibleRect();
    if (laidOutGeneration_ == dataGeneration_ && laidOutRect_ == visible) return;
    laidOutGeneration_ = dataGeneration_;
    laidOutRect_ = visible;
    const long column = outlineView->columnWithIdentifier(kValueColumn);
    const long rows = outlineView->numberOfRows();
    for (auto& [row, editor] : editors_) {
        // All cells are hidden and set aside first; the loop shows again those it needs. With no
        // server, no value column or a closed browser they simply stay hidden.
        editor->setHidden(true);
        spareEditors_.push_back(editor);
    }
    editors_.clear();
    auto s = server();
    if (s && column != kNotFound && displaying()) {
        for (long row = 0; row < rows; ++row) {
            const gfx::Rect rowRect = outlineView->rectOfRow(row);
            // Rows run downwards, so those above are skipped and the first one below ends the
            // loop. With 100 to 200 visible, a row from 80 to 100 is skipped and one starting at
            // 200 stops it, as touching edges do not count.
            if (rowRect.maxY() <= visible.minY()) continue;
            if (rowRect.minY() >= visible.maxY()) break;
            auto item = valueItemOfRow(row);
            if (!item || !item->valRef()) continue;
            auto node = std::dynamic_pointer_cast<J5OSCNode>(mirrorNodeAt(item->address()));
            auto store = node ? node->nodeValue() : nullptr;
            if (!store) continue;
            const gfx::Rect cell = outlineView->frameOfCellAtColumn(column, row);
            // Measured from the cell's maxY, so in a row taller than kValueRowHeight the editor
            // sits at that end, one unit short of the edge.
            const gfx::Rect frame(cell.x() + 2, cell.maxY() - kValueRowHeight + 1, cell.width() - 4,
                                  kValueRowHeight - 2);
            Ref<OSCQueryBrowserTableValueView> editor;
            // A new cell is made only when all the existing ones are in use, so their number grows
            // to the most ever shown at once and no further.
            if (!spareEditors_.empty()) {
                editor = spareEditors_.back();
                spareEditors_.pop_back();
                editor->setFrame(frame);
            } else {
                editor = OSCQueryBrowserTableValueView::initWithFrame(frame);
                outlineView->addSubview(editor);
            }
            editor->setHidden(false);
            editor->refreshWithValueRef(item->valRef(), store, s);
            editors_[row] = editor;
        }
    }
}

std::map<long, Ref<OSCQueryBrowserTableValueView>> OSCQueryBrowserController::editorsInView() const { return editors_; }

Ref<OSCQueryBrowserTableValueView> OSCQueryBrowserController::editorForAddress(const std::string& address,
                                                                               int32_t index) const {
    // Searches only the cells in view; a value that is scrolled out or under a closed node gives
    // null.
    for (const auto& [row, editor] : editors_) {
        auto ref = editor->valRef();
        if (ref && ref->address() == address && ref->index() == index) return editor;
    }
    return nullptr;
}

// ---- drags

bool OSCQueryBrowserController::writeItemsToPasteboard(const std::vector<Ref<Object>>& items, ui::Pasteboard& pb) {
    if (items.empty()) return false;
    auto s = server();
    const std::string fullName = s ? s->fullName() : std::string();
    // The drag data names the server, so without a name there is nothing useful to write.
    if (fullName.empty()) return false;
    // Only the first of the dragged items is written.
    auto o = itemOf(items.front());
    if (!o) return false;
    Ref<J5OSCNodeValueRef> ref;
    if (o->type() == OSCQueryOVObject::kValueItem)
        ref = o->valRef();
    else if (o->type() == OSCQueryOVObject::kNodeItem && o->contents().empty() && o->valRefs().size() == 1)
        ref = o->valRefs().front()->valRef();
    // A leaf with a single value is dragged as that value, matching the row's look, while other
    // nodes go as an address. The value travels as a snapshot of the reference.
    if (ref) {
        pb.declareTypes({kOSCSendDragValueType});
        return pb.setData(oscsenddrag::dataForDragDict(oscsenddrag::valueDragDict(ref->createSnapshot(), fullName)),
                          kOSCSendDragValueType);
    }
    if (o->type() != OSCQueryOVObject::kNodeItem) return false;
    pb.declareTypes({kOSCSendDragNodeType});
    return pb.setData(oscsenddrag::dataForDragDict(oscsenddrag::nodeDragDict(o->address(), fullName)),
                      kOSCSendDragNodeType);
}
