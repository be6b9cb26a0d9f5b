#pragma once
// Loading the shared button colour dictionary from the user defaults: the defaults, the
// "buttonColorDict" section of the archived "colors" default merged in, and before
// "colorVersion" 1 the "sync" sets reset to the defaults. A stored entry whose kind is not the
// one its key needs (a colour, text attributes of a colour and a font, a finite number) is
// left out with a log line, so the default stays.

#include "app/foundation/ground/ColorFamily.h"
#include "platform/foundation/UserDefaults.h"

namespace buttoncolors {

// The stored section with only the entries of the right kinds.
Value checkedStoredColors(const Value& stored);
// Merges the stored colours of defaults into dict, as the class set-up does once.
void loadStoredColors(const UserDefaults& defaults, ColorDict& dict);

}  // namespace buttoncolors
