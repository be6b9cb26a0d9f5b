/*
 * Steps through a text by character, word, sentence or line and reports each step to a delegate
 * and a view. The text, current range and modes live in a KXStringParser, which the stepping and
 * editing methods change under parserLock_. They release the lock and then call bang(), which
 * informs the delegate, marks the highlights stale and asks the view to redraw on the main thread.
 * A double-click puts a unit on deck without moving, and the next forward step takes it. Snapshots
 * cover the two buttons and two menus, not the text.
 */
#include "app/elements/file/FileElement.h"

#include <algorithm>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

using strings::Range;

namespace {
Ref<ButtonUIObject> makeButton(const std::string& title) {
    Ref<ButtonUIObject> b = ButtonUIObject::make();
    b->setTitle(title);
    return b;
}

Ref<PopUpButtonUIObject> makeMenu(const std::vector<std::string>& titles) {
    Ref<PopUpButtonUIObject> p = PopUpButtonUIObject::make();
    p->addItemsWithTitles(titles);
    // Index 1 is "loop" in one menu and "word" in the other, matching the modes generalInit()
    // gives the parser.
    p->selectItemAtIndex(1, false);
    return p;
}

// The range clamped to a text of n units; nullopt when nothing of it is left.
std::optional<Range> clampedTo(Range r, uint64_t n) {
    // A range without a location is treated as starting at the beginning; otherwise the next test
    // would discard it.
    if (r.location == static_cast<uint64_t>(kNotFound)) r.location = 0;
    if (r.location >= n) return std::nullopt;
    // With n 10, {8, 5} becomes {8, 2}, while {10, 1} was already turned away. Since location is
    // below n, the subtraction cannot wrap, whereas adding location and length could.
    r.length = std::min(r.length, n - r.location);
    if (r.length == 0) return std::nullopt;
    return r;
}

// Highlight ranges are checked against UTF-16 units, not bytes: an "é" stored as two UTF-8 bytes
// is one unit. A missing text has length 0.
uint64_t utf16Length(const std::optional<std::string>& text) { return text ? strings::toUTF16(*text).size() : 0; }
}  // namespace

Ref<FileElement> FileElement::make() {
    Ref<FileElement> e = makeObject<FileElement>();
    // Done after construction because generalInit() calls selfRef(), which needs an object already
    // held by a Ref.
    e->generalInit();
    return e;
}

void FileElement::generalInit() {
    stringParser_ = KXStringParser::make();
    stringParser_->setParseMode(KXStringParser::kWord);
    stringParser_->setLoopMode(KXStringParser::kLoop);
    parseBackButton_ = makeButton("prev");
    parseFwdButton_ = makeButton("next");
    // menuUsed() hands the selected index straight to the parser as its mode, so the order of
    // titles in both menus must follow the parser's mode values.
    loopModePopUpButton_ = makeMenu({"no loop", "loop"});
    parseModePopUpButton_ = makeMenu({"character", "word", "sentence", "line end"});
    const Ref<FileElement> self = selfRef<FileElement>();
    bindModelAction(parseBackButton_, self, [](FileElement& e, ButtonUIObject&) { e.parseBackButtonUsed(); });
    bindModelAction(parseFwdButton_, self, [](FileElement& e, ButtonUIObject&) { e.parseFwdButtonUsed(); });
    bindModelAction(loopModePopUpButton_, self,
                    [](FileElement& e, PopUpButtonUIObject&) { e.loopModePopUpButtonUsed(); });
    bindModelAction(parseModePopUpButton_, self,
                    [](FileElement& e, PopUpButtonUIObject&) { e.parseModePopUpButtonUsed(); });
    {
        std::lock_guard lock(parserLock_);
        stringParser_->setOriginalString(std::string(kDefaultText));
        // Set after the text, since a range has meaning only within the text it refers to. The
        // element starts on the first unit.
        stringParser_->setCurrentRange(Range{0, 1});
    }
    bang();
}

