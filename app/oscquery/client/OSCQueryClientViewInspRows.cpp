/*
 * Draws the inspector's rows for an OSC client's remote nodes and values, and turns clicks on
 * their add and remove buttons into controls made on, or taken off, the client's view. A refresh
 * looks at the node or value, decides which buttons the row shows, and stores what a later click
 * needs under the row's lock. A click then copies that state out, works on the view without
 * holding the lock, and asks the shared inspector to refresh. Drawing and hit testing use the same
 * button rectangles, so a hidden button is neither drawn nor clickable.
 */
#include "app/oscquery/client/OSCQueryClientViewInspRows.h"

#include "app/control/mirror/J5OSCAddressSpace.h"
#include "app/control/mirror/J5OSCNode.h"
#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/oscquery/OSCQueryItemTypes.h"
#include "app/oscquery/client/OSCQueryClient.h"
#include "app/oscquery/client/OSCQueryClientViewInspector.h"
#include "platform/foundation/Log.h"

namespace {
// A null node, or one that is no J5OSCNode, gives nullptr, so callers can pass a lookup's result
// straight in and test only the value.
Ref<J5OSCNodeValue> valueOf(const Ref<OSCNode>& node) {
    if (auto n = std::dynamic_pointer_cast<J5OSCNode>(node)) return n->nodeValue();
    return nullptr;
}

// Walks from client to server to address space and gives nullptr as soon as one of them is
// missing, so rows stay usable while the client has no server.
Ref<OSCNode> mirrorNode(const Ref<OSCQueryClient>& client, const std::string& address) {
    Ref<J5OSCQueryServerProxy> server = client ? client->server() : nullptr;
    Ref<J5OSCAddressSpace> space = server ? server->addressSpace() : nullptr;
    if (!space || address.empty()) return nullptr;
    return space->findNodeForAddress(address, false);
}

// The value references of the node and of every node below it, depth first in content order.
std::vector<Ref<J5OSCNodeValueRef>> subtreeRefs(const Ref<OSCNode>& top) {
    std::vector<Ref<J5OSCNodeValueRef>> refs;
    // An explicit stack instead of recursion, so a deep tree costs heap and not call stack. A null
    // top is skipped in the loop and gives an empty list.
    std::vector<Ref<OSCNode>> stack{top};
    while (!stack.empty()) {
        Ref<OSCNode> node = stack.back();
        stack.pop_back();
        if (!node) continue;
        if (Ref<J5OSCNodeValue> value = valueOf(node))
            for (const Ref<J5OSCNodeValueRef>& ref : value->valueRefs())
                if (ref) refs.push_back(ref);
        std::vector<Ref<OSCNode>> children = node->nodeContents();
        // Pushed in reverse because the stack is read from its end: children A, B are stored as B,
        // A, so A and the nodes below it are done before B.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return refs;
}

// A node value that exists but has no values counts as holding none.
bool holdsValues(const Ref<OSCNode>& node) {
    Ref<J5OSCNodeValue> value = valueOf(node);
    return value && value->numberOfValues() > 0;
}
}  // namespace

// ---- buttons

bool OSCQueryClientViewInspRowCell::addButtonHidden() const {
    std::lock_guard lk(valLock_);
    return addHidden_;
}

bool OSCQueryClientViewInspRowCell::removeButtonHidden() const {
    std::lock_guard lk(valLock_);
    return removeHidden_;
}

// The arguments say what is hidden, not what is shown: a row whose control exists passes (false
// for remove, true for add), so only its remove button appears. Both flags change under one lock.
void OSCQueryClientViewInspRowCell::setButtonsHidden(bool addHidden, bool removeHidden) {
    std::lock_guard lk(valLock_);
    addHidden_ = addHidden;
    removeHidden_ = removeHidden;
}

// Right-aligned 2 in from the frame's edge and centred vertically. An empty rectangle means
// hidden, which both trackMouse and drawWithFrame test for.
gfx::Rect OSCQueryClientViewInspRowCell::removeButtonRect(const gfx::Rect& frame) const {
    if (removeButtonHidden()) return gfx::Rect();
    return gfx::Rect(frame.maxX() - 2 - kButtonSide, frame.y() + (frame.height() - kButtonSide) / 2, kButtonSide,
                     kButtonSide);
}

// Sits 3 to the left of the remove button. With a side of 16 and a frame from x 0 to 200, remove
// starts at 182 and add at 163, ending at 179. The place stays the same when remove is hidden.
gfx::Rect OSCQueryClientViewInspRowCell::addButtonRect(const gfx::Rect& frame) const {
    if (addButtonHidden()) return gfx::Rect();
    return gfx::Rect(frame.maxX() - 5 - 2 * kButtonSide, frame.y() + (frame.height() - kButtonSide) / 2, kButtonSide,
                     kButtonSide);
}

bool OSCQueryClientViewInspRowCell::trackMouse(const ui::Event& e, const gfx::Rect& frame, ui::View* view, bool) {
    // The rectangles are in the view's coordinates, so the window point is converted first;
    // without a view it is used as it is.
    const gfx::Point p = view ? view->convertPointFromView(e.locationInWindow, nullptr) : e.locationInWindow;
    if (!isEnabled()) return false;
    if (const gfx::Rect add = addButtonRect(frame); !add.isEmpty() && add.containsPoint(p)) {
        // The button acts at once on this event; there is no wait for the mouse to come up inside
        // it.
        addButtonUsed();
        return true;
    }
    if (const gfx::Rect remove = removeButtonRect(frame); !remove.isEmpty() && remove.containsPoint(p)) {
        removeButtonUsed();
        return true;
    }
    return false;
}

void OSCQueryClientViewInspRowCell::drawWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) {
    setControlView(view);
    // The outline's themed font and text colour.
    auto* outline = dynamic_cast<KXNSOutlineView*>(view);
    const ui::Font font = outline ? outline->tableFont() : effectiveFont();
    const ui::Color color = outline ? outline->defaultTextColor().value_or(effectiveTextColor()) : effectiveTextColor();
    const gfx::Rect add = addButtonRect(frame);
    // Room for both buttons is kept even when they are hidden, so texts are cut at the same x in
    // rows of equal frame. The max below keeps the width from going negative in a narrow column.
    const double textEnd = frame.maxX() - 8 - 2 * kButtonSide;
    KXCell::drawText(shownText(), font, color,
                     gfx::Rect(frame.x() + 3, frame.y(), std::max(0.0, textEnd - frame.x() - 3), frame.height()), ctx);
    const auto button = [&](const gfx::Rect& r, const char* title) {
        if (r.isEmpty()) return;
        ctx.setStrokeColor(color);
        ctx.setLineWidth(1);
        // A line of width 1 is centred on its path, so the inset of half a unit keeps the border
        // inside the rectangle.
        ctx.strokeRect(r.insetBy(0.5, 0.5));
        KXCell::drawText(title, font, color, r, ctx, gfx::TextAlignment::Center);
    };
    button(add, kAddTitle);
    button(removeButtonRect(frame), kRemoveTitle);
}

