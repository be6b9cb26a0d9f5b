#pragma once
// The editable field of the inspectors and string elements: it selects its whole text shortly
// after it becomes first responder, reports whether the user is typing in it (editing), keeps
// the last string the program set (lastString, never what was typed) and draws in the label
// colours of the nearest supplier with a rounded outline whose radius and width come from the
// button theme. It is its own delegate for the editing notices. Main thread.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/controls/KXCell.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/gfx/Path.h"

class FirstResponderTextField : public ui::TextField, public ui::TextFieldDelegate, public FormatSupplierConsumer {
public:
    static Ref<FirstResponderTextField> initWithFrame(const gfx::Rect& frame);
    void prepareToBeDeleted() override;
    void awakeFromNib() { redrawNotification(); }
    bool deleted() const { return objectDeleted(); }

    // Refuses unless editable; otherwise selects all of the text 0.0125 s later.
    bool becomeFirstResponder() override;
    bool acceptsFirstMouse() const { return isEditable(); }
    static constexpr double kSelectTextDelay = 0.0125;

    // Stores the string (the empty string for nullopt) as lastString and shows it.
    void setStringValue(const std::string& s) override;
    void setString(const std::optional<std::string>& s) { setStringValue(s.value_or("")); }
    std::string lastString() const;
    void setLastString(const std::string& s);
    bool editing() const { return editing_; }

    void controlTextDidBeginEditing(ui::TextField*) override { editing_ = true; }
    void controlTextDidChange(ui::TextField*) override { editing_ = true; }
    void controlTextDidEndEditing(ui::TextField*) override { editing_ = false; }

    void redrawNotification();
    void viewDidMoveToSuperview() override;
    void formatSupplierMayHaveChanged() override;
    bool needsColors() const { return needsColors_; }
    void setFrame(const gfx::Rect& frame) override;
    void drawOverlay(const gfx::Rect& dirty, gfx::Context& ctx) override;
    // The outline: the bounds inset by half the theme's stroke width, rounded by its radius
    // (2 and 1 when the theme lacks them).
    gfx::Path strokePath();
    double strokeWidth() const;

protected:
    explicit FirstResponderTextField(const gfx::Rect& frame);
    friend struct ::ObjectFactory;
    void generalInit();

private:
    void dropStrokePath();

    bool needsColors_ = true;
    bool editing_ = false;
    mutable std::mutex strokeLock_;
    std::optional<gfx::Path> strokePath_;
    mutable std::mutex stringLock_;
    std::string lastString_;
    std::vector<NotificationToken> observers_;
};

// Its cell: a plain text cell.
class FirstResponderTextFieldCell : public KXCell {
public:
    static Ref<FirstResponderTextFieldCell> make() { return initTextCell(""); }
    static Ref<FirstResponderTextFieldCell> initTextCell(const std::string& text);
    Ref<KXCell> copyWithZone() const override;

protected:
    FirstResponderTextFieldCell() = default;
    friend struct ::ObjectFactory;
};