void FileElement::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The controls and the delegate go before the base class, so no report reaches the delegate
    // during the rest of the teardown.
    for (const Ref<KXUIObject>& c : {Ref<KXUIObject>(parseBackButton_), Ref<KXUIObject>(parseFwdButton_),
                                     Ref<KXUIObject>(loopModePopUpButton_), Ref<KXUIObject>(parseModePopUpButton_)})
        c->prepareToBeDeleted();
    storeDelegate(nullptr);
    ElementBox::prepareToBeDeleted();
}

void FileElement::setDelegate(const Ref<Object>& delegate) {
    if (objectDeleted()) return;
    // An object that is not a FileElementDelegate clears the delegate instead of leaving the
    // earlier one in place.
    storeDelegate(std::dynamic_pointer_cast<FileElementDelegate>(delegate) ? delegate : nullptr);
}

void FileElement::setElementView(const std::shared_ptr<FileElementViewProtocol>& view) {
    std::lock_guard lock(viewLock_);
    // Kept weakly, so the element does not extend the view's life. viewLock_ is separate from
    // parserLock_, so changing the view does not wait for parsing.
    view_ = view;
}

template <class Fn>
void FileElement::withViewOnMain(Fn fn) {
    // The task may run later, so it holds the element weakly and checks for deletion when it runs,
    // not when it is queued. `fn` is copied into the task and must not refer to the caller's
    // locals.
    WeakRef<FileElement> weak = selfRef<FileElement>();
    dispatch::asyncMainOrNow([weak, fn] {
        Ref<FileElement> self = weak.lock();
        if (!self || self->objectDeleted()) return;
        std::shared_ptr<FileElementViewProtocol> view;
        {
            // Only the fetch of the view is locked. The call runs after the lock is released, so
            // the view may itself call setElementView().
            std::lock_guard lock(self->viewLock_);
            view = self->view_.lock();
        }
        if (view) fn(*view);
    });
}

// The delegate is called first, on the caller's thread. The highlight flag is set before the
// redraw is requested, so the view finds it set. Call this without parserLock_, since a delegate
// may ask for ranges or text in return.
void FileElement::bang() {
    if (objectDeleted()) return;
    if (auto d = std::dynamic_pointer_cast<FileElementDelegate>(delegateObject())) d->fileElementUsed(this);
    needsTextHighlightUpdate_.store(true);
    withViewOnMain([](FileElementViewProtocol& v) { v.fileElementNeedsDisplay(); });
}

// ---- stepping and choosing

void FileElement::parseBackButtonUsed() {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(parserLock_);
        // A step back leaves a unit on deck waiting; the next forward step still goes to it.
        stringParser_->parseBy(-1);
    }
    bang();
}

void FileElement::parseFwdButtonUsed() {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(parserLock_);
        // The unit on deck replaces one step. With the current range {0, 3} and {10, 5} on deck,
        // the first press goes to {10, 5} and the second moves on from there.
        if (textOnDeck_) {
            textOnDeck_ = false;
            stringParser_->setCurrentRange(onDeck_);
        } else {
            stringParser_->parseBy(1);
        }
    }
    bang();
}

// Shared by both menus, which differ only in the parser setter passed as `apply`. The selected
// index is the mode, with no table between them.
void FileElement::menuUsed(const PopUpButtonUIObject& menu, void (KXStringParser::*apply)(int64_t)) {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(parserLock_);
        ((*stringParser_).*apply)(menu.selectedItemIndex());
    }
    bang();
    paramSnapUpdated();
}

void FileElement::parseModePopUpButtonUsed() { menuUsed(*parseModePopUpButton_, &KXStringParser::setParseMode); }

void FileElement::loopModePopUpButtonUsed() { menuUsed(*loopModePopUpButton_, &KXStringParser::setLoopMode); }

// Informs the delegate alone; the highlights and the view are left as they are.
void FileElement::paramSnapUpdated() {
    if (objectDeleted()) return;
    if (auto d = std::dynamic_pointer_cast<FileElementDelegate>(delegateObject())) d->fileElementUsed(this);
}

