#pragma once
// The decisions of relinking missing media, apart from any search or window: how a missing
// name goes into a metadata query, which found file may be taken without asking, and where a
// missing file's sibling is looked for once one file of the folder was found elsewhere. Paths
// come from project files (untrusted): every candidate stays inside the folders searched.

#include <optional>
#include <string>
#include <vector>

namespace relinkrules {

// A name as a literal inside a double-quoted query string: `\`, `"`, `*` and `?` escaped.
std::string escapeQueryText(const std::string& name);
// The query for files named like `name` (its whole name, or its base name and of that kind).
std::string nameQuery(const std::string& fileName, const std::string& kindQuery);
// How far from a stored creation date a file may have been created to be found by it.
inline constexpr double kCreationDateWindow = 0.05;
// The query for files created within the window of `created` (seconds since the reference
// date). The bounds are absolute: a query that starts late still looks at the same times.
std::string creationDateQuery(double created);
// Last path component, and the same without its extension.
std::string lastComponent(const std::string& path);
std::string baseName(const std::string& fileName);
bool equalIgnoringCase(const std::string& a, const std::string& b);
bool startsWithIgnoringCase(const std::string& text, const std::string& prefix);

// A result of a search, as the decision sees it.
struct Candidate {
    std::string path;
    bool sameKind = false;   // of the missing media's kind
    bool relinkable = true;  // a library kind takes it and it allows automatic relinking
};

enum class Choice { Take, Ask, Skip };
struct Decision {
    Choice choice = Choice::Skip;
    size_t index = 0;  // the candidate taken (Take) or offered first (Ask)
};

// The first search (by name): only one relinkable candidate of the missing file's own name
// (ignoring case) is taken without asking, and only when asking is not wanted; a manual run
// always asks when there is anything to offer; an automatic run skips the rest.
Decision decideByName(const std::string& missingPath, const std::vector<Candidate>& found, bool automatic);
// The fallback search (by creation date where one is stored, else by base name and kind): one
// relinkable candidate of the same kind is taken automatically; the rest as above.
Decision decideFallback(const std::vector<Candidate>& found, bool automatic);

// Lexically normal absolute form ("." and ".." folded, doubled "/" removed); nothing for a
// relative path or one that climbs above "/".
std::optional<std::string> normalPath(const std::string& path);
// Whether path lies in folder, on whole components (folder itself counts).
bool isInside(const std::string& path, const std::string& folder);
// Whether the path, with every symlink of it resolved, lies inside one of the folders (their
// symlinks resolved as well); a path that does not exist, or whose links loop, is not.
bool existsInsideFolders(const std::string& path, const std::vector<std::string>& folders);

// Once `oldPath` was found at `newPath`: where `siblingOldPath` is looked for. The move is the
// part the two paths do not share at their ends, on whole components, and it needs the file
// name to be the same (ignoring case); a sibling outside the old folder has none.
std::optional<std::string> relatedPath(const std::string& oldPath, const std::string& newPath,
                                       const std::string& siblingOldPath);

}  // namespace relinkrules
