#pragma once
// The attributes a predicate over files reads, limited to the names it compares: a filter over
// a few of them need not copy every file's whole metadata on each keystroke.

#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class KXFile;

// What KXFile::predicateAttributes() holds under those names ("*" among them: all of it).
Value::Dictionary predicateAttributesNamed(const KXFile& file, const std::vector<std::string>& names);
