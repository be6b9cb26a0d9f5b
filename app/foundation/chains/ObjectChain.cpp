/*
 * Keeps an ordered list of elements and mirrors it as a column of their views, first element on
 * top. Adding, removing and moving change the array, the element's link to its chain and the view
 * tree, then lay out the column through resizeChainView; the quiet variants leave that last step
 * to the caller. loadSnapshot rebuilds the list and reuses elements that match. The array has its
 * own lock, fieldLock_ guards the name, chain view and delegate, and uiItemDescriptionLock_ the
 * description. Once prepareToBeDeleted has set the deleted flag, adding, removing and finding
 * return at once.
 */
#include "app/foundation/chains/ObjectChain.h"

#include <algorithm>
#include <cmath>

#include "app/foundation/chains/ObjectChainManager.h"
#include "app/foundation/chains/ObjectChainObject.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "platform/basics/ObjectHolder.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Control.h"
#include "platform/ui/View.h"

namespace {
using Element = Ref<ObjectChainObject>;

void removeViewFromSuperview(const Element& element) {
    if (auto view = element->objectView()) view->removeFromSuperview();
}

// A pane laid out with a control reaching into the top strip its title bar takes grows upward
// (the controls keep their places) until the bar lies above every control.
void keepControlsClearOfTitleBar(ui::View& view) {
    auto* pane = dynamic_cast<ObjectChainObjectView*>(&view);
    if (!pane || pane->collapsedFlag()) return;
    // With a pane 100 high and a bar of 20, barFoot is 80. A control whose top is at 90.5 reaches
    // 10.5 too far, so the pane grows by 11 to 111 and the bar's foot moves to 91. Visible
    // controls that are direct subviews count; other views do not.
    const double barFoot = pane->bounds().maxY() - pane->barHeight();
    double reach = barFoot;
    for (const Ref<ui::View>& sub : pane->subviews())
        if (dynamic_cast<ui::Control*>(sub.get()) && !sub->isHidden()) reach = std::max(reach, sub->frame().maxY());
    if (reach <= barFoot) return;
    // Autoresizing is off while the pane grows, or the subviews could move or stretch with it and
    // reach into the bar again. The former setting is put back afterwards.
    const bool resizes = pane->autoresizesSubviews();
    pane->setAutoresizesSubviews(false);
    pane->setFrameSize({pane->frame().width(), pane->frame().height() + std::ceil(reach - barFoot)});
    pane->setAutoresizesSubviews(resizes);
}

// The element's view joins the chain view and takes its formats from its new surroundings.
void addViewToChainView(const Element& element, const Ref<ui::View>& chainView) {
    auto view = element->objectView();
    if (!view || !chainView) return;
    // Done before the view joins, so the column's later layout already works with the grown
    // height.
    keepControlsClearOfTitleBar(*view);
    chainView->addSubview(view);
    views::formatSupplierMayHaveChanged(view.get());
}

std::string resourcePathOf(const Value& entry) {
    const Value& path = entry["resourcePath"];
    return path.isNull() ? "(null)" : path.toString();
}
}  // namespace

ObjectChain::ObjectChain(const Ref<ObjectChainManager>& manager)
    : itemArray_(MutLockArray<ObjectChainObject>::initWithCapacity(0)), chainManager_(manager) {}

Ref<ObjectChain> ObjectChain::initWithManager(const Ref<ObjectChainManager>& manager) {
    if (!manager) return nullptr;
    return makeObject<ObjectChain>(manager);
}

ObjectChain::~ObjectChain() {
    // The view is released on the main thread, where views live.
    if (chainView_ && !dispatch::isMainThread()) dispatch::async(dispatch::main(), [view = std::move(chainView_)] {});
}

