#pragma once
// The static type table: uniform type identifiers, their file extensions and the identifiers
// each one conforms to. A content-type tree is the identifier, then all parents of each type
// on the way, following the last parent each time, up to "public.item" or a type without
// parents. Trees are cached under a read/write lock; any identifier seen before, or a chain
// of kMaxTreeLength, ends the walk, so a declaration cycle cannot loop.

#include <optional>
#include <string>
#include <vector>

namespace uttypes {

inline constexpr size_t kMaxTreeLength = 32;

// The identifier for a path extension (any case); "public.data" for an unknown one, and
// "public.folder" when isDirectory.
std::string typeForExtension(const std::string& extension, bool isDirectory = false);
// The identifier declared for an extension (any case); nullopt when none is.
std::optional<std::string> declaredTypeForExtension(const std::string& extension);
// The identifier for a file: by its extension, a folder for a directory.
std::string typeForPath(const std::string& path);
// The extensions declared for an identifier, lower case.
std::vector<std::string> extensionsForType(const std::string& uti);
// The identifier first, then what it conforms to (see above).
std::vector<std::string> typeTree(const std::string& uti);
bool conformsTo(const std::string& uti, const std::string& parent);
// Adds (or replaces) a declaration: identifier, extensions, direct parents. Used by kinds that
// bring their own types and by tests.
void declareType(const std::string& uti, const std::vector<std::string>& extensions,
                 const std::vector<std::string>& parents);

}  // namespace uttypes
