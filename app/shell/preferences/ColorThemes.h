#pragma once
// Colour-theme files: a colour set (the keyed archive of one dictionary, one section per part
// of the interface) in a file named "<theme>.jexocolors". Files come from the user's themes
// folder and the shared one, so they are decoded with the strict keyed-archive decoder and
// checked before anything uses them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace colorthemes {
inline constexpr const char* kExtension = ".jexocolors";

// The decoded colour set when the bytes are a keyed archive of a dictionary whose known
// sections are dictionaries; nullopt otherwise.
std::optional<Value> decodeColorSet(const Value::Data& bytes);
// The themes folder inside a parent folder: an existing "Themes" or "themes" is reused, else
// "Themes" is named (create makes it, mode 0755).
std::string themesFolderIn(const std::string& parent, bool create);
// The theme names (file names without the extension) of the folders, each once, sorted
// without regard to case; nothing once stopped says so.
std::vector<std::string> listThemes(const std::vector<std::string>& folders,
                                    const std::function<bool()>& stopped = nullptr);
// A name a theme may be exported under: not empty, no "/" and no leading ".".
bool isValidExportName(const std::string& name);
// Writes the bytes to "<folder>/<name>.jexocolors" (temporary file, then rename); false with
// the reason in *error when the write failed.
bool writeTheme(const std::string& folder, const std::string& name, const Value::Data& bytes, std::string* error);
// The bytes of a file, nullopt when it can't be read or is larger than the limit.
std::optional<Value::Data> readFile(const std::string& path, size_t limit = 16 * 1024 * 1024);
}  // namespace colorthemes
