/*
 * Shows a setting shared by several objects in a three-state switch, reads that switch back after
 * a click, and turns typed text into numbers and numbers into text. showState leaves a tag on a
 * switch it shows as mixed, and switchIsOn uses that tag to turn the switch on, whatever state the
 * click gave it. The tag is cleared by that reading, so later clicks count as they stand.
 */
#include "app/control/inspectors/InspectorControls.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/foundation/additions/MathExpression.h"

namespace inspectorcontrols {

namespace {
// Marks a switch that shows the mixed state, whatever a click made of it since.
constexpr long kShowsMixedTag = 0x6d697864;
}  // namespace

void showState(ui::Button& button, const Shared<bool>& state) {
    button.setAllowsMixedState(state.mixed);
    if (state.mixed) {
        button.setState(ui::ControlState::Mixed);
        button.setTag(kShowsMixedTag);
        return;
    }
    // Only the tag set here is cleared, so a tag the button carries for another purpose survives.
    if (button.tag() == kShowsMixedTag) button.setTag(0);
    button.setState(state.value.value_or(false) ? ui::ControlState::On : ui::ControlState::Off);
}

bool switchIsOn(ui::Button& button) {
    if (button.state() == ui::ControlState::Mixed || button.tag() == kShowsMixedTag) {
        button.setTag(0);
        button.setAllowsMixedState(false);
        button.setState(ui::ControlState::On);
    }
    return button.state() == ui::ControlState::On;
}

bool switchIsOn(Object* sender) {
    auto* b = dynamic_cast<ui::Button*>(sender);
    return b && switchIsOn(*b);
}

std::optional<double> parseNumber(const std::string& text) {
    if (auto v = mathexpr::evaluate(text)) return v;
    std::string trimmed = text;
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.pop_back();
    size_t start = 0;
    while (start < trimmed.size() && std::isspace(static_cast<unsigned char>(trimmed[start]))) ++start;
    if (start == trimmed.size()) return std::nullopt;
    double v = 0;
    const char* first = trimmed.data() + start;
    const char* last = trimmed.data() + trimmed.size();
    auto [ptr, ec] = std::from_chars(first, last, v);
    // from_chars stops at the first character it can't use, so 12abc is refused because ptr falls
    // short of last.
    if (ec != std::errc() || ptr != last || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string formatNumber(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", v);
    std::string s = text;
    // A bare integer gets a fraction: 2 prints as 2 and becomes 2.0, while 0.5 and 1e+20 stay as
    // they are.
    if (s.find_first_of(".eE") == std::string::npos && std::isfinite(v)) s += ".0";
    return s;
}

}  // namespace inspectorcontrols
