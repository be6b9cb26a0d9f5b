#pragma once
// What the control inspectors share: reducing a setting over several inspected objects to one
// value or "mixed", showing that in a three-state switch, reading a clicked switch (a mixed
// one turns on first), and reading a number typed into a field (an arithmetic expression or
// a plain number; anything else, and any non-finite result, is no number). Main thread.

#include <optional>
#include <string>

#include "platform/ui/Button.h"

namespace inspectorcontrols {

// The value every added item shares, or mixed.
template <class T>
struct Shared {
    std::optional<T> value;
    bool mixed = false;
    void add(const T& v) {
        if (mixed) return;
        if (!value)
            value = v;
        else if (!(*value == v))
            mixed = true;
    }
    // The shared value; nullopt when mixed or empty.
    std::optional<T> common() const { return mixed ? std::nullopt : value; }
};

void showState(ui::Button& button, const Shared<bool>& state);
// The state of a clicked switch: a mixed one is turned on first.
bool switchIsOn(ui::Button& button);
bool switchIsOn(Object* sender);
// The number in the text, or nullopt.
std::optional<double> parseNumber(const std::string& text);
// Decimal style with at least one fraction digit (0.5, 0.015625, 2.0).
std::string formatNumber(double v);

}  // namespace inspectorcontrols
