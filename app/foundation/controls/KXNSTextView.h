#pragma once
// The text view of the text-file element and the file inspector's text element: the keypad
// Enter key and double clicks go to its delegate; Shift plus keypad Enter ends editing. Return
// inserts a line break as usual. Main thread.

#include <mutex>
#include <optional>
#include <string>

#include "platform/ui/TextView.h"

class KXNSTextView;

// What a delegate may also implement (a plain ui::TextViewDelegate hears neither).
class KXNSTextViewDelegate : public ui::TextViewDelegate {
public:
    virtual void textViewEnterKeyPressed(KXNSTextView* view) {}
    virtual void textViewDoubleClicked(KXNSTextView* view) {}
};

class KXNSTextView : public ui::TextView {
public:
    static Ref<KXNSTextView> initWithFrame(const gfx::Rect& frame);
    void awakeFromNib() {}
    bool acceptsFirstMouse() const { return true; }

    void keyDown(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;

    // A free label the owner may attach; unset at first.
    std::optional<std::string> title() const;
    void setTitle(const std::optional<std::string>& t);

protected:
    using ui::TextView::TextView;
    friend struct ::ObjectFactory;
    void generalInit();

private:
    mutable std::mutex titleLock_;
    std::optional<std::string> title_;
};