void ObjectChain::prepareToBeDeleted() {
    // 1. The chain view leaves its superview on the main thread; a view gone by then is skipped.
    if (Ref<ui::View> view = chainView()) {
        auto holder = ObjectHolder::initWithHoldRObject(view);
        view.reset();
        dispatch::asyncMainOrNow([holder] {
            if (auto v = holder->objectAs<ui::View>()) v->removeFromSuperview();
        });
    }
    // 2. Out of the manager's list (this also finds the entry while the chain is being freed).
    if (chainManager_) {
        const auto& chains = chainManager_->chainArray();
        // Both steps run under one write lock, so other users of the list do not see the state
        // between them.
        chains->writeLocked([&] {
            chains->removeIdenticalPtr(this);
            chains->purgeEmptyHolders();
        });
    }
    // 3, 4.
    deleted_.store(true, std::memory_order_release);
    itemArray_->lockRemoveAllObjects();
    Object::prepareToBeDeleted();
}

// An empty name, an empty list and elements that answer a null snapshot are left out. loadSnapshot
// reads a missing itemArray as an empty chain, so leaving it out loses nothing.
Value ObjectChain::createSnapshot() {
    Value snap = Value::dictionary();
    std::string name = chainName();
    if (!name.empty()) snap.set("chainName", name);
    Value items = Value::array();
    itemArray_->lockForEach([&](const Element& element) {
        Value entry = element->createSnapshot();
        if (!entry.isNull()) items.push_back(std::move(entry));
    });
    if (!items.empty()) snap.set("itemArray", std::move(items));
    return snap;
}

void ObjectChain::loadSnapshot(const Value& snap) {
    const Value& entriesValue = snap["itemArray"];
    if (!entriesValue.isArray() || entriesValue.empty()) {
        prepAndRemoveAllObjects();
        return;
    }
    // A local copy that must stay unchanged to the end, because unmatched keeps pointers into it.
    const Value::Array entries = entriesValue.asArray();
    auto existing = itemArray_->lockCreateArrayCopy();
    std::vector<Element> pool, leftovers;
    std::vector<const Value*> unmatched;

    // Reuse: entries claim existing elements in snapshot order, earlier elements first.
    for (const Value& entry : entries) {
        auto it =
            std::find_if(existing.begin(), existing.end(), [&](const Element& e) { return e->matchesSnap(entry); });
        if (it == existing.end()) {
            unmatched.push_back(&entry);
            continue;
        }
        Element element = *it;
        // A claimed element leaves the candidates, so it serves one entry. With elements A1, B1
        // and entries A, B, A, the first two entries reuse A1 and B1 and the last one goes to
        // unmatched.
        existing.erase(it);
        pool.push_back(element);
        element->loadSnapshot(entry);
    }
    leftovers = std::move(existing);

    // Create the rest through the manager.
    for (const Value* entry : unmatched) {
        // Without a manager nothing can be created, and the entry is logged and skipped like one
        // the manager refuses.
        Element created = chainManager_ ? chainManager_->allocObjectFromSnap(*entry) : nullptr;
        if (created)
            pool.push_back(std::move(created));
        else
            KXLog("\t\terr: %s : couldn't create from snap dict, resourcePath: %s", "-[ObjectChain loadSnapshot:]",
                  resourcePathOf(*entry).c_str());
    }

    // The reused elements are still in the array and are added again below, so without this they
    // would be listed twice. pool and leftovers keep the elements alive meanwhile.
    itemArray_->lockRemoveAllObjects();

    for (const Element& element : leftovers) {
        element->setChain(nullptr);
        removeViewFromSuperview(element);
        element->prepareToBeDeleted();
    }

    // Place in snapshot order: an exact match first, else a very similar one.
    for (const Value& entry : entries) {
        // pool holds reused elements first and created ones after them, which need not be snapshot
        // order, so each entry looks up its element again. The looser test catches an element that
        // does not match its entry exactly even after loading or creation.
        auto it = std::find_if(pool.begin(), pool.end(), [&](const Element& e) { return e->matchesSnap(entry); });
        if (it == pool.end())
            it = std::find_if(pool.begin(), pool.end(), [&](const Element& e) { return e->verySimilarToSnap(entry); });
        if (it == pool.end()) {
            KXLog("\t\terr: couldn't find object matching dict %s", resourcePathOf(entry).c_str());
            continue;
        }
        Element element = *it;
        pool.erase(it);
        // Goes through the normal path, which sets the chain and description, brings in the view
        // and lays out the column.
        addObject(element);
    }

    pool.clear();
    for (auto& element : leftovers) element.reset();
}

