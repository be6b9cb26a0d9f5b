/*
 * Implements the base chain element: its interface loading, teardown, snapshot state and moves
 * within its chain. The element refers to its chain weakly and looks it up for each operation, so
 * a chain that is gone turns moves and removals into no-ops. Fields shared between threads are
 * copied under fieldLock_, and views are called after it is released. Once deleted_ is set, moves,
 * removals and description access do nothing, while snapshot and name calls still work.
 */
#include "app/foundation/chains/ObjectChainObject.h"

#include "app/foundation/chains/KXNSNibCache.h"
#include "app/foundation/chains/ObjectChain.h"
#include "app/foundation/chains/ObjectChainManager.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/View.h"

JEXO_REGISTER_CLASS(ObjectChainObject, "Object", [] { return ObjectChainObject::make(); })

Ref<ObjectChainObject> ObjectChainObject::make() { return makeElement<ObjectChainObject>(); }

ObjectChainObject::~ObjectChainObject() {
    // Interface objects are released on the main thread.
    if (dispatch::isMainThread() || (nibTopLevelObjects_.empty() && !objectView_)) return;
    // Moving the references into the block leaves the dying element with none, so the views are
    // let go on the main queue instead of here.
    dispatch::async(dispatch::main(), [objects = std::move(nibTopLevelObjects_), view = std::move(objectView_)] {});
}

void ObjectChainObject::loadInterfaceFile() {
    // Needs a fully built element: className() must give the final class and selfRef an existing
    // owner, so makeElement calls this after construction, not from a constructor.
    nibTopLevelObjects_ = KXNSNibCache::instantiateNibNamed(className(), selfRef<Object>());
}

void ObjectChainObject::prepareToBeDeleted() {
    deleted_.store(true, std::memory_order_release);
    // The block captures the view rather than the element, which may be gone before the main queue
    // runs it.
    if (auto view = objectView()) dispatch::asyncMainOrNow([view] { view->prepareToBeDeleted(); });
    Object::prepareToBeDeleted();
}

Value ObjectChainObject::createSnapshot() {
    Value snap = Value::dictionary({{"className", className()}});
    auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView());
    // Written only when collapsed; loadSnapshot reads a missing key as false, so an expanded
    // element needs no entry.
    if (view && view->collapsedFlag()) snap.set("colps", true);
    return snap;
}

void ObjectChainObject::loadSnapshot(const Value& snap) {
    auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView());
    if (!snap.isDictionary() || !view) return;
    const bool collapsed = snap["colps"].toBool(false);
    dispatch::asyncMainOrNow([view, collapsed] {
        view->setCollapsedFlag(collapsed);
        view->setAutoCollapsed(false);
    });
}

bool ObjectChainObject::quietlyRemoveFromChain() {
    if (deleted()) return false;
    auto owner = chain();
    return owner && owner->quietlyRemoveObject(selfRef<ObjectChainObject>());
}

void ObjectChainObject::removeFromChain() {
    if (deleted()) return;
    if (auto owner = chain()) owner->removeObject(selfRef<ObjectChainObject>());
}

bool ObjectChainObject::quietlyMove(bool toBeginning) {
    if (deleted()) return false;
    auto owner = chain();
    if (!owner) return false;
    const auto& items = owner->itemArray();
    // The search and the move share one write lock, so no reader sees the chain without this
    // element and the index cannot go stale. In [A, B, C], moving A to the end finds index 0 and
    // last 2, takes A to leave [B, C], then appends it: [B, C, A]. Moving C to the end, or a lone
    // element either way, returns false.
    return items->writeLocked([&] {
        long index = items->indexOfIdenticalPtr(this);
        long last = long(items->array().size()) - 1;
        if (index == kNotFound || index == (toBeginning ? 0 : last)) return false;
        Ref<ObjectChainObject> me = items->takeObjectAtIndex(index);
        if (toBeginning)
            items->insertObject(me, 0);
        else
            items->addObject(me);
        return true;
    });
}

bool ObjectChainObject::quietlyMoveToBeginningOfChain() { return quietlyMove(true); }

bool ObjectChainObject::quietlyMoveToEndOfChain() { return quietlyMove(false); }

void ObjectChainObject::moveToBeginningOfChain() {
    // Layout runs only if the order changed, and after the array's write lock is released.
    if (quietlyMoveToBeginningOfChain())
        if (auto owner = chain()) owner->recalculateObjectLocations();
}

void ObjectChainObject::moveToEndOfChain() {
    if (quietlyMoveToEndOfChain())
        if (auto owner = chain()) owner->recalculateObjectLocations();
}

bool ObjectChainObject::matchesSnap(const Value& snap) const {
    const Value& name = snap["className"];
    return name.isString() && name.asString() == className();
}

// The qualified call skips virtual dispatch, so a subclass with a stricter matchesSnap still falls
// back to comparing class names here.
bool ObjectChainObject::verySimilarToSnap(const Value& snap) const { return ObjectChainObject::matchesSnap(snap); }

std::string ObjectChainObject::uiItemDescription() const {
    if (deleted()) return {};
    std::lock_guard guard(uiItemDescriptionLock_);
    return uiItemDescription_;
}

void ObjectChainObject::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    std::lock_guard guard(uiItemDescriptionLock_);
    uiItemDescription_ = description;
}

void ObjectChainObject::setChain(const Ref<ObjectChain>& chain) {
    Ref<ui::View> view;
    {
        std::lock_guard guard(fieldLock_);
        chain_ = chain;
        view = objectView_;
    }
    if (!chain || !view) return;
    // Registration needs the view to be connected already, which makeElement ensures by loading
    // the interface before returning the element.
    if (auto manager = chain->chainManager()) view->registerForDraggedTypes({manager->chainType()});
}

Ref<ObjectChain> ObjectChainObject::chain() const {
    std::lock_guard guard(fieldLock_);
    return chain_.lock();
}

void ObjectChainObject::setName(const std::string& name) {
    Ref<ui::View> view;
    {
        std::lock_guard guard(fieldLock_);
        name_ = name;
        view = objectView_;
    }
    // Called outside fieldLock_, which is not recursive: a redraw that asks for name() would
    // otherwise block on it.
    if (view) view->setNeedsDisplay(true);
}

std::string ObjectChainObject::name() const {
    std::lock_guard guard(fieldLock_);
    return name_;
}

Ref<ui::View> ObjectChainObject::objectView() const {
    std::lock_guard guard(fieldLock_);
    return objectView_;
}

void ObjectChainObject::setObjectView(const Ref<ui::View>& view) {
    std::lock_guard guard(fieldLock_);
    objectView_ = view;
}
