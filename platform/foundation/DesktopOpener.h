#pragma once
// Hands an address (a web page, a mailto: message) to the desktop's opener. Under the test
// suite it is only logged; tests read what would have been opened.

#include <string>
#include <vector>

namespace desktop {
void open(const std::string& address);
// What open() was asked for under the test suite, in order.
std::vector<std::string> openedUnderTest();
}  // namespace desktop
