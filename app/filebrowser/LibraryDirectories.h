#pragma once
// What the browser's tables ask of a directory, whatever its kind: adding, moving and removing
// items by path, and a row's value for a column's key.

#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class KXFile;

namespace librarydirs {
// Moves (or copies) the library paths into the directory at the index (-1: the end); false
// for a directory that takes no items.
bool insertPaths(const Ref<KXFile>& directory, const std::vector<std::string>& paths, long index, bool copy);
// Removes the items (a media page leaves an empty placeholder for each clip); false when the
// directory does not remove items.
bool removeFiles(const Ref<KXFile>& directory, const std::vector<Ref<KXFile>>& files);
// Asks ("Warning!") before removing the items from the directory, and empties the file
// inspector after; refused with a log line while a full-screen output would hide the question.
// True when they were removed.
bool confirmAndRemoveFiles(const Ref<KXFile>& directory, const std::vector<Ref<KXFile>>& files);
// Appends items to a collection, in order.
bool appendFiles(const Ref<KXFile>& directory, const std::vector<Ref<KXFile>>& files);
// The item's value for a column's key ("fileName", "filePath", "kind", "fileDescription",
// "fileInfo", "durationInSeconds", metadata attributes, ...); null for none.
Value valueForKey(const Ref<KXFile>& file, const std::string& key);
}  // namespace librarydirs
