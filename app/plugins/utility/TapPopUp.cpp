/*
 * Mirrors a receiver's tap menu into a weakly held pop-up button and reports choices back through
 * one action. The receiver refills items_ and selects by title, the button selects by index, and
 * each path ends in syncView, which redraws the button from the model. selected_ is either -1 or a
 * valid index into items_, so it must be reset whenever the items are replaced.
 */
#include "app/plugins/utility/TapPopUp.h"

#include "app/foundation/menus/KXMenuItemRep.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "platform/ui/PopUpButton.h"

namespace {
std::string unindented(const std::string& title) {
    // Drops leading spaces only: "  Layer 1" gives "Layer 1", and a title of nothing but spaces
    // gives an empty string.
    const size_t start = title.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : title.substr(start);
}
}  // namespace

Ref<TapPopUp> TapPopUp::make() { return makeObject<TapPopUp>(); }

void TapPopUp::updateButtonMenuRepWithContentsOfMenuRep(const Ref<KXMenuRep>& menu) {
    // The choice is carried over by title, because the same index may mean another item in the new
    // menu. It is restored without calling the action; a title that is no longer there leaves
    // nothing chosen.
    const std::string previous = selected_ >= 0 ? items_[size_t(selected_)]->title().value_or("") : std::string();
    items_.clear();
    selected_ = -1;
    if (menu)
        for (const Ref<KXMenuItemRep>& item : menu->itemArray()->lockCreateArrayCopy())
            if (!item->isSeparatorItem()) items_.push_back(item);
    if (!previous.empty()) selectItemWithIndentedTitle(unindented(previous), false);
    syncView();
}

void TapPopUp::selectItemWithIndentedTitle(const std::string& title, bool output) {
    // The first of several equal titles wins, and a title that is not found leaves the choice as
    // it was.
    for (size_t i = 0; i < items_.size(); ++i)
        if (unindented(items_[i]->title().value_or("")) == title) {
            selected_ = long(i);
            syncView();
            if (output && action_) action_();
            return;
        }
}

Ref<KXMenuItemRep> TapPopUp::selectedItem() { return selected_ >= 0 ? items_[size_t(selected_)] : nullptr; }

void TapPopUp::setPopUpAction(std::function<void()> action) { action_ = std::move(action); }

Value TapPopUp::createSnapshot() {
    Ref<KXMenuItemRep> item = selectedItem();
    return item ? Value::dictionary({{"title", Value(unindented(item->title().value_or("")))}}) : Value::dictionary();
}

void TapPopUp::loadSnapshot(const Value& snap, bool output) {
    if (snap["title"].isString()) selectItemWithIndentedTitle(snap["title"].asString(), output);
}

void TapPopUp::setView(const Ref<ui::PopUpButton>& view) {
    view_ = view;
    if (!view) return;
    WeakRef<TapPopUp> weak = selfRef<TapPopUp>();
    view->setAction(ui::Action([weak](Object* sender) {
        auto* b = dynamic_cast<ui::PopUpButton*>(sender);
        if (auto p = weak.lock(); p && b) p->chooseItemAtIndex(b->indexOfSelectedItem());
    }));
    syncView();
}

std::vector<std::string> TapPopUp::titles() const {
    std::vector<std::string> out;
    for (const auto& item : items_) out.push_back(item->title().value_or(""));
    return out;
}

void TapPopUp::chooseItemAtIndex(long index) {
    selected_ = index >= 0 && size_t(index) < items_.size() ? index : -1;
    syncView();
    // A choice made here is reported even when it is -1 or repeats the current item.
    if (action_) action_();
}

void TapPopUp::syncView() {
    Ref<ui::PopUpButton> view = view_.lock();
    if (!view) return;
    view->removeAllItems();
    for (const auto& item : items_) view->addItemWithTitle(item->title().value_or(""));
    view->selectItemAtIndex(selected_);
}