// A click does not change the row's own button flags; they are worked out again when the row is
// next refreshed, which this asks for.
void OSCQueryClientViewInspRowCell::panelChanged() { OSCQueryClientViewInspector::shared()->setNeedsRefresh(); }

// ---- node rows

Ref<OSCQueryClientViewInspOVNodeView> OSCQueryClientViewInspOVNodeView::make() {
    return makeObject<OSCQueryClientViewInspOVNodeView>();
}

void OSCQueryClientViewInspOVNodeView::refreshWithNode(const Ref<OSCNode>& node, const Ref<OSCQueryClient>& client) {
    if (!node) return;
    // The buttons depend on the node and its direct children only, while a click on them works on
    // the whole subtree. A node whose values all lie two or more levels down therefore shows no
    // buttons.
    bool values = holdsValues(node);
    for (const Ref<OSCNode>& child : node->nodeContents()) values = values || holdsValues(child);
    {
        std::lock_guard lk(valLock_);
        node_ = node;
        client_ = client;
        name_ = node->nodeName();
        typeTagString_ = node->typeTagString();
    }
    // Called after the block above has let go of the lock, since setButtonsHidden takes it itself.
    // Both buttons show or hide together: a subtree can have some values with controls and others
    // without.
    setButtonsHidden(!values, !values);
}

std::string OSCQueryClientViewInspOVNodeView::name() const {
    std::lock_guard lk(valLock_);
    return name_;
}

