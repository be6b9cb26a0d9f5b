/*
 * Checks an OSC value editor by calling its handlers directly, with no user input. One test runs a
 * table of types, values, hints and value lists through setType on a single view and compares the
 * control that is visible with the expected one. The other changes a control, calls that control's
 * handler and looks at what the action block received. A handler reads the control's state, so the
 * state has to be set before the handler is called.
 */
#include <gtest/gtest.h>

#include "app/oscquery/OSCValueView.h"
#include "platform/ui/Menu.h"

namespace {
struct Edited {
    // Counted apart from last, because sending the same value twice leaves last unchanged.
    int calls = 0;
    std::optional<OSCValue> last;
};

// The block keeps a reference to e, so e must outlive the view. A caller that declares e first
// gets this from the reverse order of destruction.
Ref<OSCValueView> editor(Edited& e) {
    auto v = OSCValueView::initWithFrame(gfx::Rect(0, 0, 160, 22));
    v->setActionBlock([&e](const std::optional<OSCValue>& x) {
        ++e.calls;
        e.last = x;
    });
    return v;
}
}  // namespace

TEST(OSCValueView, TheTypeAndHintPickTheControlAndItsText) {
    auto v = OSCValueView::initWithFrame(gfx::Rect(0, 0, 160, 22));
    // The float 7 equals the last integer in number, so the pop-up row shows that entries are
    // chosen by type as well as by value.
    const std::vector<OSCValue> vals{OSCValue::createWithInt(3), OSCValue::createWithFloat(7),
                                     OSCValue::createWithInt(7)};
    struct Case {
        const char* name;
        int32_t type;
        std::optional<OSCValue> value;
        int64_t hint;
        const std::vector<OSCValue>* vals;
        // Taken from the view before the first setType, so the table relies on the controls
        // existing from construction and staying the same objects. Null means that no control may
        // show.
        ui::View* shown;
        std::string text;
    } cases[] = {
        {"int as text", 1, OSCValue::createWithInt(7), 0, nullptr, v->textField.get(), "7"},
        {"int toggle", 1, OSCValue::createWithInt(7), 8, nullptr, v->toggle.get(), ""},
        {"int button", 1, OSCValue::createWithInt(7), 4, nullptr, v->button.get(), ""},
        {"int pop-up", 1, OSCValue::createWithInt(7), 2, &vals, v->popUpButton.get(), "7"},
        {"ranged int", 1, OSCValue::createWithInt(7), 1, nullptr, v->slider.get(), ""},
        {"float six decimals", 2, OSCValue::createWithFloat(0.5f), 0, nullptr, v->textField.get(), "0.500000"},
        {"float slider", 2, OSCValue::createWithFloat(0.5f), 1, nullptr, v->slider.get(), ""},
        {"a value of another type is dropped", 1, OSCValue::createWithFloat(0.5f), 0, nullptr, v->textField.get(), ""},
        {"long long", 5, OSCValue::createWithLongLong(1LL << 40), 0, nullptr, v->textField.get(), "1099511627776"},
        {"double", 6, OSCValue::createWithDouble(0.25), 0, nullptr, v->textField.get(), "0.250000"},
        {"string", 3, OSCValue::createWithString("saw"), 0, nullptr, v->textField.get(), "saw"},
        {"char", 7, OSCValue::createWithChar('q'), 0, nullptr, v->textField.get(), "q"},
        {"colour", 8, OSCValue::createWithColor({1, 0, 0, 1}), 0, nullptr, v->colorWell.get(), ""},
        {"bool", 10, OSCValue::createWithBool(true), 0, nullptr, v->toggle.get(), ""},
        {"nil", 11, OSCValue::createWithNil(), 0, nullptr, v->button.get(), ""},
        {"infinitum", 12, OSCValue::createWithInfinity(), 0, nullptr, v->button.get(), ""},
        {"MIDI", 9, std::nullopt, 0, nullptr, v->labelField.get(), ""},
        {"blob", 14, std::nullopt, 0, nullptr, v->labelField.get(), ""},
        {"unknown", 99, std::nullopt, 0, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        // The view is reused, so each row also checks that the control of the row before is hidden
        // again.
        v->setType(c.type, c.value, c.hint, c.vals);
        EXPECT_EQ(v->visibleControl(), c.shown) << c.name;
        int visible = 0;
        for (const auto& sub : v->subviews()) visible += sub->isHidden() ? 0 : 1;
        EXPECT_EQ(visible, c.shown ? 1 : 0) << c.name << ": exactly one control shows";
        if (c.shown == v->textField.get()) {
            EXPECT_EQ(v->textField->stringValue(), c.text) << c.name;
        }
        if (c.shown == v->popUpButton.get()) {
            EXPECT_EQ(v->popUpButton->itemTitles(), (std::vector<std::string>{"3", "7"})) << "the float is left out";
            EXPECT_EQ(v->popUpButton->titleOfSelectedItem(), c.text);
        }
    }
    // An integer other than 0 and 1 still turns the toggle on.
    v->setType(1, OSCValue::createWithInt(7), 8, nullptr);
    EXPECT_EQ(v->toggle->state(), ui::ControlState::On);
}

TEST(OSCValueView, EditsReachTheBlockAsOSCValues) {
    Edited e;
    auto v = editor(e);

    v->setType(2, OSCValue::createWithFloat(0.5f), 0, nullptr);
    v->textField->setStringValue("0.25");
    v->textFieldUsed(v->textField.get());
    // One call, so setting the string alone sends nothing. Asserted because the next line
    // dereferences last.
    ASSERT_EQ(e.calls, 1);
    // 0.25 has an exact binary form, so the comparison needs no tolerance.
    EXPECT_EQ(*e.last, OSCValue::createWithFloat(0.25f));
    EXPECT_EQ(*v->value(), OSCValue::createWithFloat(0.25f));

    // Typed text makes a value of the type; a time tag is not typed in, so nothing is sent.
    v->setType(1, std::nullopt, 0, nullptr);
    v->textField->setStringValue("4");
    v->textFieldUsed(v->textField.get());
    EXPECT_EQ(*e.last, OSCValue::createWithInt(4));
    v->setType(4, std::nullopt, 0, nullptr);
    v->textFieldUsed(v->textField.get());
    EXPECT_EQ(e.calls, 2);

    // Buttons send whenever there is a block: the integer 1 each time, a nil value for nil.
    v->setType(1, OSCValue::createWithInt(0), 4, nullptr);
    v->buttonUsed(v->button.get());
    v->buttonUsed(v->button.get());
    // Two earlier edits plus two clicks. The second click sends although the value was already 1.
    EXPECT_EQ(e.calls, 4);
    EXPECT_EQ(*e.last, OSCValue::createWithInt(1));
    v->setType(11, std::nullopt, 0, nullptr);
    v->buttonUsed(v->button.get());
    // Nil arrives as a value of type Nil, which is not the same as an empty optional.
    ASSERT_TRUE(e.last);
    EXPECT_EQ(e.last->type(), OSCValueType::Nil);

    // A boolean's toggle turned off sends NO.
    v->setType(10, OSCValue::createWithBool(true), 0, nullptr);
    v->toggle->setState(ui::ControlState::Off);
    v->toggleUsed(v->toggle.get());
    EXPECT_EQ(*e.last, OSCValue::createWithBool(false));

    // A pop-up entry sends its value; an entry without one sends nothing.
    const std::vector<OSCValue> vals{OSCValue::createWithString("sine"), OSCValue::createWithString("saw")};
    v->setType(3, OSCValue::createWithString("sine"), 2, &vals);
    v->popUpButton->selectItemAtIndex(1);
    v->popUpButtonUsed(v->popUpButton.get());
    EXPECT_EQ(*e.last, OSCValue::createWithString("saw"));
    const int before = e.calls;
    // Added to the control directly, at index 2, behind the two entries that came from vals, so
    // there is no value for it.
    v->popUpButton->addItemWithTitle("stray");
    v->popUpButton->selectItemAtIndex(2);
    v->popUpButtonUsed(v->popUpButton.get());
    EXPECT_EQ(e.calls, before);

    // A ranged integer's slider sends the nearest integer.
    v->setType(1, OSCValue::createWithInt(0), 1, nullptr);
    v->slider->setRange(0, 100);
    // Rounding gives 42 where cutting off the fraction would give 41, so this value tells the two
    // apart.
    v->slider->setValue(41.6);
    v->sliderUsed(v->slider.get());
    EXPECT_EQ(*e.last, OSCValue::createWithInt(42));
}
