#pragma once
// Modules beside the layer libraries (the frameworks folder) that a layer loads when it is first
// used, so a session that never needs them never loads them and their libraries. A module stays
// loaded until exit.

#include <string>

namespace modules {

// The address of `symbol` in the module file `name` beside this library, loading the
// module on the first call; nullptr (with a log line, once per module) when it cannot be loaded
// or lacks the symbol. Any thread.
void* symbol(const std::string& name, const char* symbol);

}  // namespace modules
