/*
 * Builds the row tree of the mappings window from the live address space and makes filtered copies
 * of it. createObjectForOSCNode walks the nodes and gives each delegate a row of its own, whose
 * description is filled in as it is created. createObjectForObject walks such a tree and copies
 * the rows that match, leaving the source tree untouched. Both work from the bottom up and return
 * nullptr for a branch with nothing to show. canInspect and inspect cover the same four receiver
 * classes.
 */
#include "app/control/inspectors/WorkspaceDSObject.h"

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/ColorNodeReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/control/receivers/StringNodeReceiver.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/ground/UIItemDescriptionProtocol.h"

namespace {
bool containsForSearch(const std::string& text, const std::string& foldedWord) {
    return strings::foldedForSearch(text).find(foldedWord) != std::string::npos;
}
}  // namespace

Ref<WorkspaceDSObject> WorkspaceDSObject::createWithName(const std::string& name, const std::string& path,
                                                         const Ref<Object>& delegate) {
    auto holder = std::dynamic_pointer_cast<ObjectHolder>(delegate);
    auto row = makeObject<WorkspaceDSObject>(name, path, holder);
    // A row without a holder keeps its description unset, which tells a plain node row from a
    // delegate row.
    if (holder) row->populateDelegateDescription();
    return row;
}

std::string WorkspaceDSObject::description() const {
    auto o = delegate_ ? delegate_->object() : nullptr;
    return "<WorkspaceDSObject " + path_ + ", " + (o ? o->description() : std::string("(null)")) + ">";
}

bool WorkspaceDSObject::canInspect(const Ref<Object>& o) {
    return std::dynamic_pointer_cast<FloatNodeReceiver>(o) || std::dynamic_pointer_cast<BoolNodeReceiver>(o) ||
           std::dynamic_pointer_cast<StringNodeReceiver>(o) || std::dynamic_pointer_cast<ColorNodeReceiver>(o);
}

void WorkspaceDSObject::inspect(const Ref<Object>& o) {
    if (auto r = std::dynamic_pointer_cast<FloatNodeReceiver>(o)) FloatNodeReceiver::inspectThisObject(r);
    if (auto r = std::dynamic_pointer_cast<BoolNodeReceiver>(o)) BoolNodeReceiver::inspectThisObject(r);
    if (auto r = std::dynamic_pointer_cast<StringNodeReceiver>(o)) StringNodeReceiver::inspectThisObject(r);
    if (auto r = std::dynamic_pointer_cast<ColorNodeReceiver>(o)) ColorNodeReceiver::inspectThisObject(r);
}

void WorkspaceDSObject::populateDelegateDescription() {
    if (!subNodes_.empty()) return;
    auto o = delegate_ ? delegate_->object() : nullptr;
    // Set before the early returns below, so it is right for unrecognized objects too.
    inspectVisible_ = o && canInspect(o);
    if (!o) {
        delegateDescription_ = "unrecognized";
        return;
    }
    auto r = std::dynamic_pointer_cast<KXNodeReceiver>(o);
    if (!r) {
        delegateDescription_ = "Unrecognized";
        return;
    }
    std::optional<std::string> text;
    if (std::string own = r->receiverDescription(); !own.empty())
        text = own;
    else if (auto owner = r->delegate()) {
        auto described = std::dynamic_pointer_cast<UIItemDescriptionProtocol>(owner);
        if (!described)
            text = "??";
        else if (std::string d = described->uiItemDescription(); !d.empty())
            text = d;
    }
    delegateDescription_ = text.value_or("???");
}

void WorkspaceDSObject::addObjectAsSubNode(const Ref<WorkspaceDSObject>& child) {
    if (child) subNodes_.push_back(child);
}

Ref<WorkspaceDSObject> WorkspaceDSObject::createShallowCopy() const {
    // The sub-nodes are left out on purpose of the copy: the filter adds just those that survive.
    // The delegate holder is shared with the source row.
    auto copy = makeObject<WorkspaceDSObject>(name_, path_, delegate_);
    copy->delegateDescription_ = delegateDescription_;
    copy->inspectVisible_ = inspectVisible_;
    return copy;
}

Ref<WorkspaceDSObject> WorkspaceDSObject::subNodeAtIndex(long index) const {
    // An index outside 0 to numberOfChildren() - 1 gives nullptr.
    return index >= 0 && index < numberOfChildren() ? subNodes_[static_cast<size_t>(index)] : nullptr;
}

bool WorkspaceDSObject::fuzzyMatchForStringArray(const std::vector<std::string>& words) const {
    // One matching word is enough: "blur mix" finds a row that holds just "mix". An empty list
    // matches nothing.
    for (const auto& w : words) {
        const std::string word = strings::foldedForSearch(w);
        // An empty string is found in every text, so a word that folds to nothing would match all
        // rows.
        if (word.empty()) continue;
        if (containsForSearch(path_, word)) return true;
        if (delegateDescription_ && containsForSearch(*delegateDescription_, word)) return true;
    }
    return false;
}

Ref<WorkspaceDSObject> WorkspaceDSObject::createObjectForOSCNode(const Ref<OSCNode>& node) {
    if (!node) return nullptr;
    const std::string name = node->nodeName(), path = node->fullName();
    Ref<WorkspaceDSObject> row;
    auto delegates = node->delegateArray();
    if (!delegates.empty()) {
        row = createWithName(name, path, nullptr);
        // Delegate rows repeat the name and path of their node; the node's row is their parent.
        for (const auto& d : delegates)
            if (auto o = std::dynamic_pointer_cast<Object>(d))
                row->addObjectAsSubNode(createWithName(name, path, ObjectHolder::initWithHoldRObject(o)));
    }
    for (const auto& child : node->nodeContents())
        if (auto sub = createObjectForOSCNode(child)) {
            // A node without delegates gets a row once a child needs a parent. If only /a/b has a
            // delegate, /a is made here to hold it, while a sibling /c with nothing below returns
            // nullptr.
            if (!row) row = createWithName(name, path, nullptr);
            row->addObjectAsSubNode(sub);
        }
    return row;
}

Ref<WorkspaceDSObject> WorkspaceDSObject::createObjectForObject(const Ref<WorkspaceDSObject>& object,
                                                                const std::vector<std::string>& words) {
    if (!object) return nullptr;
    // A match does not bring its children along: each child must match itself or have a matching
    // descendant. If /a matches by its path, so do paths below it that contain the same text.
    Ref<WorkspaceDSObject> copy = object->fuzzyMatchForStringArray(words) ? object->createShallowCopy() : nullptr;
    for (const auto& child : object->subNodes_)
        if (auto sub = createObjectForObject(child, words)) {
            // A row that does not match is still copied as the ancestor of one that does.
            if (!copy) copy = object->createShallowCopy();
            copy->addObjectAsSubNode(sub);
        }
    return copy;
}