std::string OSCQueryClientViewInspOVNodeView::typeTagString() const {
    std::lock_guard lk(valLock_);
    return typeTagString_;
}

std::string OSCQueryClientViewInspOVNodeView::shownText() const {
    std::lock_guard lk(valLock_);
    return typeTagString_.empty() ? name_ : name_ + "  " + typeTagString_;
}

// Turns the weak references into strong ones under the lock, so node and client stay alive through
// a click's work. Either may come back null when its object is gone, and callers must test for
// that.
std::pair<Ref<OSCNode>, Ref<OSCQueryClient>> OSCQueryClientViewInspOVNodeView::held() const {
    std::lock_guard lk(valLock_);
    return {node_.lock(), client_.lock()};
}

void OSCQueryClientViewInspOVNodeView::addButtonUsed() {
    const auto [node, client] = held();
    Ref<OSCQueryClientView> view = client ? client->clientView() : nullptr;
    if (!node || !view) return;
    for (const Ref<J5OSCNodeValueRef>& ref : subtreeRefs(node)) {
        // A full panel refuses the rest; values that start no control, or have one, are passed.
        if (view->keys().size() >= OSCQueryClientView::kMaxControls) break;
        // The value comes from the server's mirror by address, not from the row's node, so a node
        // the server no longer has adds nothing.
        Ref<J5OSCNodeValue> value = valueOf(mirrorNode(client, ref->address()));
        if (!value || oscqitems::itemTypeForValueRef(*ref, *value) == valrefitems::kItemNone) continue;
        // Tested here although createElementForNodeValueRef refuses a used key itself: that
        // refusal is logged, and adding a half-filled subtree would log once per existing control.
        if (!view->isKeyUnique(ref->generateKeyString())) continue;
        view->createElementForNodeValueRef(*ref);
    }
    panelChanged();
}

void OSCQueryClientViewInspOVNodeView::removeButtonUsed() {
    const auto [node, client] = held();
    Ref<OSCQueryClientView> view = client ? client->clientView() : nullptr;
    if (!node || !view) return;
    // Goes by key alone and never asks the server, so controls can be removed while the server is
    // away.
    for (const Ref<J5OSCNodeValueRef>& ref : subtreeRefs(node))
        if (const std::string key = ref->generateKeyString(); !view->isKeyUnique(key)) view->removeElementForKey(key);
    panelChanged();
}

// ---- value rows

Ref<OSCQueryClientViewInspValRefView> OSCQueryClientViewInspValRefView::make() {
    return makeObject<OSCQueryClientViewInspValRefView>();
}

Ref<J5OSCNodeValue> OSCQueryClientViewInspValRefView::checkedValue(const Ref<J5OSCNodeValueRef>& ref,
                                                                   const Ref<OSCQueryClient>& client,
                                                                   Ref<OSCNode>* nodeOut) {
    if (!ref || !client) return nullptr;
    Ref<OSCNode> node = mirrorNode(client, ref->address());
    Ref<J5OSCNodeValue> value = valueOf(node);
    // The reference may be older than the node's present values. With 3 values, indexes 0 to 2
    // pass and 3 gives nullptr. The node is handed out only on success.
    if (!value || ref->index() < 0 || ref->index() >= value->numberOfValues()) return nullptr;
    if (nodeOut) *nodeOut = node;
    return value;
}

void OSCQueryClientViewInspValRefView::store(const Ref<J5OSCNodeValueRef>& ref, const Ref<OSCQueryClient>& client,
                                             const std::string& kind) {
    std::lock_guard lk(valLock_);
    valRef_ = ref;
    client_ = client;
    uiItemKind_ = kind;
}

