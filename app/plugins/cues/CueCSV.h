#pragma once
// The comma-separated text of cue-list files: records of fields separated by commas, ended by
// a line feed (a carriage return before it is dropped); a field holding a comma, a double
// quote or a line break is quoted with inner quotes doubled; a line that begins with "#" is a
// comment. A UTF-8 byte-order mark at the start is skipped.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cuecsv {
struct Document {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> comments;
};

// Larger files are refused.
inline constexpr size_t kMaxRecords = 100000;
inline constexpr size_t kMaxFieldsPerRecord = 64;
inline constexpr size_t kMaxFileBytes = size_t(16) << 20;

// The text of the cue-list file at `path`; nullopt, with the reason in *error, for a file that is not
// a regular file or holds more than kMaxFileBytes (refused before it is read).
std::optional<std::string> readFile(const std::string& path, std::string* error = nullptr);

// nullopt, with the reason in *error, for an unterminated quote, text after a closing quote,
// more than kMaxRecords records or kMaxFieldsPerRecord fields.
std::optional<Document> parse(std::string_view text, std::string* error = nullptr);

// One field as the file holds it (quoted when needed; a leading "#" or byte-order mark is quoted
// too, so that a record never reads as a comment and a file never begins with a mark it lacks).
std::string field(std::string_view text);
std::string record(const std::vector<std::string>& fields);
// "#" and the text, one comment line per line of it.
std::string comment(std::string_view text);
}  // namespace cuecsv