std::string ObjectChain::chainName() const {
    std::lock_guard guard(fieldLock_);
    return chainName_;
}

void ObjectChain::setChainName(const std::string& name) {
    std::lock_guard guard(fieldLock_);
    chainName_ = name;
}

Ref<ui::View> ObjectChain::chainView() const {
    std::lock_guard guard(fieldLock_);
    return chainView_;
}

void ObjectChain::setChainView(const Ref<ui::View>& view) {
    {
        std::lock_guard guard(fieldLock_);
        chainView_ = view;
    }
    // Clearing the view just drops the reference; the elements' views stay where they are.
    if (!view) return;
    itemArray_->lockForEach([&](const Element& element) { addViewToChainView(element, view); });
    resizeChainView();
}

Ref<ObjectChainDelegateProtocol> ObjectChain::delegate() const {
    std::lock_guard guard(fieldLock_);
    return delegate_.lock();
}

void ObjectChain::setDelegate(const Ref<ObjectChainDelegateProtocol>& delegate) {
    std::lock_guard guard(fieldLock_);
    delegate_ = delegate;
}

int32_t ObjectChain::count() const { return itemArray_ ? int32_t(itemArray_->lockCount()) : 0; }

// ---- adding and removing

bool ObjectChain::addElement(const Element& element, long index) {
    if (!element || deleted()) return false;
    if (index > long(itemArray_->lockCount())) return false;
    // Chain and description are set before the element enters the array, so another thread that
    // finds it there sees it already connected.
    element->setChain(selfRef<ObjectChain>());
    element->setUIItemDescription(uiItemDescription());
    // The comma expression makes appending count as success, while inserting reports its own
    // result.
    bool added = index < 0 ? (itemArray_->lockAddObject(element), true) : itemArray_->lockInsertObject(element, index);
    if (!added) return false;
    addViewToChainView(element, chainView());
    return true;
}

void ObjectChain::addObject(const Element& element) {
    if (addElement(element, -1)) resizeChainView();
}

// Leaves the column's size and positions as they were; after a batch of quiet changes one
// resizeChainView brings them up to date.
bool ObjectChain::quietlyAddObject(const Element& element) { return addElement(element, -1); }

void ObjectChain::insertObject(const Element& element, uint32_t index) {
    if (addElement(element, long(index))) resizeChainView();
}

bool ObjectChain::detachElement(const Element& element) {
    // Membership is tested first, by identity, so that an element of another chain does not lose
    // its chain and view here.
    if (!element || deleted() || !itemArray_->lockContainsIdenticalPtr(element)) return false;
    element->setChain(nullptr);
    removeViewFromSuperview(element);
    itemArray_->lockRemoveIdenticalPtr(element);
    return true;
}

void ObjectChain::removeObject(const Element& element) {
    if (detachElement(element)) resizeChainView();
}

bool ObjectChain::quietlyRemoveObject(const Element& element) { return detachElement(element); }

void ObjectChain::removeObjectAtIndex(uint32_t index) {
    if (deleted()) return;
    // The local reference keeps the element alive through its removal, even when the array was its
    // last holder.
    if (Element element = itemArray_->lockObjectAtIndex(long(index))) removeObject(element);
}

