#include "app/plugins/mediabin/MBPopUp.h"

#include <algorithm>

void MBPopUp::setAction(Action action) {
    std::lock_guard guard(lock_);
    action_ = std::move(action);
}

void MBPopUp::setChangeHandler(std::function<void()> handler) {
    std::lock_guard guard(lock_);
    changed_ = std::move(handler);
}

void MBPopUp::notifyChange() {
    std::function<void()> changed;
    {
        std::lock_guard guard(lock_);
        changed = changed_;
    }
    if (changed) changed();
}

std::string MBPopUp::uiItemDescription() const {
    std::lock_guard guard(lock_);
    return description_;
}

void MBPopUp::setUIItemDescription(const std::string& description) {
    std::lock_guard guard(lock_);
    description_ = description;
}

void MBPopUp::setItemTitles(const std::vector<std::string>& titles) {
    {
        std::lock_guard guard(lock_);
        const std::string was = selected_ >= 0 && selected_ < long(titles_.size()) ? titles_[size_t(selected_)] : "";
        titles_ = titles;
        selected_ = -1;
        if (!was.empty())
            if (auto it = std::find(titles_.begin(), titles_.end(), was); it != titles_.end())
                selected_ = long(it - titles_.begin());
    }
    notifyChange();
}

std::vector<std::string> MBPopUp::itemTitles() const {
    std::lock_guard guard(lock_);
    return titles_;
}

long MBPopUp::numberOfItems() const {
    std::lock_guard guard(lock_);
    return long(titles_.size());
}

long MBPopUp::selectedItemIndex() const {
    std::lock_guard guard(lock_);
    return selected_;
}

std::string MBPopUp::selectedTitle() const {
    std::lock_guard guard(lock_);
    return selected_ >= 0 && selected_ < long(titles_.size()) ? titles_[size_t(selected_)] : std::string();
}

bool MBPopUp::selectItemWithTitle(const std::string& title, bool output) {
    long index = -1;
    {
        std::lock_guard guard(lock_);
        auto it = std::find(titles_.begin(), titles_.end(), title);
        if (it == titles_.end()) return false;
        index = long(it - titles_.begin());
    }
    return selectItemAtIndex(index, output);
}

bool MBPopUp::selectItemAtIndex(long index, bool output) {
    {
        std::lock_guard guard(lock_);
        // -1 chooses no item.
        if (index < -1 || index >= long(titles_.size())) return false;
        selected_ = index;
    }
    notifyChange();
    if (output) sendAction();
    return true;
}

void MBPopUp::sendAction() {
    Action action;
    {
        std::lock_guard guard(lock_);
        action = action_;
    }
    if (action) action(*this);
}

Value MBPopUp::createSnapshot() const {
    Value snap = Value::dictionary({});
    std::lock_guard guard(lock_);
    snap.set("selectedIndex", Value(int64_t(selected_)));
    if (selected_ >= 0 && selected_ < long(titles_.size()))
        snap.set("selectedTitle", Value(titles_[size_t(selected_)]));
    return snap;
}

void MBPopUp::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    if (snap.has("selectedTitle") && selectItemWithTitle(snap["selectedTitle"].toString(), true)) return;
    if (snap.has("selectedIndex")) selectItemAtIndex(long(snap["selectedIndex"].toInt(-1)), true);
}
