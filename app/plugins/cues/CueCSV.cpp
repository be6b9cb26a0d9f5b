/*
 * Turns cue-list text into records and comments, and writes them back in the same form. parse
 * makes one pass over the bytes: characters gather in `current`, a comma moves that into `fields`,
 * and a line end moves `fields` into the document, with the limits tested at each move. A failure
 * ends the pass with nullopt, so a caller gets no partial document. field quotes what parse would
 * otherwise split, skip or take for a comment.
 */
#include "app/plugins/cues/CueCSV.h"

#include "platform/foundation/RegularFile.h"

namespace cuecsv {
namespace {
bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}
}  // namespace

std::optional<std::string> readFile(const std::string& path, std::string* error) {
    return regularfile::read(path, kMaxFileBytes, error);
}

std::optional<Document> parse(std::string_view text, std::string* error) {
    // Left in place, the mark would stick to the first field, or hide a "#" that opens the file.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // UTF-16 text and binary files would read as records of junk and become empty cues. Other
    // 8-bit text is read as before.
    const bool utf16Mark = text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF";
    if (utf16Mark || text.find('\0') != std::string_view::npos) {
        fail(error, "the file is not UTF-8 text (UTF-16 or binary data)");
        return std::nullopt;
    }
    Document doc;
    std::vector<std::string> fields;
    std::string current;
    size_t i = 0;
    const size_t n = text.size();
    // True only between records. It keeps a "#" further along a line as plain data, and at the end
    // it tells a finished last line from one without a line feed.
    bool atLineStart = true;
    // Counted at every field, so that a line of commas is refused before it holds millions.
    auto endField = [&]() -> bool {
        fields.push_back(std::move(current));
        current.clear();
        if (fields.size() > kMaxFieldsPerRecord)
            return fail(error, "more than " + std::to_string(kMaxFieldsPerRecord) + " fields in a record");
        return true;
    };
    // Adds the field still in `current` before closing the record, so the line "a," gives two
    // fields and a blank line gives a record of one empty field. The limit is tested again because
    // this last field has not passed through endField.
    auto endRecord = [&]() -> bool {
        fields.push_back(std::move(current));
        current.clear();
        if (fields.size() > kMaxFieldsPerRecord)
            return fail(error, "more than " + std::to_string(kMaxFieldsPerRecord) + " fields in a record");
        doc.records.push_back(std::move(fields));
        fields.clear();
        if (doc.records.size() > kMaxRecords)
            return fail(error, "more than " + std::to_string(kMaxRecords) + " records");
        return true;
    };
    while (i < n) {
        if (atLineStart && text[i] == '#') {
            size_t end = text.find('\n', i);
            if (end == std::string_view::npos) end = n;
            std::string_view line = text.substr(i + 1, end - i - 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            doc.comments.emplace_back(line);
            // With no line feed left, i becomes n + 1 and the loop ends; atLineStart is still
            // true, so no empty record follows the comment.
            i = end + 1;
            continue;
        }
        atLineStart = false;
        const char c = text[i];
        // A quote opens a quoted field only as its first character; in ab"c it is kept as data.
        if (c == '"' && current.empty()) {
            // A quoted field: up to the closing quote, doubled quotes kept once.
            size_t j = i + 1;
            bool closed = false;
            while (j < n) {
                if (text[j] == '"') {
                    if (j + 1 < n && text[j + 1] == '"') {
                        current.push_back('"');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                current.push_back(text[j++]);
            }
            if (!closed) {
                fail(error, "a quoted field is not closed");
                return std::nullopt;
            }
            if (j < n && text[j] == '\r' && j + 1 < n && text[j + 1] == '\n') ++j;
            if (j < n && text[j] != ',' && text[j] != '\n') {
                fail(error, "text after a closing quote");
                return std::nullopt;
            }
            i = j;
            if (i < n && text[i] == ',') {
                if (!endField()) return std::nullopt;
                ++i;
                continue;
            }
            if (i < n && text[i] == '\n') {
                if (!endRecord()) return std::nullopt;
                ++i;
                atLineStart = true;
            }
            continue;
        }
        if (c == ',') {
            if (!endField()) return std::nullopt;
            ++i;
            continue;
        }
        if (c == '\n' || (c == '\r' && i + 1 < n && text[i + 1] == '\n')) {
            if (!endRecord()) return std::nullopt;
            i += c == '\r' ? 2 : 1;
            atLineStart = true;
            continue;
        }
        current.push_back(c);
        ++i;
    }
    // Closes a last record that has no line feed; after a final line feed all three tests fail and
    // no extra record appears.
    if (!atLineStart || !current.empty() || !fields.empty())
        if (!endRecord()) return std::nullopt;
    return doc;
}

std::string field(std::string_view text) {
    // A field that begins with "#" or a byte-order mark is quoted too: at a line start it would read
    // as a comment, and at the file's start as a mark the reader skips or refuses.
    const bool markFirst =
        text.starts_with("\xEF\xBB\xBF") || text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
    const bool quote =
        text.find_first_of(",\"\r\n") != std::string_view::npos || (!text.empty() && text[0] == '#') || markFirst;
    // For example, a "b", c is written as "a ""b"", c", and parse turns each doubled quote back
    // into one.
    if (!quote) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// A record of no fields writes the same bare line feed as one empty field, and parse reads it back
// as the latter.
std::string record(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out.push_back(',');
        out += field(fields[i]);
    }
    out.push_back('\n');
    return out;
}

std::string comment(std::string_view text) {
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        out += "#" + std::string(text.substr(start, end == std::string_view::npos ? end : end - start)) + "\n";
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}
}  // namespace cuecsv
