#pragma once
// The images live-source folders and items show as their icons when they have none of their own
// (drawn by scripts/make-source-icons into resources/library, installed in the resources folder).

#include <string>

#include "platform/foundation/Value.h"

class KXFile;

namespace sourceicons {
// The PNG bytes of the image of that name ("VideoInputs.png") in the resources folder, read on
// first use and kept; empty, with one log line, when the file is missing or holds no PNG. Any
// thread.
const Value::Data& named(const std::string& name);
// The item shows the image as its icon, kept over unloads.
void showByDefault(KXFile& item, const std::string& name);
}  // namespace sourceicons
