#pragma once
// The demo project shipped in the resources folder names its media by where they were when it
// was written; the media themselves are made at build time into the "Demo Media" folder beside
// it. Opening the demo reads it, points every such path into the folder it has now (in the file
// and in the archives it embeds) and opens that copy, so the shipped file is never written and
// no user project is ever rewritten.

#include <string>

#include "platform/foundation/Value.h"

namespace demoproject {

inline constexpr const char* kMediaFolderName = "Demo Media";

// The same value with each absolute path whose parent folder is "Demo Media" pointing to that
// file name in `mediaFolder`; binary property lists inside data (up to 8 deep) are rewritten
// alike, and stored again only where something changed.
Value withMediaIn(const Value& value, const std::string& mediaFolder);

// Writes the demo at `demoPath`, resolved against `mediaFolder`, as an XML property list at
// `copyPath`. False (error set, nothing written) when the demo is no readable property list or
// the copy cannot be written.
bool writeResolvedCopy(const std::string& demoPath, const std::string& mediaFolder, const std::string& copyPath,
                       std::string* error);

}  // namespace demoproject