void ObjectChain::removeElements(bool prepare) {
    if (deleted()) return;
    std::vector<Element> former;
    // Copying and emptying under one lock means an element added by another thread is either in
    // former or still in the array, not lost between the two. The calls into elements and views
    // come after the lock is released.
    itemArray_->writeLocked([&] {
        former = itemArray_->createArrayCopy();
        itemArray_->removeAllObjects();
    });
    for (const Element& element : former) {
        element->setChain(nullptr);
        removeViewFromSuperview(element);
        if (prepare) element->prepareToBeDeleted();
    }
    resizeChainView();
    for (auto& element : former) element.reset();  // released first to last
}

void ObjectChain::removeAllObjects() { removeElements(false); }

void ObjectChain::prepAndRemoveAllObjects() { removeElements(true); }

// ---- moving

void ObjectChain::moveObjectToBeforeObject(const Element& moved, const Element& target) {
    moveObject(moved, target, Placement::Before);
}

void ObjectChain::moveObjectToAfterObject(const Element& moved, const Element& target) {
    moveObject(moved, target, Placement::After);
}

void ObjectChain::moveObject(const Element& moved, const Element& target, Placement placement) {
    if (deleted() || !moved || !target || identical(moved, target)) return;
    Ref<ObjectChain> destination = target->chain();
    // The destination is the target's chain and need not be this one, so a move can cross chains
    // whichever chain it is called on.
    if (!destination || destination->deleted()) return;
    Ref<ObjectChain> source = moved->chain();

    // The source lock is released before the destination's is taken.
    if (source) source->itemArray_->lockRemoveIdenticalPtr(moved);
    const auto& items = destination->itemArray_;
    items->writeLocked([&] {
        // The index is looked up after the removal, so moves within one chain come out right. In
        // A, B, C, moving A after C leaves B, C; C has index 1, the position is 2, and A is
        // appended. A target that has left the array by now also leads to appending.
        long index = items->indexOfIdenticalPtr(target);
        long position =
            index == kNotFound ? long(items->array().size()) : index + (placement == Placement::After ? 1 : 0);
        if (position >= long(items->array().size()))
            items->addObject(moved);
        else
            items->insertObject(moved, position);
    });

    // Within one chain the view, chain link and description are already right, so a new layout is
    // enough.
    if (source && identical(source, destination)) {
        destination->resizeChainView();
        return;
    }
    // Across chains the view changes its superview first, and then both columns are laid out, as
    // one has shrunk and the other grown.
    removeViewFromSuperview(moved);
    addViewToChainView(moved, destination->chainView());
    moved->setChain(destination);
    if (source) source->resizeChainView();
    destination->resizeChainView();
    moved->setUIItemDescription(destination->uiItemDescription());
}

// ---- finding and asking

Ref<ObjectChainObject> ObjectChain::findNamed(const std::string& name, bool fromEnd) const {
    if (deleted()) return nullptr;
    Element found;
    // Answering true goes on to the next element and false stops, so the first match from the
    // chosen end is the result.
    auto test = [&](const Element& element) {
        if (element->name() != name) return true;
        found = element;
        return false;
    };
    itemArray_->readLocked([&] {
        if (fromEnd)
            itemArray_->reverseForEach(test);
        else
            itemArray_->forEach(test);
    });
    return found;
}

Ref<ObjectChainObject> ObjectChain::findObjectNamed(const std::string& name) const { return findNamed(name, false); }

Ref<ObjectChainObject> ObjectChain::fromEndFindObjectNamed(const std::string& name) const {
    return findNamed(name, true);
}

Ref<ObjectChainObject> ObjectChain::firstObjectInChain() const {
    return deleted() ? nullptr : itemArray_->lockFirstObject();
}

Ref<ObjectChainObject> ObjectChain::lastObjectInChain() const {
    return deleted() ? nullptr : itemArray_->lockLastObject();
}

