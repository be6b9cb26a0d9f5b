// The file element: stepping by unit with and without wrap, a double-clicked unit waiting for
// "next" (and forgotten when the text is replaced), who hears what, committed edits, the
// snapshot (with the older form) and a host stepping on its own thread while the main thread
// reads the highlights.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/elements/file/FileElement.h"
#include "platform/foundation/Dispatch.h"

using strings::Range;

namespace {
// The counter is atomic because the element calls back on the thread that made the change, which
// in the host test is not the main thread.
class Owner : public Object, public FileElementDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<Owner> make() { return makeObject<Owner>(); }
    void fileElementUsed(FileElement*) override { ++used; }
    std::atomic<int> used{0};

protected:
    Owner() = default;
};

// A would-be delegate without the callback.
class Silent : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<Silent> make() { return makeObject<Silent>(); }

protected:
    Silent() = default;
};

// Turns a missing unit into a visible marker, so that it cannot be confused with an empty string
// in a comparison.
std::string current(const Ref<FileElement>& e) { return e->currentString().value_or("<none>"); }

// The units met pressing a button n times.
std::vector<std::string> press(const Ref<FileElement>& e, const Ref<ButtonUIObject>& button, int n) {
    // Each setBoolValue(true) is a step of its own, with no release to false between them. The
    // first entry is the unit after the first press, not the one the element started from.
    std::vector<std::string> seen;
    for (int i = 0; i < n; ++i) {
        button->setBoolValue(true);
        seen.push_back(current(e));
    }
    return seen;
}

class FileElementTest : public ::testing::Test {
protected:
    void SetUp() override {
        element = FileElement::make();
        owner = Owner::make();
        element->setDelegate(owner);
    }
    void TearDown() override {
        // The element is deleted first, so anything it has queued on the main thread runs against
        // a deleted element and not after the fixture is gone.
        element->prepareToBeDeleted();
        dispatch::drainMainQueue();
    }
    Ref<FileElement> element;
    Ref<Owner> owner;
};
}  // namespace

TEST_F(FileElementTest, ANewElementStepsTheDefaultTextByWordAndLoops) {
    EXPECT_EQ(element->fileString(), FileElement::kDefaultText);
    EXPECT_EQ(element->parseModePopUpButton()->titleOfSelectedItem(), "word");
    EXPECT_EQ(element->loopModePopUpButton()->titleOfSelectedItem(), "loop");
    EXPECT_EQ(element->currentRange().location, 0u);
    // The first unit of a freshly set text carries its trailing space, while a word reached by
    // stepping does not: the wrap below comes back to "Default" without it.
    EXPECT_EQ(current(element), "Default ");
    // The default text has six words, so from the first one five presses reach "fun!", the sixth
    // wraps and the seventh is on the second word again.
    EXPECT_EQ(press(element, element->parseFwdButton(), 7),
              (std::vector<std::string>{"text", "and", "words.", "What", "fun!", "Default", "text"}));
    // One notice for each press. Setting the delegate and reading the current unit add none.
    EXPECT_EQ(owner->used.load(), 7);
}

