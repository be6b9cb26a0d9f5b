#pragma once
// The source picker: a button titled "Pick a Src" that, when pressed, builds a fresh menu of
// the whole main address space and pops it up. Choosing an item tells the delegate the
// chosen node's address, then the menu is dropped and the title restored, so the button
// never shows the last choice and the next press sees the address space as it is then.
// Main thread.

#include <optional>
#include <string>

#include "platform/ui/Button.h"

namespace ui {
class Menu;
}

// Adopted by whoever binds to the picked source (the receiver inspectors).
class OSCKXPopUpButtonDelegateProtocol {
public:
    virtual ~OSCKXPopUpButtonDelegateProtocol() = default;
    // The chosen node's address; nullopt for no source.
    virtual void oscNodeChosen(const std::optional<std::string>& address) = 0;
};

class OSCNSPopUpButton : public ui::Button {
public:
    static constexpr const char* kTitle = "Pick a Src";
    static Ref<OSCNSPopUpButton> initWithFrame(const gfx::Rect& frame);

    // Held weakly; told only when it adopts OSCKXPopUpButtonDelegateProtocol.
    void setDelegate(const Ref<Object>& delegate) { delegate_ = delegate; }
    Ref<Object> delegate() const { return delegate_.lock(); }

    // The press: prepareMenu, then the menu pops up and tracks the mouse.
    void mouseDown(const ui::Event& e) override;
    void pressed(Object* sender);
    // Builds and installs the menu of the main address space; false when none was made.
    bool prepareMenu();
    // The installed menu (between a press and the choice), or nullptr.
    const Ref<ui::Menu>& menu() const { return menu_; }
    // A menu item was chosen (the item as sender).
    void oscNodeChosen(Object* item);

protected:
    explicit OSCNSPopUpButton(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    WeakRef<Object> delegate_;
    Ref<ui::Menu> menu_;
    Ref<Object> menuModel_;  // the menu's model items, which its items reach weakly
};
