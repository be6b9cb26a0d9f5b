/*
 * Links a text view to a file element in both directions: typing, Enter and double-clicks go to
 * the element, and its notices about replaced text or a moved unit come back here. A replaced text
 * is compared with the shown string and then repainted, while a step queues its repaint on the
 * main queue. Both paths end in updateTextHighlights, which does nothing without a window and
 * theme attributes, so entering a window or a theme change runs it again. makeFileView sets the
 * text view and the four controls inside one element box.
 */
#include "app/elements/file/FileElementView.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

Ref<FileElementTextView> FileElementTextView::initWithFrame(const gfx::Rect& frame, const Ref<FileElement>& element) {
    Ref<FileElementTextView> view = makeObject<FileElementTextView>(frame);
    view->generalInit();
    view->element_ = element;
    view->setDelegate(
        std::static_pointer_cast<ui::TextViewDelegate>(std::static_pointer_cast<KXNSTextViewDelegate>(view)));
    view->setToolTip(FileElement::kToolTip);
    view->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    if (element) {
        // The view is registered before the text is read, so a replacement that lands between the
        // two steps is still announced to it; in the reverse order that text could be missed.
        element->setElementView(std::static_pointer_cast<FileElementViewProtocol>(view));
        view->setString(element->fileString().value_or(std::string()));
        // A new view has no window yet, so this call returns early and viewDidMoveToWindow repeats
        // it.
        view->updateTextHighlights();
    }
    return view;
}

// Editing starts with the first change to the text, not with focus; later changes find the flag
// set and do nothing.
void FileElementTextView::textDidChange(ui::TextView*) {
    Ref<FileElement> e = element();
    if (e && !e->isBeingEdited()) e->textDidBeginEditing();
}

void FileElementTextView::textDidEndEditing(ui::TextView*) {
    if (Ref<FileElement> e = element()) e->textDidEndEditing(string());
}

void FileElementTextView::textViewEnterKeyPressed(KXNSTextView*) {
    if (Ref<FileElement> e = element()) e->textViewEnterKeyPressed(string());
}

// The start of the selection stands for the clicked place: a selection beginning at 17 sends 17,
// and the element looks up the unit around it.
void FileElementTextView::textViewDoubleClicked(KXNSTextView*) {
    if (Ref<FileElement> e = element()) e->textViewDoubleClicked(selectedRange().first);
}

void FileElementTextView::fileElementTextReplaced() {
    Ref<FileElement> e = element();
    if (!e) return;
    const std::string text = e->fileString().value_or(std::string());
    if (string() != text) setString(text);
    updateTextHighlights();
}

void FileElementTextView::fileElementNeedsDisplay() {
    Ref<FileElement> e = element();
    // Many steps between two passes of the main queue cost one highlighting.
    if (!e || !e->takeNeedsTextHighlightUpdate()) return;
    // The queued block holds the view weakly, so a view released before the main queue gets there
    // is skipped and not kept alive.
    WeakRef<FileElementTextView> weak = selfRef<FileElementTextView>();
    dispatch::async(dispatch::main(), [weak] {
        if (Ref<FileElementTextView> v = weak.lock()) v->updateTextHighlights();
    });
}

void FileElementTextView::viewDidMoveToWindow() { updateTextHighlights(); }

void FileElementTextView::formatSupplierMayHaveChanged() {
    updateTextHighlights();
    views::passFormatSupplierChange(this);
}

