/*
 * Turns text into callbacks in one forward pass over its bytes. The parser holds the text itself,
 * and parse() walks it with a single position, record by record and field by field. Delegate and
 * options have to be set before parse(), since everything is reported while it runs. After invalid
 * text or an open quote the error is reported first and the end of the document after it.
 */
#include "app/outputs/csv/CSVParser.h"

#include <cstdint>

#include "platform/foundation/RegularFile.h"
#include "platform/foundation/UTF8.h"

namespace {
class NullDelegate : public CSVParserDelegate {};
}  // namespace

Ref<CSVParser> CSVParser::initWithContentsOfCSVFile(const std::string& path, char delimiter) {
    std::optional<std::string> text = regularfile::read(path, kMaxFileSize);
    if (!text) return nullptr;
    return initWithString(std::move(*text), delimiter);
}

Ref<CSVParser> CSVParser::initWithString(std::string text, char delimiter) {
    if (text.size() > kMaxFileSize) return nullptr;
    return makeObject<CSVParser>(std::move(text), delimiter);
}

bool CSVParser::parse() {
    NullDelegate none;
    CSVParserDelegate& d = delegate_ ? *delegate_ : none;
    std::string_view text = text_;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    d.parserDidBeginDocument();
    if (!utf8::isValid(text)) {
        d.parserDidFailWithError("the file is not UTF-8 text");
        d.parserDidEndDocument();
        return false;
    }

    size_t pos = 0, line = 0;
    auto atLineEnd = [&](size_t p) { return p >= text.size() || text[p] == '\n' || text[p] == '\r'; };
    while (pos < text.size()) {
        // Asked only between lines, so a delegate that wants to stop in mid-line still gets the
        // remaining fields and the end of that line.
        if (d.parserShouldStop()) break;
        ++line;
        if (recognizesComments_ && text[pos] == '#') {
            size_t end = pos;
            while (!atLineEnd(end)) ++end;
            d.parserDidReadComment(std::string(text.substr(pos + 1, end - pos - 1)));
            pos = end;
            if (pos < text.size() && text[pos] == '\r') ++pos;
            if (pos < text.size() && text[pos] == '\n') ++pos;
            continue;
        }
        d.parserDidBeginLine(line);
        size_t index = 0;
        for (;;) {
            std::string field;
            if (pos < text.size() && text[pos] == '"') {
                const size_t open = pos++;
                bool closed = false;
                while (pos < text.size()) {
                    if (text[pos] == '"') {
                        // The field "a""b" gives a"b: the pair adds one quote and reading goes on,
                        // whereas a lone quote closes the field.
                        if (pos + 1 < text.size() && text[pos + 1] == '"') {
                            field += '"';
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        closed = true;
                        break;
                    }
                    field += text[pos++];
                }
                if (!closed) {
                    d.parserDidFailWithError("unterminated quote in line " + std::to_string(line) +
                                             " (opened at byte " + std::to_string(open) + ")");
                    d.parserDidEndDocument();
                    return false;
                }
                // The slice leaves out both enclosing quotes but keeps doubled ones inside: for
                // "ab" opened at 0, pos is 4 and the length 4 - 0 - 2 = 2.
                if (!sanitizesFields_) field = "\"" + std::string(text.substr(open + 1, pos - open - 2)) + "\"";
                // Text after the closing quote belongs to the field, as spreadsheet programs read it.
                while (!atLineEnd(pos) && text[pos] != delimiter_) field += text[pos++];
            } else {
                while (!atLineEnd(pos) && text[pos] != delimiter_) field += text[pos++];
            }
            d.parserDidReadField(field, index++);
            // A delimiter is followed by another field even at the end of the text, so "a,"
            // reports "a" and then an empty field at index 1.
            if (pos < text.size() && text[pos] == delimiter_) {
                ++pos;
                continue;
            }
            break;
        }
        d.parserDidEndLine(line);
        // At most one CR and then one LF are taken, so CR LF ends one line, while two LFs leave an
        // empty line that is reported with one empty field.
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
    }
    d.parserDidEndDocument();
    return true;
}
