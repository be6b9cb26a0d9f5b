#pragma once
// Path-string helpers of the library items (slash-separated, no file-system access).

#include <string>

namespace kxpath {
std::string lastComponent(const std::string& path);
// The last component's extension without the dot; empty for none (or a leading dot only).
std::string extension(const std::string& path);
std::string deletingExtension(const std::string& name);
std::string deletingLastComponent(const std::string& path);
std::string appending(const std::string& dir, const std::string& component);
// One path component: not empty, ".", "..", and no "/" or NUL.
bool isSingleComponent(const std::string& name);
// ASCII letters in lower case (names, extensions, type identifiers).
std::string lowerCase(std::string s);
// The extension in lower case.
std::string lowerExtension(const std::string& path);
bool hasPrefix(const std::string& s, const std::string& prefix);
}  // namespace kxpath
