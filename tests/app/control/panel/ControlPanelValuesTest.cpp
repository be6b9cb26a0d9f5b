/*
 * Builds a panel with a number control and a text control and sends messages straight to the nodes
 * the panel holds for them. Each case wraps one value in a message and checks whether a refusal
 * was logged. The setters append to two lists that are compared once after the loop, so a refused
 * value that still got through would show up as an extra entry.
 */
#include <gtest/gtest.h>

#include "app/control/panel/ControlPanel.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "tests/app/control/ControlTestSupport.h"

// What a panel's controls take from messages to their nodes: numbers and text, never bytes.
TEST(ControlPanelValues, NumbersAndTextReachTheSettersButBlobsNever) {
    std::vector<std::vector<double>> numbers;
    std::vector<std::string> texts;
    ControlDescription slider;
    slider.name = "opacity";
    slider.setNumbers = [&](const std::vector<double>& v) { numbers.push_back(v); };
    ControlDescription text;
    text.name = "title";
    text.kind = ControlDescription::Kind::Text;
    text.setText = [&](const std::string& t) { texts.push_back(t); };
    auto panel = ControlPanel::make({slider, text});
    // Refusals are logged once a second for each node: a run of its own nodes.
    const std::string base = controltest::uniquePath("/PanelValuesTest");
    panel->setBaseAddress(base);

    struct Case {
        const char* what;
        const char* control;
        OSCValue value;
        bool logged;
    };
    const Case cases[] = {
        {"a float", "opacity", OSCValue::createWithFloat(0.25f), false},
        {"a blob of a float's bytes", "opacity", OSCValue::createWithBlob({0x3E, 0x80, 0, 0}), true},
        {"a string", "title", OSCValue::createWithString("Intro"), false},
        {"a blob of text bytes", "title", OSCValue::createWithBlob({'O', 'u', 't', 'r', 'o'}), true},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that an earlier refusal can't count for a later one.
        logging::Capture log;
        auto msg = OSCMessage::createWithAddress(base + "/" + c.control);
        msg->addValue(c.value);
        panel->nodeNamed(c.control)->dispatchMessage(msg);
        EXPECT_EQ(log.contains("refused"), c.logged) << c.what;
    }
    // 0.25 is exact as a float, so plain equality still holds after widening to double.
    EXPECT_EQ(numbers, (std::vector<std::vector<double>>{{0.25}}));
    EXPECT_EQ(texts, (std::vector<std::string>{"Intro"}));
    panel->prepareToBeDeleted();
}
