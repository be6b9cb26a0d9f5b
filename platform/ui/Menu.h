#pragma once
// Menus and their items, shown as the window system's own menus (main thread).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Action.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Event.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace ui {
class Menu;
class View;

enum class ControlState { Off = 0, On = 1, Mixed = -1 };

class MenuItem : public Object {
public:
    static Ref<MenuItem> initWithTitle(const std::string& title, Action action = {},
                                       const std::string& keyEquivalent = "");
    static Ref<MenuItem> separatorItem();

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    // Shown in place of the title, in the font and text colour of its first character (a shown
    // item has one font and one colour); title() is kept as it was, so lookups by title work.
    // Stored as a copy; nullptr or an empty string clears it.
    const Ref<AttributedString>& attributedTitle() const { return attributedTitle_; }
    void setAttributedTitle(const Ref<AttributedString>& title);
    bool isSeparatorItem() const { return separator_; }
    const Action& action() const { return action_; }
    void setAction(Action a) { action_ = std::move(a); }
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }
    ControlState state() const { return state_; }
    void setState(ControlState s) { state_ = s; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(const std::string& t) { toolTip_ = t; }
    int indentationLevel() const { return indentation_; }
    void setIndentationLevel(int level) { indentation_ = level; }
    // The key that triggers the item with the modifier mask (default: Command).
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(const std::string& k) { keyEquivalent_ = k; }
    uint32_t keyEquivalentModifierMask() const { return keyModifiers_; }
    void setKeyEquivalentModifierMask(uint32_t m) { keyModifiers_ = m; }
    const Ref<Image>& image() const { return image_; }
    void setImage(const Ref<Image>& image) { image_ = image; }
    Ref<Object> representedObject() const { return represented_; }
    void setRepresentedObject(const Ref<Object>& o) { represented_ = o; }
    // A property-list value carried instead of an object.
    const Value& representedValue() const { return representedValue_; }
    void setRepresentedValue(const Value& v) { representedValue_ = v; }

    const Ref<Menu>& submenu() const { return submenu_; }
    void setSubmenu(const Ref<Menu>& m);
    bool hasSubmenu() const { return submenu_ != nullptr; }
    Menu* menu() const { return menu_; }

    // What choosing the item does: runs its action with the item as sender (false when none ran).
    bool performAction();

protected:
    explicit MenuItem(std::string title) : title_(std::move(title)) {}
    friend struct ::ObjectFactory;
    friend class Menu;

private:
    std::string title_;
    Ref<AttributedString> attributedTitle_;
    bool separator_ = false;
    Action action_;
    long tag_ = 0;
    ControlState state_ = ControlState::Off;
    bool enabled_ = true;
    bool hidden_ = false;
    std::string toolTip_;
    int indentation_ = 0;
    std::string keyEquivalent_;
    uint32_t keyModifiers_ = kCommandKeyMask;
    Ref<Image> image_;
    Ref<Object> represented_;
    Value representedValue_;
    Ref<Menu> submenu_;
    Menu* menu_ = nullptr;
};

// What a menu's delegate may do before the menu shows (all optional).
class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    // The menu is about to be shown: the delegate may change its items now.
    virtual void menuNeedsUpdate(Menu* menu) {}
    // The number of items the menu should have (a negative answer: leave the items as they
    // are); each is then passed to updateItem, until it answers false.
    virtual long numberOfItemsInMenu(Menu* menu) { return -1; }
    virtual bool updateItem(Menu* menu, MenuItem* item, long index, bool shouldCancel) { return true; }
    virtual void menuWillOpen(Menu* menu) {}
    virtual void menuDidClose(Menu* menu) {}
};

class Menu : public Object {
public:
    static Ref<Menu> initWithTitle(const std::string& title = "");
    void prepareToBeDeleted() override;
    ~Menu() override;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    bool autoenablesItems() const { return autoenables_; }
    void setAutoenablesItems(bool on) { autoenables_ = on; }
    // The font items are shown in (items whose attributed title has a font keep theirs), also in
    // submenus without a font of their own; nullopt: the system's.
    const std::optional<Font>& font() const { return font_; }
    void setFont(const std::optional<Font>& f) { font_ = f; }

    const std::vector<Ref<MenuItem>>& items() const { return items_; }
    long numberOfItems() const { return long(items_.size()); }
    void addItem(const Ref<MenuItem>& item);
    Ref<MenuItem> addItemWithTitle(const std::string& title, Action action = {}, const std::string& keyEquivalent = "");
    void addSeparatorItem();
    void insertItem(const Ref<MenuItem>& item, long index);
    void removeItem(const Ref<MenuItem>& item);
    void removeItemAtIndex(long index);
    void removeAllItems();
    Ref<MenuItem> itemAtIndex(long index) const;
    Ref<MenuItem> itemWithTag(long tag) const;
    Ref<MenuItem> itemWithTitle(const std::string& title) const;
    long indexOfItem(const MenuItem* item) const;  // kNotFound when absent
    long indexOfItemWithTag(long tag) const;
    long indexOfItemWithTitle(const std::string& title) const;
    long indexOfItemWithRepresentedObject(const Object* o) const;
    Menu* supermenu() const { return supermenu_; }

    // Shows the menu with `item` (or its top) at location in view's coordinates (screen
    // coordinates without a view) and waits until it closes; answers whether an item was chosen.
    bool popUpMenuPositioningItem(const MenuItem* item, gfx::Point location, View* view);
    // Shows the menu at the event's location in view.
    void popUpContextMenu(const Event& e, View* view);
    // The item chosen during the last pop-up, or nullptr.
    Ref<MenuItem> highlightedItem() const { return lastChosen_.lock(); }
    // Closes a menu that is showing (its pop-up call returns).
    void cancelTracking();
    // Tests: pop-ups ask the handler for the item to choose (nullptr: none) instead of showing.
    using TestHandler = std::function<Ref<MenuItem>(Menu& menu)>;
    static void setTestHandler(TestHandler handler);

    // Runs the enabled item whose key equivalent matches the key event (submenus too).
    bool performKeyEquivalent(const Event& e);

    // Held weakly; it takes part when it is a MenuDelegate (other objects are kept and ignored).
    Ref<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const Ref<Object>& delegate) { delegate_ = delegate; }
    // Lets the delegate bring the items up to date (done before the menu and each submenu show).
    void update();

protected:
    explicit Menu(std::string title) : title_(std::move(title)) {}
    friend struct ::ObjectFactory;
    friend class MenuItem;

private:
    std::string title_;
    bool autoenables_ = true;
    std::optional<Font> font_;
    std::vector<Ref<MenuItem>> items_;
    Menu* supermenu_ = nullptr;
    WeakRef<MenuItem> lastChosen_;
    void* showing_ = nullptr;  // the window-system menu while shown
    WeakRef<Object> delegate_;
};
}  // namespace ui
