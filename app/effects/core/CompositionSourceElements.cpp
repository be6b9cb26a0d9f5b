/*
 * Makes, hands out and ends two interface elements that several threads may share under one lock.
 * Both makers follow the same path: look under the lock, build the element unlocked, then look
 * again under the lock and keep only the first one stored. Calls on an element itself are made
 * after the lock is released, on references copied or moved out under it. Once the closed flag is
 * set, nothing is stored any more.
 */
#include "app/effects/core/CompositionSourceElements.h"

Ref<FileElement> CompositionSourceElements::fileElement() const {
    std::lock_guard lock(lock_);
    return file_;
}

Ref<FileElement> CompositionSourceElements::createFileElement(const Ref<Object>& delegate) {
    {
        std::lock_guard lock(lock_);
        // Once closed, file_ is null and so is the result; otherwise the element already kept
        // comes back and the delegate passed now is not used.
        if (closed_ || file_) return file_;
    }
    Ref<FileElement> made = FileElement::make();
    made->setTitle("Text Input");
    made->setDelegate(delegate);
    if (const std::optional<std::string> d = description()) made->setUIItemDescription(*d);
    Ref<FileElement> kept;
    {
        std::lock_guard lock(lock_);
        if (!file_ && !closed_) file_ = made;
        kept = file_;
    }
    // Also reached after a close in between: kept is then null and the fresh element is ended too.
    if (kept != made) made->prepareToBeDeleted();  // another thread made it first
    return kept;
}

Ref<FileElement> CompositionSourceElements::takeFileElement() {
    std::lock_guard lock(lock_);
    // Leaves file_ null, so a later createFileElement makes a new element unless this object is
    // closed.
    return std::exchange(file_, nullptr);
}

Ref<ElementBox> CompositionSourceElements::element() const {
    std::lock_guard lock(lock_);
    return parts_.element;
}

CompositionStyleElementParts CompositionSourceElements::parts() const {
    std::lock_guard lock(lock_);
    return parts_;
}

Ref<ElementBox> CompositionSourceElements::createElement(const std::function<CompositionStyleElementParts()>& make,
                                                         const std::string& key, const std::string& title) {
    {
        std::lock_guard lock(lock_);
        if (closed_ || parts_.element) return parts_.element;
    }
    CompositionStyleElementParts made = make();
    // Parts without a chosen function are refused, so whenever an element is kept its choice can
    // be asked for.
    if (!made.element || !made.chosen) return nullptr;
    made.element->setKey(key);
    made.element->setTitle(title);
    if (const std::optional<std::string> d = description()) made.element->setUIItemDescription(*d);
    // The default is selected before the parts are stored, so other threads first see the element
    // with its selection made.
    if (made.selectDefault) made.selectDefault();
    Ref<ElementBox> kept;
    {
        std::lock_guard lock(lock_);
        if (!parts_.element && !closed_) parts_ = made;
        kept = parts_.element;
    }
    if (kept != made.element) made.element->prepareToBeDeleted();  // another thread made it first
    return kept;
}

Value CompositionSourceElements::createSnapshot(const std::string& elementKey, bool withFile) const {
    Value snap = Value::dictionary();
    if (const Ref<ElementBox> source = element())
        if (Value s = source->createSnapshot(); s.isDictionary()) snap.set(elementKey, std::move(s));
    if (const Ref<FileElement> file = withFile ? fileElement() : nullptr)
        if (Value s = file->createSnapshot(); s.isDictionary()) snap.set("txtFile", std::move(s));
    return snap.empty() ? Value() : snap;
}

std::optional<std::string> CompositionSourceElements::description() const {
    std::lock_guard lock(lock_);
    return description_;
}

void CompositionSourceElements::setUIItemDescription(const std::string& description) {
    Ref<FileElement> file;
    Ref<ElementBox> source;
    {
        std::lock_guard lock(lock_);
        description_ = description;
        file = file_;
        source = parts_.element;
    }
    if (file) file->setUIItemDescription(description);
    if (source) source->setUIItemDescription(description);
}

void CompositionSourceElements::close() {
    Ref<FileElement> file;
    CompositionStyleElementParts parts;
    {
        std::lock_guard lock(lock_);
        // Set in the same locked step that empties the members, so a maker still building finds
        // the flag and ends its element.
        closed_ = true;
        file = std::exchange(file_, nullptr);
        parts = std::exchange(parts_, {});
    }
    if (file) file->prepareToBeDeleted();
    if (parts.element) parts.element->prepareToBeDeleted();
}