TEST_F(FileElementTest, TheEndsStopWithoutLoopAndWrapWithIt) {
    struct Case {
        const char* unit;
        const char* loop;
        bool forward;
        std::vector<std::string> seen;  // from the unit at that end
    };
    const std::string text = "One two. Three four!";
    // Each case starts on the end unit and presses twice. Without the loop both presses stay
    // there: "four!", "four!". With it the first press crosses over and the second steps on in the
    // same direction: forward gives "One", "two.", and back gives "four!", "Three". A sentence
    // keeps its trailing space, as in "One two. ".
    const std::vector<Case> cases = {
        {"word", "no loop", true, {"four!", "four!"}},
        {"word", "loop", true, {"One", "two."}},
        {"word", "no loop", false, {"One", "One"}},
        {"word", "loop", false, {"four!", "Three"}},
        {"sentence", "no loop", true, {"Three four!", "Three four!"}},
        {"sentence", "loop", false, {"Three four!", "One two. "}},
        {"character", "no loop", true, {"!", "!"}},
        {"character", "loop", true, {"O", "n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + ", " + c.loop + (c.forward ? ", forward" : ", back"));
        Ref<FileElement> e = FileElement::make();
        e->parseModePopUpButton()->selectItemWithTitle(std::string(c.unit));
        e->loopModePopUpButton()->selectItemWithTitle(std::string(c.loop));
        e->setContentsFromString(text);
        // To the end the case starts from: the last unit going forward, the first going back.
        e->loopModePopUpButton()->selectItemWithTitle(std::string("no loop"));
        // The text has 20 characters, so even by character 19 steps reach the last unit, and 30
        // are enough for each mode. This holds because the loop is off; with it on, the presses
        // would wrap and stop somewhere in the middle.
        press(e, c.forward ? e->parseFwdButton() : e->parseBackButton(), 30);
        // The case's own loop mode is chosen once the element stands on the end unit. Choosing it
        // must not move the current unit.
        e->loopModePopUpButton()->selectItemWithTitle(std::string(c.loop));
        EXPECT_EQ(press(e, c.forward ? e->parseFwdButton() : e->parseBackButton(), 2), c.seen);
        e->prepareToBeDeleted();
    }
}

TEST_F(FileElementTest, ADoubleClickedUnitWaitsForNextAndIsForgottenWithTheText) {
    element->parseModePopUpButton()->selectItemWithTitle(std::string("sentence"));
    element->setContentsFromString("One two. Three four five. Six!");
    // A double-click on "four" marks its sentence; back steps from the current unit and keeps
    // the mark; next jumps to it and clears it.
    element->textViewDoubleClicked(15);
    // A range is a location and a length. "One two. " takes 0 to 8, so the second sentence starts
    // at 9, and "Three four five. " is 17 long with its trailing space. Index 15 is the "f" of
    // "four".
    EXPECT_EQ(element->onDeckRange(), (Range{9, 17}));
    ASSERT_TRUE(element->highlights().onDeck);
    EXPECT_EQ(*element->highlights().onDeck, (Range{9, 17}));
    // The current unit is the first sentence and a new element loops, so back goes round to the
    // last sentence.
    element->parseBackButton()->setBoolValue(true);
    EXPECT_TRUE(element->textOnDeck());
    element->parseFwdButton()->setBoolValue(true);
    // From the last sentence a plain step would wrap to "One two. ", so arriving at the second
    // sentence proves the jump to the marked unit.
    EXPECT_EQ(current(element), "Three four five. ");
    EXPECT_FALSE(element->textOnDeck());
    EXPECT_FALSE(element->highlights().onDeck);

    // A unit waiting from the old text means nothing in a new one: next steps from the current
    // unit instead of jumping to the old range.
    element->setContentsFromString("Alpha beta gamma delta epsilon zeta eta theta. Iota kappa!");
    // Index 50 lies in "Iota kappa!", which spans 47 to 57. The next text is 48 characters long,
    // so the old range would start on its last character and run 10 past its end.
    element->textViewDoubleClicked(50);
    element->setContentsFromString("Alpha beta. Gamma delta epsilon zeta eta. Theta!");
    EXPECT_FALSE(element->textOnDeck());
    EXPECT_FALSE(element->highlights().onDeck);
    EXPECT_EQ(current(element), "Alpha beta. ");
    element->parseFwdButton()->setBoolValue(true);
    // This is the plain step from the first sentence, so nothing of the dropped mark is left.
    EXPECT_EQ(current(element), "Gamma delta epsilon zeta eta. ");
}

TEST_F(FileElementTest, TheHighlightedUnitsStayInsideTheText) {
    element->parseModePopUpButton()->selectItemWithTitle(std::string("character"));
    element->setContentsFromString("abc");
    // Marks the last character of the text, the position most likely to fall outside when the text
    // or the unit changes.
    element->textViewDoubleClicked(2);
    element->setContentsFromString("abcdef");
    element->textViewDoubleClicked(5);
    element->setContentsFromString("abcdef");  // the same text: the current unit stays
    // Double-clicks mark a unit but do not move, so the current unit is still the first character.
    EXPECT_EQ(element->highlights().current, (Range{0, 1}));
    element->parseModePopUpButton()->selectItemWithTitle(std::string("line end"));
    element->setContentsFromString("");
    EXPECT_FALSE(element->highlights().current) << "an empty text has nothing to highlight";
    EXPECT_FALSE(element->highlights().onDeck);
    // No text is stored as an empty one. A deleted element differs: it answers nullopt, as the
    // last checks of the next test show.
    element->setContentsFromString(std::nullopt);
    EXPECT_EQ(element->fileString(), "");
}

TEST_F(FileElementTest, WhoHearsWhatAndWhichEditsAreTaken) {
    struct Case {
        const char* what;
        // Runs after the delegate is set on a fresh element, so the count holds the notices of
        // this one act and nothing from the setup.
        std::function<void(FileElement&)> act;
        int heard;
        std::string text;  // the whole text afterwards
    };
    const std::vector<Case> cases = {
        {"a unit choice (the action and the loaded preset)",
         [](FileElement& e) { e.parseModePopUpButton()->selectItemAtIndex(2); }, 2, FileElement::kDefaultText},
        {"a loop choice", [](FileElement& e) { e.loopModePopUpButton()->selectItemAtIndex(0); }, 2,
         FileElement::kDefaultText},
        {"Enter", [](FileElement& e) { e.textViewEnterKeyPressed("typed"); }, 1, "typed"},
        {"the end of an edit that changed the text",
         [](FileElement& e) {
             // The start of an edit must be announced first, because the end is judged against the
             // text the element already holds: different text is taken and heard once, equal text
             // is not heard at all.
             e.textDidBeginEditing();
             e.textDidEndEditing("edited");
         },
         1, "edited"},
        {"the end of an edit that changed nothing",
         [](FileElement& e) {
             e.textDidBeginEditing();
             e.textDidEndEditing(FileElement::kDefaultText);
         },
         0, FileElement::kDefaultText},
        {"a replaced text", [](FileElement& e) { e.setContentsFromString("new"); }, 1, "new"},
        {"a double-click (nothing moves yet)", [](FileElement& e) { e.textViewDoubleClicked(3); }, 0,
         FileElement::kDefaultText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<FileElement> e = FileElement::make();
        Ref<Owner> o = Owner::make();
        e->setDelegate(o);
        c.act(*e);
        EXPECT_EQ(o->used.load(), c.heard);
        EXPECT_EQ(e->fileString(), c.text);
        // Holds in every case, so an edit that changed nothing must also leave the editing state.
        EXPECT_FALSE(e->isBeingEdited());
        e->prepareToBeDeleted();
    }
    // A delegate without the callback is not kept; once deleted nothing is answered.
    element->setDelegate(Silent::make());
    // Setting an unfit delegate replaced the owner and did not leave it in place, so this step
    // reaches nobody and the owner's count stays 0.
    element->parseFwdButton()->setBoolValue(true);
    EXPECT_EQ(owner->used.load(), 0);
    element->prepareToBeDeleted();
    // After deletion the getters answer nullopt, not an empty string, so callers can tell a
    // deleted element from one with an empty text.
    EXPECT_EQ(element->currentString(), std::nullopt);
    EXPECT_EQ(element->fileString(), std::nullopt);
    EXPECT_TRUE(element->createSnapshot().isNull());
}

TEST_F(FileElementTest, SnapshotsKeepTheMenusAndButtonsButNotTheText) {
    element->setKey("txt");
    element->parseModePopUpButton()->selectItemWithTitle(std::string("line end"));
    element->loopModePopUpButton()->selectItemWithTitle(std::string("no loop"));
    // The receiver takes the forward button out of its default state. Without it "fwd" would be
    // missing from the snapshot just as "bck" is.
    element->parseFwdButton()->createNewReceiver();
    element->setContentsFromString("one\ntwo\n");
    const Value snap = element->createSnapshot();
    EXPECT_TRUE(snap.has("fwd"));
    EXPECT_FALSE(snap.has("bck")) << "a button in its default state is left out";
    EXPECT_TRUE(snap.has("LMde") && snap.has("ParsMdeB"));
    // Checks the element's own key as well as the field's name, so the text is not saved under
    // either.
    EXPECT_FALSE(snap.has("txt") || snap.has("fileString"));

    Ref<FileElement> other = FileElement::make();
    // Gives the load something to clear: the snapshot has no "bck", and a missing button must mean
    // its default state, not whatever it had before.
    other->parseBackButton()->createNewReceiver();
    Ref<Owner> o = Owner::make();
    other->setDelegate(o);
    other->loadSnapshot(snap);
    EXPECT_EQ(other->parseMode(), KXStringParser::kLine);
    EXPECT_EQ(other->loopMode(), KXStringParser::kNoLoop);
    EXPECT_EQ(other->parseFwdButton()->receiverArray()->lockCount(), 1u);
    EXPECT_EQ(other->parseBackButton()->receiverArray()->lockCount(), 0u) << "no \"bck\": reset";
    // The text stays that of the element being loaded; the saved element's two lines do not come
    // along.
    EXPECT_EQ(other->fileString(), FileElement::kDefaultText);
    // A lower bound, because the test does not fix how many notices one load makes.
    EXPECT_GE(o->used.load(), 2);

    // The older form: the buttons through the button converter, the menus from their titles.
    const Value older = Value::dictionary({{"parseBackButton", Value::dictionary({{"buttonValue", false}})},
                                           {"parseFwdButton", Value::dictionary({{"buttonValue", false}})},
                                           {"loopModePopUpButton", "no loop"},
                                           {"parseModePopUpButton", "sentence"}});
    // Stops here if the form is not recognised, since the checks on the converted snapshot would
    // mean nothing. A dictionary with a familiar key but the wrong type of value is refused just
    // below.
    ASSERT_TRUE(FileElement::_isB7SnapDict(older));
    EXPECT_FALSE(FileElement::_isB7SnapDict(Value::dictionary({{"parseBackButton", 1}})));
    // A dictionary that is not in the older form converts to null and is not passed through
    // unchanged.
    EXPECT_TRUE(FileElement::_convertB7SnapDict(Value::dictionary({{"x", 1}})).isNull());
    const Value converted = FileElement::_convertB7SnapDict(older);
    EXPECT_TRUE(converted.has("bck") && converted.has("fwd"));
    Ref<FileElement> third = FileElement::make();
    // The converter just rewrites the dictionary to the current keys; the ordinary load then reads
    // it.
    third->loadSnapshot(converted);
    EXPECT_EQ(third->parseMode(), KXStringParser::kSentence);
    EXPECT_EQ(third->loopMode(), KXStringParser::kNoLoop);

    // Snapshots of the wrong types, and menus that choose no item, change no mode.
    for (const Value& bad : {Value(3), Value("x"), Value::dictionary({{"LMde", 5}, {"ParsMdeB", "word"}}),
                             Value::dictionary({{"LMde", PopUpButtonUIObject::_convertB7MenuItemName("sometimes")},
                                                {"ParsMdeB", PopUpButtonUIObject::_convertB7MenuItemName("page")}})}) {
        // The same element takes all the bad snapshots in turn and is never set back, so its modes
        // must survive the whole series. In the third snapshot "word" names a real unit but is a
        // bare string where the menu's own snapshot belongs, so it is not taken. The last one is
        // well formed, but no item has the titles "sometimes" or "page".
        third->loadSnapshot(bad);
        EXPECT_EQ(third->parseMode(), KXStringParser::kSentence);
        EXPECT_EQ(third->loopMode(), KXStringParser::kNoLoop);
    }
    other->prepareToBeDeleted();
    third->prepareToBeDeleted();
}

TEST_F(FileElementTest, DescriptionsReachTheControls) {
    element->setKey("Text Input");
    element->setUIItemDescription("Layer 1");
    EXPECT_EQ(element->uiItemDescription(), "Layer 1 -> File UI 'Text Input'");
    // rfind with position 0 can match at the start and nowhere else, so this is a prefix test.
    // Each control may add its own part after the element's description.
    for (const Ref<KXUIObject>& c :
         {Ref<KXUIObject>(element->parseBackButton()), Ref<KXUIObject>(element->parseFwdButton()),
          Ref<KXUIObject>(element->loopModePopUpButton()), Ref<KXUIObject>(element->parseModePopUpButton())})
        EXPECT_EQ(c->uiItemDescription().rfind("Layer 1 -> File UI 'Text Input'", 0), 0u) << c->uiItemDescription();
}

// A host steps from its render thread while the main thread replaces the text and reads the
// highlights (run under TSan too).
TEST_F(FileElementTest, AHostSteppingOnItsThreadMeetsTheMainThreadSafely) {
    constexpr int kSteps = 2000;
    std::thread host([&] {
        for (int i = 0; i < kSteps; ++i) {
            // Each pass steps and then reads the current unit, so both take place while the other
            // thread swaps the text underneath.
            element->parseFwdButton()->setBoolValue(true);
            (void)element->currentString();
        }
    });
    for (int i = 0; i < kSteps; ++i) {
        // Alternates texts of 34 and 5 characters, so a range computed for the long one would run
        // past the short one if text and range were not replaced together.
        element->setContentsFromString(i % 2 ? "short" : "a longer text. With two sentences!");
        const FileElement::Highlights h = element->highlights();
        if (h.current) {
            // 34 is the length of the longer text, the furthest a highlighted unit can end.
            EXPECT_LE(h.current->end(), 34u);
        }
        // The index runs up to 29 while the short text has 5 characters, so on many odd rounds it
        // lies past the end: round 7 clicks at 7. The element must accept such an index.
        element->textViewDoubleClicked(i % 30);
    }
    // The host uses the element and its delegate, so it is joined before the total is read.
    host.join();
    // 2000 steps and 2000 replaced texts make 4000. The double-clicks add nothing, since they are
    // not reported.
    EXPECT_EQ(owner->used.load(), 2 * kSteps) << "every step and every replaced text was heard";
}

// A library item's text replaces the whole text; an item whose text cannot be read leaves none,
// and no item (or a deleted element) changes nothing.
TEST_F(FileElementTest, ALoadedItemGivesItsTextAndNoItemChangesNothing) {
    // A type local to this test with nothing but stringValue(), so loadFile must accept a shared
    // pointer to any type that has that method.
    struct Item {
        std::optional<std::string> text;
        std::optional<std::string> stringValue() const { return text; }
    };
    element->loadFile(std::make_shared<Item>(Item{"one two"}));
    EXPECT_EQ(element->fileString(), std::optional<std::string>("one two"));
    // The current unit restarts at the first word of the new text, with its trailing space as
    // after any replaced text.
    EXPECT_EQ(current(element), "one ");
    // A null pointer still carries its type, and it must leave the text alone. That differs from
    // the item below, which exists but has no text and so clears the old one.
    element->loadFile(std::shared_ptr<Item>());
    EXPECT_EQ(element->fileString(), std::optional<std::string>("one two"));
    element->loadFile(std::make_shared<Item>(Item{std::nullopt}));
    // Asks just that the old text is gone, and leaves open whether an empty text or none takes its
    // place.
    EXPECT_NE(element->fileString(), std::optional<std::string>("one two")) << "an unreadable item's text is none";
    Ref<FileElement> gone = FileElement::make();
    gone->prepareToBeDeleted();
    // Loading into a deleted element must not bring a text back, so fileString still answers
    // nullopt.
    gone->loadFile(std::make_shared<Item>(Item{"x"}));
    EXPECT_EQ(gone->fileString(), std::nullopt);
}
