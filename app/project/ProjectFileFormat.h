#pragma once
// The project file: a property-list dictionary (written as XML, read in any form) holding the
// version record "projVers" (a keyed archive of {"dt", "vsn"}), one entry per project section
// and "pvn", whose only accepted value is 1. Reading checks everything before anyone acts on
// it: a file that is not a dictionary, has no "pvn", a "pvn" other than 1, or comes from the
// previous generation ("jexo") is refused with a reason. Stateless; any thread.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace projectfile {

inline constexpr const char* kExtension = "jexo5";
inline constexpr const char* kOlderExtension = "jexo";
inline constexpr const char* kVersionRecordKey = "projVers";
inline constexpr const char* kVersionKey = "pvn";
inline constexpr int kVersion = 1;
// The build that a new project's record names.
inline constexpr const char* kBundleVersion = "5.0";
// The previous file is kept beside a saved one under this suffix.
inline constexpr const char* kBackupSuffix = ".bak";

enum class Problem {
    None,
    Unreadable,       // missing, empty, truncated or not a property list
    NotADictionary,   // a property list whose root is no dictionary
    NoVersion,        // a dictionary without "pvn": an older file this build does not convert
    UnknownVersion,   // "pvn" present but not 1
    OlderGeneration,  // a "jexo" file
};

struct ReadResult {
    std::optional<Value> dictionary;  // set only when problem is None
    Problem problem = Problem::None;
    std::string detail;  // the reader's error text, when it gave one
};

ReadResult parse(const Value::Data& bytes);
ReadResult readFile(const std::string& path);

// Writes the dictionary as XML through a temporary file beside the path that replaces it only
// once written whole; the previous file is kept as "<path>.bak" and temporary files of
// processes that ended are removed first. False (error set, the files as they were) on failure.
bool writeFile(const std::string& path, const Value& dictionary, std::string* error);

// {"dt": now, "vsn": the bundle version}.
Value newVersionRecord();
// The record stored under "projVers" (a keyed archive, or a dictionary already decoded); nullopt
// when it is missing, decodes to nothing or lacks a date "dt" and a string "vsn".
std::optional<Value> versionRecord(const Value& stored);
Value archivedVersionRecord(const Value& record);

// The path with ".jexo5" appended unless its extension already is "jexo5".
std::string withProjectExtension(const std::string& path);
std::string extensionOf(const std::string& path);
// The file name without its extension; "<Unsaved Project>" for an empty path.
std::string titleForPath(const std::string& path);
inline constexpr const char* kUntitled = "<Unsaved Project>";

}  // namespace projectfile
