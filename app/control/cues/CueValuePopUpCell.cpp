/*
 * Gives locked access to the menu and text attributes of a pop-up cell, so they can be set and
 * read from different threads.
 */
#include "app/control/cues/CueValuePopUpCell.h"

Ref<CueValuePopUpCell> CueValuePopUpCell::initTextCell(const std::string& title, bool pullsDown) {
    return makeObject<CueValuePopUpCell>(title, pullsDown);
}

Ref<KXMenuRep> CueValuePopUpCell::menu() const {
    std::lock_guard lk(lock_);
    return menu_;
}

void CueValuePopUpCell::setMenu(const Ref<KXMenuRep>& menu) {
    // Declared before the lock guard, so the replaced menu is let go after the lock is released.
    Ref<KXMenuRep> old = menu;
    std::lock_guard lk(lock_);
    std::swap(menu_, old);
}

std::optional<TextAttribs> CueValuePopUpCell::itemTextAttribs() const {
    std::lock_guard lk(lock_);
    return itemTextAttribs_;
}

void CueValuePopUpCell::setItemTextAttribs(const std::optional<TextAttribs>& attribs) {
    std::lock_guard lk(lock_);
    itemTextAttribs_ = attribs;
}