void FileElement::textViewDoubleClicked(int64_t location) {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(parserLock_);
        const KXStringParser& p = *stringParser_;
        // Finds the unit around the click that fits the current mode. The current range stays put
        // and the delegate is not called, because nothing is chosen until the next forward step.
        switch (p.parseMode()) {
            case KXStringParser::kWord: onDeck_ = p.findWordAround(location); break;
            case KXStringParser::kSentence: onDeck_ = p.findSentenceAround(location); break;
            case KXStringParser::kLine: onDeck_ = p.findLineAround(location); break;
            // Character mode takes a single unit; a location of -1 becomes {0, 1}. The upper end
            // is not checked here, as highlights() clamps it to the text.
            default: onDeck_ = Range{static_cast<uint64_t>(std::max<int64_t>(location, 0)), 1}; break;
        }
        textOnDeck_ = true;
    }
    needsTextHighlightUpdate_.store(true);
    withViewOnMain([](FileElementViewProtocol& v) { v.fileElementNeedsDisplay(); });
}

// ---- the text

void FileElement::textViewEnterKeyPressed(const std::string& text) {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(parserLock_);
        stringParser_->setOriginalString(text);
        // Counted inside the lock together with the text change, so the number and the text move
        // as one for anyone holding parserLock_.
        textGeneration_.fetch_add(1);
    }
    bang();
}

void FileElement::textDidBeginEditing() { isBeingEdited_.store(true); }

void FileElement::textDidEndEditing(const std::string& text) {
    if (objectDeleted()) return;
    // Cleared before the comparison below, which may return early; otherwise an edit that changed
    // nothing would leave the element marked as being edited.
    isBeingEdited_.store(false);
    {
        std::lock_guard lock(parserLock_);
        // Unchanged text ends here without a bang, so clicking in and out of the field, or leaving
        // it after Enter has stored the same text, does not report again. A missing text compares
        // equal to an empty one.
        if (stringParser_->originalString().value_or(std::string()) == text) return;
        stringParser_->setOriginalString(text);
        textGeneration_.fetch_add(1);
    }
    bang();
}

void FileElement::setContentsFromString(const std::optional<std::string>& text) {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(parserLock_);
        // A unit waiting from the old text means nothing in the new one.
        textOnDeck_ = false;
        onDeck_ = Range{0, 0};
        // The parser keeps its range when it still lies inside the text, else starts over.
        stringParser_->setOriginalString(text);
        textGeneration_.fetch_add(1);
    }
    // Requested before the redraw that bang() asks for, so the view learns of the new text before
    // it is told to redraw.
    withViewOnMain([](FileElementViewProtocol& v) { v.fileElementTextReplaced(); });
    bang();
}

std::optional<std::string> FileElement::currentString() const {
    if (objectDeleted() || !stringParser_) return std::nullopt;
    return stringParser_->currentString();
}

std::optional<std::string> FileElement::fileString() const {
    if (objectDeleted() || !stringParser_) return std::nullopt;
    std::lock_guard lock(parserLock_);
    // A missing text is returned as an empty string, so nullopt is left to mean that the element
    // is deleted or has no parser.
    return stringParser_->originalString().value_or(std::string());
}

// Reads the text length, the current range and the unit on deck under one lock, so they belong to
// the same moment. With five units of text and {3, 10} on deck, the result is {3, 2}. An empty
// text gives no highlights.
FileElement::Highlights FileElement::highlights() const {
    Highlights h;
    std::lock_guard lock(parserLock_);
    const uint64_t n = utf16Length(stringParser_->originalString());
    if (n == 0) return h;
    if (textOnDeck_) h.onDeck = clampedTo(onDeck_, n);
    h.current = clampedTo(stringParser_->currentRange(), n);
    return h;
}

Range FileElement::currentRange() const {
    std::lock_guard lock(parserLock_);
    return stringParser_->currentRange();
}

bool FileElement::textOnDeck() const {
    std::lock_guard lock(parserLock_);
    return textOnDeck_;
}

// Keeps the last range even after a step has used it, so it counts only while textOnDeck() is
// true. These are two separate locks; use highlights() to read both together.
Range FileElement::onDeckRange() const {
    std::lock_guard lock(parserLock_);
    return onDeck_;
}