// Every missing piece ends the pass before anything is painted, except the font, which falls back
// to the 10 point system font.
void FileElementTextView::updateTextHighlights() {
    Ref<FileElement> e = element();
    if (!e || e->objectDeleted() || !window()) return;
    FormatSupplier* supplier = views::nearestFormatSupplier(this);
    // A missing supplier, table or text part all end as an empty text. Past the check below, table
    // therefore holds a value, which the later table->fill relies on.
    const std::optional<TableAttribs> table = supplier ? supplier->tableAttribs() : std::nullopt;
    const std::optional<TextAttribs> text = table ? table->textAttribs : std::nullopt;
    if (!text) {
        KXLog("err: updateTextHighlights: textAttribs was NIL");
        return;
    }
    ui::Font font = ui::Font::systemFont(10);
    if (text->font)
        font = *text->font;
    else
        KXLog("err: updateTextHighlights: theFont was NIL");
    if (string().empty()) return;
    if (!text->color || !table->fill) {
        KXLog("err: updateTextHighlights: tmpArray count wrong");
        return;
    }
    setTextColor(*text->color);
    setBackgroundColor(*table->fill);
    setFont(font);
    std::vector<ui::TextHighlight> highlights;
    const FileElement::Highlights h = e->highlights();
    if (h.onDeck)
        highlights.push_back({.location = int(h.onDeck->location),
                              .length = int(h.onDeck->length),
                              .text = ui::Color::blackColor(),
                              .background = ui::Color::deviceRGB(0.75, 0.75, 0, 1),
                              .underline = true});
    if (h.current)
        highlights.push_back({.location = int(h.current->location),
                              .length = int(h.current->length),
                              .text = ui::Color::whiteColor(),
                              .background = ui::Color::darkGrayColor(),
                              .underline = true});
    // With neither unit present the list is empty and is still set, so it replaces the previous
    // highlights.
    setHighlights(highlights);
    // While the user is typing, the view is not scrolled away to the current unit.
    if (!e->isBeingEdited()) scrollToCurrentLine();
}

void FileElementTextView::scrollToCurrentLine() {
    Ref<FileElement> e = element();
    if (!e || e->objectDeleted()) return;
    if (const std::optional<strings::Range> r = e->highlights().current)
        scrollRangeToVisible(int(r->location), int(r->length));
}

namespace fileelementviews {

// Without an element every member of the result is null, so callers have to check before using
// one.
FileViews makeFileView(const gfx::Rect& frame, const Ref<FileElement>& element) {
    FileViews v;
    if (!element) return v;
    v.box = ElementBoxView::initWithFrame(frame, element);
    const Ref<ui::View>& content = v.box->contentView();
    const double W = content->frame().width(), H = content->frame().height();
    // The control row hangs from the top edge: with H = 100 it starts at y 84 and ends at 99, and
    // the text below is 82 high, leaving a gap of 2. Widths are held to at least 1, so the unit
    // menu gets 90 at W = 200 and 1 at W = 100.
    const auto top = [&](double x, double w) { return gfx::Rect(x, H - 16, std::max(w, 1.0), 15); };
    v.back = ButtonUIObjectControl::initWithFrame(top(0, 26), element->parseBackButton());
    v.fwd = ButtonUIObjectControl::initWithFrame(top(27, 26), element->parseFwdButton());
    v.loop = PopUpButtonUIObjectControl::initWithFrame(top(56, 52));
    element->loopModePopUpButton()->addView(v.loop->viewLink());
    v.unit = PopUpButtonUIObjectControl::initWithFrame(top(110, W - 110));
    element->parseModePopUpButton()->addView(v.unit->viewLink());
    // The flexible bottom margin keeps the row at the top when the height changes; only the unit
    // menu also takes up extra width.
    for (const Ref<ui::View>& c : {Ref<ui::View>(v.back), Ref<ui::View>(v.fwd), Ref<ui::View>(v.loop)})
        c->setAutoresizingMask(ui::kViewMinYMargin);
    v.unit->setAutoresizingMask(ui::kViewMinYMargin | ui::kViewWidthSizable);
    v.text = FileElementTextView::initWithFrame(gfx::Rect(0, 0, W, std::max(H - 18, 1.0)), element);
    for (const Ref<ui::View>& c : {Ref<ui::View>(v.back), Ref<ui::View>(v.fwd), Ref<ui::View>(v.loop),
                                   Ref<ui::View>(v.unit), Ref<ui::View>(v.text)})
        content->addSubview(c);
    return v;
}

}  // namespace fileelementviews
