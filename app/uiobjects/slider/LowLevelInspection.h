#pragma once
// Emptying the inspectors of every low-level item class that exists below the shell: sliders,
// buttons, pop-ups, the four receiver kinds and the MIDI, OSC and DMX senders. The shell adds
// the classes of higher layers and installs the whole as the toolkit's uninspect service. Main
// thread.

#include <typeinfo>

namespace lowlevelinspection {
void uninspectLowLevelUIItems();
// Every class but except (none when null).
void uninspectLowLevelUIItemsExcept(const std::type_info* except);

// Empties the inspector of each class given (its uninspectAll) but except's.
template <class... Classes>
void uninspectAllBut(const std::type_info* except) {
    ((except && typeid(Classes) == *except ? void() : Classes::uninspectAll()), ...);
}
}  // namespace lowlevelinspection
