#include "app/control/inspectors/WorkspaceDSObject.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/ColorNodeReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/control/receivers/StringNodeReceiver.h"
#include "app/foundation/ground/UIItemDescriptionProtocol.h"

namespace {
// The text with its case folded and its diacritics dropped (decomposed, marks removed).
icu::UnicodeString searchForm(const std::string& text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString decomposed = nfd->normalize(u, status);
        if (U_SUCCESS(status)) u = decomposed;
    }
    icu::UnicodeString out;
    for (int32_t i = 0; i < u.length();) {
        const UChar32 c = u.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) out.append(c);
        i += U16_LENGTH(c);
    }
    return out.foldCase();
}

bool containsForSearch(const std::string& text, const icu::UnicodeString& word) {
    return searchForm(text).indexOf(word) >= 0;
}
}  // namespace

Ref<WorkspaceDSObject> WorkspaceDSObject::createWithName(const std::string& name, const std::string& path,
                                                         const Ref<Object>& delegate) {
    auto holder = std::dynamic_pointer_cast<ObjectHolder>(delegate);
    auto row = makeObject<WorkspaceDSObject>(name, path, holder);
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
    auto copy = makeObject<WorkspaceDSObject>(name_, path_, delegate_);
    copy->delegateDescription_ = delegateDescription_;
    copy->inspectVisible_ = inspectVisible_;
    return copy;
}

Ref<WorkspaceDSObject> WorkspaceDSObject::subNodeAtIndex(long index) const {
    return index >= 0 && index < numberOfChildren() ? subNodes_[static_cast<size_t>(index)] : nullptr;
}

bool WorkspaceDSObject::fuzzyMatchForStringArray(const std::vector<std::string>& words) const {
    for (const auto& w : words) {
        const icu::UnicodeString word = searchForm(w);
        if (word.isEmpty()) continue;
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
        for (const auto& d : delegates)
            if (auto o = std::dynamic_pointer_cast<Object>(d))
                row->addObjectAsSubNode(createWithName(name, path, ObjectHolder::initWithHoldRObject(o)));
    }
    for (const auto& child : node->nodeContents())
        if (auto sub = createObjectForOSCNode(child)) {
            if (!row) row = createWithName(name, path, nullptr);
            row->addObjectAsSubNode(sub);
        }
    return row;
}

Ref<WorkspaceDSObject> WorkspaceDSObject::createObjectForObject(const Ref<WorkspaceDSObject>& object,
                                                                const std::vector<std::string>& words) {
    if (!object) return nullptr;
    Ref<WorkspaceDSObject> copy = object->fuzzyMatchForStringArray(words) ? object->createShallowCopy() : nullptr;
    for (const auto& child : object->subNodes_)
        if (auto sub = createObjectForObject(child, words)) {
            if (!copy) copy = object->createShallowCopy();
            copy->addObjectAsSubNode(sub);
        }
    return copy;
}
