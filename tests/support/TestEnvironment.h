#pragma once
// Test process set-up: a private JEXO_HOME (removed at exit), the offscreen Qt platform,
// the under-test flag that keeps sockets on loopback, and a watchdog that prints the threads'
// stacks of a process still running after JEXO_TEST_WATCHDOG seconds (default 90; 0 turns it
// off).

#include <string>

namespace testenv {
void prepare();
// The temporary home folder prepared for this process.
const std::string& homeFolder();
// A fresh empty folder below the home folder.
std::string makeTempFolder(const std::string& prefix = "t");
}  // namespace testenv