void OSCQueryClientViewInspValRefView::refreshWithValueRef(const Ref<J5OSCNodeValueRef>& ref,
                                                           const Ref<OSCQueryClient>& client) {
    Ref<J5OSCNodeValue> value = checkedValue(ref, client);
    // A failed check leaves the row as it was, with its earlier reference, text and buttons.
    if (!value) return;
    const int32_t own = oscqitems::itemTypeForValueRef(*ref, *value);
    int32_t shown = own;
    if (own == valrefitems::kItemNone) {
        // Inside a run: the kind of the multi-value control that starts it, if any.
        const std::vector<Ref<J5OSCNodeValueRef>> refs = value->valueRefs();
        // Walks back from this value to the nearest one that starts a control. If index 0 starts a
        // 2-D position and this row is index 1, index 1 gives no kind, index 0 does, and the row
        // shows the position's kind. The min guards against a list of references shorter than the
        // index.
        for (long i = std::min<long>(ref->index(), long(refs.size()) - 1); i >= 0; --i) {
            const Ref<J5OSCNodeValueRef>& r = refs[size_t(i)];
            if (!r || r->valueCount() <= 0) continue;
            const int32_t t = oscqitems::itemTypeForValueRef(*r, *value);
            if (t == valrefitems::kItemNone) continue;
            // A single-value kind found on the way back ends the search with no kind, as such a
            // control does not extend to later values.
            const bool multi = t == valrefitems::kItem2DPosition || t == valrefitems::kItemMultiSlider ||
                               t == valrefitems::kItemMultiMomentary || t == valrefitems::kItemMultiToggle;
            shown = multi ? t : valrefitems::kItemNone;
            break;
        }
    }
    Ref<OSCQueryClientView> view = client->clientView();
    const bool has = view && !view->isKeyUnique(ref->generateKeyString());
    // Tests the row's own kind, so a value inside a run names the control it belongs to but gets
    // no buttons; that control is added and removed at the row that starts it.
    if (own != valrefitems::kItemNone && shown != valrefitems::kItemNone)
        setButtonsHidden(has, !has);
    else
        setButtonsHidden(true, true);
    store(ref, client, valrefitems::stringForItemType(shown));
}

std::string OSCQueryClientViewInspValRefView::uiItemKind() const {
    std::lock_guard lk(valLock_);
    return uiItemKind_;
}

Ref<J5OSCNodeValueRef> OSCQueryClientViewInspValRefView::valRef() const {
    std::lock_guard lk(valLock_);
    return valRef_;
}

std::pair<Ref<J5OSCNodeValueRef>, Ref<OSCQueryClient>> OSCQueryClientViewInspValRefView::held() const {
    std::lock_guard lk(valLock_);
    return {valRef_, client_.lock()};
}

void OSCQueryClientViewInspValRefView::addButtonUsed() {
    const auto [ref, client] = held();
    Ref<OSCQueryClientView> view = client ? client->clientView() : nullptr;
    if (!ref || !view) return;
    view->createElementForNodeValueRef(*ref);
    panelChanged();
}

void OSCQueryClientViewInspValRefView::removeButtonUsed() {
    const auto [ref, client] = held();
    Ref<OSCQueryClientView> view = client ? client->clientView() : nullptr;
    // Removing needs both the client and its view to be inspected, otherwise it logs and changes
    // nothing; adding has no such condition.
    if (!ref || !view || !client->inspected() || !view->inspected()) {
        KXLog("\t\terr: bailing, something isnt expected, %s", __func__);
        return;
    }
    view->removeElementForKey(ref->generateKeyString());
    panelChanged();
}

// ---- one-line rows

Ref<OSCQueryClientViewInspOVSimpleView> OSCQueryClientViewInspOVSimpleView::make() {
    return makeObject<OSCQueryClientViewInspOVSimpleView>();
}

void OSCQueryClientViewInspOVSimpleView::refreshWithValueRef(const Ref<J5OSCNodeValueRef>& ref,
                                                             const Ref<OSCQueryClient>& client) {
    Ref<OSCNode> node;
    Ref<J5OSCNodeValue> value = checkedValue(ref, client, &node);
    if (!value || !node) return;
    const int32_t type = oscqitems::itemTypeForValueRef(*ref, *value);
    Ref<OSCQueryClientView> view = client->clientView();
    const bool has = view && !view->isKeyUnique(ref->generateKeyString());
    // A value that starts no control gets no buttons: there is nothing to add.
    if (type == valrefitems::kItemNone)
        setButtonsHidden(true, true);
    else
        setButtonsHidden(has, !has);
    // The whole line goes into the slot that holds the kind in value rows. The kind is the value's
    // own, so one inside a run is not given the kind of the control that starts it.
    store(ref, client, node->nodeName() + " (" + valrefitems::stringForItemType(type) + ")");
}
