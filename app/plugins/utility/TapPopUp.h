#pragma once
// The tap menu of a tap receiver shown in a window's pop-up: the receiver fills it with the
// taps it may bind, the window's pop-up mirrors the items and a choice there goes back to the
// receiver. Its snapshot is the chosen item's title. Main thread.

#include <functional>
#include <string>
#include <vector>

#include "app/render/taps/TapPopUpProtocol.h"

namespace ui {
class PopUpButton;
}

class TapPopUp : public Object, public TapPopUpProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<TapPopUp> make();

    void updateButtonMenuRepWithContentsOfMenuRep(const Ref<KXMenuRep>& menu) override;
    void selectItemWithIndentedTitle(const std::string& title, bool output) override;
    Ref<KXMenuItemRep> selectedItem() override;
    void setPopUpAction(std::function<void()> action) override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap, bool output) override;

    // The window's pop-up (held weakly): shows the items and reports choices.
    void setView(const Ref<ui::PopUpButton>& view);
    std::vector<std::string> titles() const;
    // A choice of the item at the index (-1 or out of range chooses nothing).
    void chooseItemAtIndex(long index);

protected:
    TapPopUp() = default;

private:
    void syncView();
    std::vector<Ref<KXMenuItemRep>> items_;
    long selected_ = -1;
    std::function<void()> action_;
    WeakRef<ui::PopUpButton> view_;
};
