/*
 * Keeps a pop-up's choice steady while its titles are replaced, and restores it from current or
 * older snapshots.
 */
#include "app/plugins/mediabin/MBPopUp.h"

void MBPopUp::setItemTitles(const std::vector<std::string>& titles) {
    // Read before the refill, which can move the choice to another item.
    const std::string was = selectedTitle();
    refillWithTitles(titles, std::nullopt);
    if (selectedTitle() == was) return;
    if (!was.empty() && indexOfItemWithTitle(was) >= 0)
        PopUpButtonUIObject::selectItemWithTitle(was, false);
    else
        selectItemAtIndex(-1, false);
}

std::string MBPopUp::selectedTitle() const { return selectedItem() ? titleOfSelectedItem() : std::string(); }

bool MBPopUp::chooseTitle(const std::string& title, bool output) {
    if (indexOfItemWithTitle(title) < 0) return false;
    // The base class is named on purpose: this class's own selectItemWithTitle() calls
    // chooseTitle(), so an unqualified call could recurse without end.
    PopUpButtonUIObject::selectItemWithTitle(title, output);
    return true;
}

bool MBPopUp::chooseIndex(long index, bool output) {
    // With three items, -1 to 2 pass; checking before the cast keeps a large index from being
    // narrowed into range.
    if (index < -1 || index >= numberOfItems()) return false;
    selectItemAtIndex(int32_t(index), output);
    return true;
}

void MBPopUp::loadSnapshotAndOutput(const Value& snap, bool output) {
    if (snap.isDictionary() && (snap.has("selectedTitle") || snap.has("selectedIndex"))) {
        // An older project's bare choice.
        if (snap["selectedTitle"].isString() && chooseTitle(snap["selectedTitle"].asString(), output)) return;
        if (snap["selectedIndex"].isNumber()) chooseIndex(long(snap["selectedIndex"].toInt(-1)), output);
        return;
    }
    PopUpButtonUIObject::loadSnapshotAndOutput(snap, output);
}
