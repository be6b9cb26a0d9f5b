#pragma once
// The element box that feeds a composition a text one piece at a time: it holds a whole text
// and a current unit of it (a character, word, sentence or line, chosen in the unit menu); the
// "prev" and "next" buttons step the unit through the text, wrapping at the ends when the loop
// menu says "loop". A double-click in the view picks a unit that waits until "next" jumps to
// it. Hosts read the unit (currentString) and the whole text (fileString) on their render
// threads and replace the text (setContentsFromString) on any thread; every step, choice and
// replacement ends with bang, which tells the delegate fileElementUsed.
//
// The parser's range and whole text are guarded by the element's parser lock (a host may press
// the buttons from its render thread while the main thread reads the range for highlighting);
// the current unit's text by the parser's own lock. The view (FileElementView) is told on the
// main thread when the text was replaced and when the highlighting needs redoing.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/elements/base/ElementBox.h"
#include "app/elements/file/FileElementDelegate.h"
#include "app/foundation/additions/KXStringParser.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"

// What a file element tells the view that shows it (main thread).
class FileElementViewProtocol {
public:
    virtual ~FileElementViewProtocol() = default;
    // The whole text was replaced by the host (not by an edit in this view).
    virtual void fileElementTextReplaced() = 0;
    // A step or choice changed what is highlighted.
    virtual void fileElementNeedsDisplay() = 0;
};

class FileElement : public ElementBox {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kDefaultText = "Default text and words. What fun!";
    static constexpr const char* kToolTip = "Press Enter to update text or shift+Enter to update and stop editing";

    static Ref<FileElement> make();
    void prepareToBeDeleted() override;

    // Keeps the delegate (weakly) only when it is a FileElementDelegate.
    void setDelegate(const Ref<Object>& delegate) override;
    // fileElementUsed to the delegate, then the highlighting is redone at the next draw.
    void bang();
    gfx::Size minGridSize() const override { return {12, 4}; }
    gfx::Size initialGridSize() const override { return {12, 5}; }

    // The controls' actions.
    void parseBackButtonUsed();
    void parseFwdButtonUsed();
    void parseModePopUpButtonUsed();
    void loopModePopUpButtonUsed();
    // A loaded preset of a control: the delegate hears of it.
    void paramSnapUpdated();

    // The view's notices. A double-click at a UTF-16 location marks the unit around it as
    // waiting; Enter commits the text at once; the end of editing commits it when it changed.
    void textViewDoubleClicked(int64_t location);
    void textViewEnterKeyPressed(const std::string& text);
    void textDidBeginEditing();
    void textDidEndEditing(const std::string& text);
    bool isBeingEdited() const { return isBeingEdited_.load(); }

    // Replaces the whole text (nullopt: none) and forgets a waiting unit; the current range
    // stays when it lies inside the new text, else it moves to the first unit. Any thread.
    void setContentsFromString(const std::optional<std::string>& text);
    void setFileString(const std::string& text) { setContentsFromString(text); }
    // The text of a library item (anything with stringValue(), a text file's text or nullopt
    // when it cannot be read) replaces the whole text; nothing for none or once deleted.
    template <class Item>
    void loadFile(const std::shared_ptr<Item>& item) {
        if (!item || objectDeleted()) return;
        setContentsFromString(item->stringValue());
    }
    // The current unit's text, as hosts read it; nullopt once deleted.
    std::optional<std::string> currentString() const;
    // The whole text as last committed; nullopt once deleted.
    std::optional<std::string> fileString() const;
    // Bumped whenever the text is replaced (setContentsFromString and the view's commits), so
    // that with currentRange it tells when the current unit's text may have changed.
    uint64_t textGeneration() const { return textGeneration_.load(); }

    // What the view highlights, in UTF-16 units clamped to the text: the waiting unit (when
    // one waits and is not empty) and the current unit (when not empty).
    struct Highlights {
        std::optional<strings::Range> onDeck, current;
    };
    Highlights highlights() const;
    strings::Range currentRange() const;
    bool textOnDeck() const;
    strings::Range onDeckRange() const;
    int64_t parseMode() const;
    int64_t loopMode() const;
    // Taken (and cleared) by the view's draw.
    bool takeNeedsTextHighlightUpdate() { return needsTextHighlightUpdate_.exchange(false); }

    // The base's keys, "bck" and "fwd" (each button when not in its default state), "LMde" and
    // "ParsMdeB" (the two menus). The text is the host's and is not stored.
    Value createSnapshot() override;
    // A missing "bck" or "fwd" resets that button; the menus are loaded with output, so the
    // parser follows.
    void loadSnapshot(const Value& snap) override;
    // An older snapshot: a dictionary with "parseBackButton" and "parseFwdButton".
    static bool _isB7SnapDict(const Value& dict);
    static Value _convertB7SnapDict(const Value& dict);
    // "%@ -> File UI '%@'" with the key; the four controls get it too.
    void setUIItemDescription(const std::string& description) override;

    const Ref<ButtonUIObject>& parseBackButton() const { return parseBackButton_; }
    const Ref<ButtonUIObject>& parseFwdButton() const { return parseFwdButton_; }
    const Ref<PopUpButtonUIObject>& loopModePopUpButton() const { return loopModePopUpButton_; }
    const Ref<PopUpButtonUIObject>& parseModePopUpButton() const { return parseModePopUpButton_; }
    // The view that shows the element (held weakly; one at a time).
    void setElementView(const std::shared_ptr<FileElementViewProtocol>& view);

protected:
    FileElement() = default;

private:
    void generalInit();
    // The menu's choice to the parser, then bang and paramSnapUpdated.
    void menuUsed(const PopUpButtonUIObject& menu, void (KXStringParser::*apply)(int64_t));
    // Runs fn with the view on the main thread (at once or queued) while both live.
    template <class Fn>
    void withViewOnMain(Fn fn);

    Ref<ButtonUIObject> parseBackButton_, parseFwdButton_;
    Ref<PopUpButtonUIObject> loopModePopUpButton_, parseModePopUpButton_;
    mutable std::mutex parserLock_;  // the parser's text, range and modes; onDeck_, textOnDeck_
    Ref<KXStringParser> stringParser_;
    strings::Range onDeck_{0, 0};
    bool textOnDeck_ = false;
    std::atomic<bool> isBeingEdited_{false}, needsTextHighlightUpdate_{true};
    std::atomic<uint64_t> textGeneration_{0};
    mutable std::mutex viewLock_;
    std::weak_ptr<FileElementViewProtocol> view_;
};
