#pragma once
// A pop-up button: shows the selected item of its menu. Choosing an item runs the item's
// action, then the button's. Items are listed flat, indented by their indentation level.

#include "platform/ui/Control.h"
#include "platform/ui/Menu.h"

namespace ui {
class PopUpButton : public Control {
public:
    static Ref<PopUpButton> initWithFrame(const gfx::Rect& frame);

    const Ref<Menu>& menu() const { return menu_; }
    void setMenu(const Ref<Menu>& menu);
    // Call after changing the menu's items directly.
    void synchronizeTitlesAndSelection();

    void addItemWithTitle(const std::string& title);
    void addItemsWithTitles(const std::vector<std::string>& titles);
    void insertItemWithTitle(const std::string& title, long index);
    void removeItemAtIndex(long index);
    void removeAllItems();
    long numberOfItems() const { return menu_->numberOfItems(); }
    Ref<MenuItem> itemAtIndex(long index) const { return menu_->itemAtIndex(index); }
    Ref<MenuItem> lastItem() const { return menu_->itemAtIndex(numberOfItems() - 1); }
    std::vector<std::string> itemTitles() const;

    void selectItemAtIndex(long index);  // -1 (kNotFound) selects nothing
    bool selectItemWithTitle(const std::string& title);
    bool selectItemWithTag(long tag);
    void selectItem(const Ref<MenuItem>& item);
    long indexOfSelectedItem() const { return selected_; }
    Ref<MenuItem> selectedItem() const { return itemAtIndex(selected_); }
    std::string titleOfSelectedItem() const;

    std::string stringValue() const override { return titleOfSelectedItem(); }
    void setStringValue(const std::string& s) override { selectItemWithTitle(s); }
    void setEnabled(bool enabled) override;
    void setFont(const Font& f) override;

    // An image shown in place of the arrow: "caution" (the system's warning icon) or empty for
    // the arrow; other names show the arrow.
    void setCustomArrowImage(const std::string& name);
    const std::string& customArrowImage() const { return customArrowImage_; }
    // Whether the widget shows the caution icon now.
    bool showsCautionArrow() const;

    // Used by the widget: the user chose the entry at index.
    void noteActivated(int index);

protected:
    explicit PopUpButton(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    Ref<Menu> menu_;
    long selected_ = kNotFound;
    std::string customArrowImage_;
};
}  // namespace ui
