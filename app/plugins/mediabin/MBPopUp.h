#pragma once
// The pop-up model of a media bin's pop-ups (pages, target layer, quantisation, similarity
// layer and mode): an item pop-up, so each takes receivers, senders and presets and is saved as
// its item snapshot, with the title-list helpers the grid fills it with. Older snapshots
// {"selectedTitle", "selectedIndex"} still load: the saved title when it is listed, else the
// saved index when it is in range. Any thread.

#include <string>
#include <vector>

#include "app/uiobjects/popup/PopUpButtonUIObject.h"

class MBPopUp : public PopUpButtonUIObject {
    friend struct ::ObjectFactory;

public:
    static Ref<MBPopUp> make() { return makeItem<MBPopUp>(); }

    // Makes the items these titles, keeping each item's receivers; the choice follows its
    // title, or is cleared when the title is gone. Nothing is output.
    void setItemTitles(const std::vector<std::string>& titles);
    std::vector<std::string> itemTitles() const { return allItemNames(); }
    long numberOfItems() const { return menuItemCount(); }
    // Empty while nothing is chosen.
    std::string selectedTitle() const;
    // Chooses and, with output, fires the action; false when no item has that title or index
    // (-1 clears the choice).
    bool chooseTitle(const std::string& title, bool output = true);
    bool chooseIndex(long index, bool output = true);
    // As chooseTitle: a title that is not listed leaves the choice as it is (the item pop-up's
    // own form would clear it).
    void selectItemWithTitle(const Title& title, bool output = true) {
        if (title) chooseTitle(*title, output);
    }

    void loadSnapshotAndOutput(const Value& snap, bool output) override;

protected:
    MBPopUp() = default;
};
