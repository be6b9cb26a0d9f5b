#pragma once
// The view of a file element: an element box whose content holds the "prev" and "next"
// buttons, the loop and unit menus along the top and the text view below them. The text view
// shows the whole text, the waiting unit in black on olive and the current unit in white on
// dark grey (both underlined) over the theme's table look; keypad Enter commits an edit,
// Shift plus keypad Enter ends editing (committing a changed text), a double-click marks the
// unit under it as waiting. Main thread; the element is held weakly.

#include "app/elements/base/ElementBoxView.h"
#include "app/elements/file/FileElement.h"
#include "app/foundation/controls/KXNSTextView.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"

class FileElementTextView : public KXNSTextView,
                            public KXNSTextViewDelegate,
                            public FileElementViewProtocol,
                            public FormatSupplierConsumer {
    friend struct ::ObjectFactory;

public:
    static Ref<FileElementTextView> initWithFrame(const gfx::Rect& frame, const Ref<FileElement>& element);
    Ref<FileElement> element() const { return element_.lock(); }

    // KXNSTextViewDelegate
    void textDidChange(ui::TextView* view) override;
    void textDidEndEditing(ui::TextView* view) override;
    void textViewEnterKeyPressed(KXNSTextView* view) override;
    void textViewDoubleClicked(KXNSTextView* view) override;
    // FileElementViewProtocol
    void fileElementTextReplaced() override;
    void fileElementNeedsDisplay() override;

    // A window or a theme to draw with: the highlighting is redone.
    void viewDidMoveToWindow() override;
    void formatSupplierMayHaveChanged() override;

    // The theme's plain look over the whole text, then the element's units over it; logged and
    // skipped without the theme's table text attributes (nothing outside a window).
    void updateTextHighlights();
    void scrollToCurrentLine();

protected:
    using KXNSTextView::KXNSTextView;

private:
    WeakRef<FileElement> element_;
};

namespace fileelementviews {
struct FileViews {
    Ref<ElementBoxView> box;
    Ref<ButtonUIObjectControl> back, fwd;
    Ref<PopUpButtonUIObjectControl> loop, unit;
    Ref<FileElementTextView> text;
};
// The controls in the content view (W x H, y up): back (0, H - 16, 26, 15), forward (27, ...),
// loop menu (56, ..., 52, 15), unit menu (110, ..., W - 110, 15) and the text (0, 0, W, H - 18),
// following the content's size.
FileViews makeFileView(const gfx::Rect& frame, const Ref<FileElement>& element);
}  // namespace fileelementviews