Ref<ObjectChainObject> ObjectChain::findObjectAfterThis(const Element& element) const {
    if (deleted() || !element) return nullptr;
    // Index and neighbour are read under one lock, so a change by another thread cannot shift the
    // elements between the two.
    return itemArray_->readLocked([&]() -> Element {
        long index = itemArray_->indexOfIdenticalPtr(element);
        return index == kNotFound ? nullptr : itemArray_->objectAtIndex(index + 1);
    });
}

bool ObjectChain::hasAtLeastOneEnabledObject() const {
    if (deleted()) return false;
    bool enabled = false;
    itemArray_->lockForEach([&](const Element& element) {
        enabled = !element->bypass();
        // Stops at the first element that is not bypassed. An empty chain answers false.
        return !enabled;
    });
    return enabled;
}

void ObjectChain::passPtrThruChain(void* ptr) {
    if (!ptr || itemArray_->count() == 0) return;
    // Every element gets the same pointer, in chain order; the chain neither copies nor owns what
    // it points to.
    itemArray_->lockForEach([ptr](const Element& element) { element->processPassedPtr(ptr); });
}

// ---- description

std::string ObjectChain::uiItemDescription() const {
    if (deleted()) return {};
    std::lock_guard guard(uiItemDescriptionLock_);
    return uiItemDescription_;
}

void ObjectChain::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    {
        std::lock_guard guard(uiItemDescriptionLock_);
        uiItemDescription_ = description;
    }
    // Runs after the description lock is released, so elements are not called with it held.
    // Elements that join later get the description in addElement.
    _pushUIItemDescriptionToChainObjects(description);
}

void ObjectChain::_pushUIItemDescriptionToChainObjects(const std::string& description) {
    // Walks a copy, so the elements' setters run without the array's lock.
    for (const Element& element : itemArray_->lockCreateArrayCopy()) element->setUIItemDescription(description);
}

// ---- layout

int32_t ObjectChain::calculateChainHeight() const {
    auto view = chainView();
    if (deleted() || !view) return 0;
    int32_t height = 0;
    itemArray_->lockForEach([&](const Element& element) {
        auto elementView = element->objectView();
        // Each element takes its height plus 1, and one without a view takes 1. The sum is cut to
        // a whole number at every step: heights 60 and 40.5 give 61, then 102.5, kept as 102.
        // recalculateObjectLocations uses the same spacing, so the two have to change together.
        height = int32_t((elementView ? elementView->frame().size.height : 0) + 1 + height);
    });
    return height;
}

void ObjectChain::recalculateObjectLocations() {
    auto view = chainView();
    if (deleted() || !view) return;
    double width = view->frame().size.width;
    // Starts at the top edge and works down. With a height of 102 and elements of 60 and 40, the
    // first lands at 102 - 1 - 60 = 41 and the second at 41 - 1 - 40 = 0.
    double y = view->bounds().size.height;
    itemArray_->lockForEach([&](const Element& element) {
        auto elementView = element->objectView();
        double h = elementView ? elementView->bounds().size.height : 0;
        y = y - 1 - h;
        if (elementView) elementView->setFrame(gfx::Rect(0, y, width, h));
    });
    view->setNeedsDisplay(true);
    // The delegate is told last, when all frames are in place.
    if (auto d = delegate()) d->chainSizeChanged(selfRef<ObjectChain>());
}

void ObjectChain::updateChainViewSize() {
    auto view = chainView();
    if (deleted() || !view) return;
    int32_t height = calculateChainHeight();
    // Changes the size alone: it neither places the elements nor tells the delegate, and an
    // unchanged height leaves the view untouched.
    if (view->frame().size.height != height) view->setFrameSize(gfx::Size(view->frame().size.width, height));
}

void ObjectChain::resizeChainView() {
    auto view = chainView();
    if (!view) return;
    // The size has to be set first, because the placing that follows counts down from the view's
    // height.
    view->setFrameSize(gfx::Size(view->frame().size.width, calculateChainHeight()));
    recalculateObjectLocations();
}
