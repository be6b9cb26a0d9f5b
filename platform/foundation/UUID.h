#pragma once
// Random (version 4) UUIDs in their canonical text form.

#include <string>

namespace uuid {
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper-case hexadecimal.
std::string create();
// True for the canonical 8-4-4-4-12 form in either case.
bool isValid(const std::string& text);
}  // namespace uuid