int64_t FileElement::parseMode() const {
    std::lock_guard lock(parserLock_);
    return stringParser_->parseMode();
}

int64_t FileElement::loopMode() const {
    std::lock_guard lock(parserLock_);
    return stringParser_->loopMode();
}

// ---- snapshots

Value FileElement::createSnapshot() {
    if (objectDeleted()) return Value();
    Value snap = ElementBox::createSnapshot();
    // A button in its default state is left out, and loadSnapshot() reads the missing key as a
    // reset. The menus are stored in every snapshot.
    if (!parseBackButton_->defaultState()) snap.set("bck", parseBackButton_->createSnapshot());
    if (!parseFwdButton_->defaultState()) snap.set("fwd", parseFwdButton_->createSnapshot());
    snap.set("LMde", loopModePopUpButton_->createSnapshot());
    snap.set("ParsMdeB", parseModePopUpButton_->createSnapshot());
    return snap;
}

void FileElement::loadSnapshot(const Value& snap) {
    if (objectDeleted() || snap.isNull()) return;
    if (!snap.isDictionary()) {
        KXLog("\t\terr: %s - not a dictionary", "-[FileElement loadSnapshot:]");
        return;
    }
    ElementBox::loadSnapshot(snap);
    // A missing button entry means default, so the button must be reset or it would keep its state
    // from before the load.
    const auto button = [](const Ref<ButtonUIObject>& b, const Value& s) {
        if (s.isDictionary())
            b->loadSnapshot(s);
        else
            b->resetToDefault();
    };
    button(parseBackButton_, snap["bck"]);
    button(parseFwdButton_, snap["fwd"]);
    // Loaded with output so that the menu's action runs and passes the mode to the parser, where
    // it takes effect. A missing menu entry leaves the current mode alone.
    if (snap["LMde"].isDictionary()) loopModePopUpButton_->loadSnapshotAndOutput(snap["LMde"], true);
    if (snap["ParsMdeB"].isDictionary()) parseModePopUpButton_->loadSnapshotAndOutput(snap["ParsMdeB"], true);
}

// The two button keys are enough to recognise this form; the menus are optional.
bool FileElement::_isB7SnapDict(const Value& dict) {
    return dict.isDictionary() && dict.has("parseBackButton") && dict.has("parseFwdButton");
}

Value FileElement::_convertB7SnapDict(const Value& dict) {
    if (!_isB7SnapDict(dict)) return Value();
    Value snap = Value::dictionary();
    // Only the keys differ at this level, such as "parseBackButton" becoming "bck"; the button
    // class converts the contents. An entry that converts to null is left out, which loading
    // treats as default.
    for (const auto& [from, to] : {std::pair{"parseBackButton", "bck"}, std::pair{"parseFwdButton", "fwd"}}) {
        Value b = ButtonUIObject::_convertB7SnapDict(dict[from]);
        if (!b.isNull()) snap.set(to, std::move(b));
    }
    for (const auto& [from, to] :
         {std::pair{"loopModePopUpButton", "LMde"}, std::pair{"parseModePopUpButton", "ParsMdeB"}}) {
        // This form stores a menu's choice as an item name, so other kinds of value are skipped
        // and that menu keeps its setting on load.
        if (!dict[from].isString()) continue;
        Value m = PopUpButtonUIObject::_convertB7MenuItemName(dict[from].asString());
        if (!m.isNull()) snap.set(to, std::move(m));
    }
    return snap;
}

void FileElement::setUIItemDescription(const std::string& description) {
    if (objectDeleted()) return;
    // A description of "Deck" and a key of "f1" give "Deck -> File UI 'f1'". The four controls
    // receive the same text, so each can be traced to this element.
    const std::string text = description + " -> File UI '" + key() + "'";
    ElementBox::setUIItemDescription(text);
    for (const Ref<KXUIObject>& c : {Ref<KXUIObject>(parseBackButton_), Ref<KXUIObject>(parseFwdButton_),
                                     Ref<KXUIObject>(loopModePopUpButton_), Ref<KXUIObject>(parseModePopUpButton_)})
        c->setUIItemDescription(text);
}
