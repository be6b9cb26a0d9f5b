/*
 * Turns the text of a crash record into a Record and formats single frame lines. readRecord
 * fetches a bounded start of the file and hands it to parseRecord, which checks the header, then
 * cuts the text into lines and dispatches on each key, passing stack lines to parseFrame. Parsing
 * works on views into the caller's string, and text is copied when it is stored in the Record. One
 * malformed number or frame refuses the whole record.
 */
#include "platform/crash/CrashRecord.h"

#include <charconv>
#include <cstdio>
#include <iterator>

#include "platform/foundation/RegularFile.h"

namespace crash {

namespace {
template <class T>
bool number(std::string_view s, T& out, int base = 10) {
    // std::from_chars takes no "0x" prefix, so it is cut off here. A bare "0x" keeps its prefix
    // and fails below, because parsing stops at the x.
    if (base == 16 && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
    // The number must use up the whole text: "12a" and "12 " are refused, as is a value too large
    // for T.
    return ec == std::errc() && end == s.data() + s.size();
}

std::string_view nextWord(std::string_view& rest) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const size_t space = rest.find(' ');
    std::string_view word = rest.substr(0, space);
    // The space itself stays in rest and is skipped by the next call: "11 SIGSEGV" gives "11",
    // then "SIGSEGV", then an empty word.
    rest.remove_prefix(space == std::string_view::npos ? rest.size() : space);
    return word;
}

bool parseFrame(std::string_view text, Frame& f) {
    std::string_view fields[7];
    size_t n = 0;
    while (n < 7) {
        const size_t tab = text.find('\t');
        fields[n++] = text.substr(0, tab);
        if (tab == std::string_view::npos) break;
        text.remove_prefix(tab + 1);
    }
    // Fields the line didn't supply are empty views, so "0", tab, "0x4a10" is a full frame with no
    // symbol, offset or line.
    if (n < 2 || !number(fields[0], f.index) || f.index < 0 || !number(fields[1], f.address, 16)) return false;
    f.symbol = std::string(fields[2]);
    if (!fields[3].empty() && !number(fields[3], f.offset, 16)) return false;
    f.module = std::string(fields[4]);
    f.file = std::string(fields[5]);
    if (!fields[6].empty() && (!number(fields[6], f.line) || f.line < 0)) return false;
    return true;
}
}  // namespace

std::optional<Record> parseRecord(const std::string& text) {
    if (text.size() > kMaxRecordBytes) return std::nullopt;
    std::string_view rest(text);
    auto line = [&]() -> std::optional<std::string_view> {
        if (rest.empty()) return std::nullopt;
        const size_t nl = rest.find('\n');
        std::string_view l = rest.substr(0, nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        return l;
    };
    auto first = line();
    if (!first || *first != kRecordHeader) return std::nullopt;
    Record r;
    bool haveSignal = false;
    while (auto l = line()) {
        if (l->empty()) continue;
        if (l->size() > kMaxLine) return std::nullopt;
        // Without this line the record is still returned, with complete left false, so callers
        // must check that flag.
        if (*l == "end") {
            r.complete = true;
            break;
        }
        const size_t colon = l->find(": ");
        if (colon == std::string_view::npos) return std::nullopt;
        const std::string_view key = l->substr(0, colon), value = l->substr(colon + 2);
        if (key == "signal") {
            std::string_view v = value;
            if (!number(nextWord(v), r.signal) || r.signal <= 0 || r.signal > 64) return std::nullopt;
            r.signalName = std::string(nextWord(v));
            haveSignal = true;
        } else if (key == "time") {
            if (!number(value, r.time)) return std::nullopt;
        } else if (key == "pid") {
            if (!number(value, r.pid)) return std::nullopt;
        } else if (key == "release") {
            r.release = std::string(value);
        } else if (key == "reason") {
            r.reason = std::string(value);
        } else if (key == "frame") {
            // Frames past the limit are dropped unparsed; the 256 innermost are kept.
            if (r.frames.size() >= kMaxFrames) continue;
            Frame f;
            if (!parseFrame(value, f)) return std::nullopt;
            r.frames.push_back(std::move(f));
        }
        // Unknown keys (a later writer's) are skipped.
    }
    if (!haveSignal) return std::nullopt;
    return r;
}

std::optional<Record> readRecord(const std::string& path) {
    // Asks for one byte over the limit, so an oversized file fails parseRecord's size check
    // instead of being parsed as a truncated record.
    const std::optional<std::string> text = regularfile::readStart(path, kMaxRecordBytes + 1);
    if (!text) return std::nullopt;
    return parseRecord(*text);
}

std::string formatFrame(const Frame& f) {
    char head[64];
    std::snprintf(head, sizeof head, "%d\t0x%llx\t", f.index, static_cast<unsigned long long>(f.address));
    char off[32] = "";
    // A zero offset or line is written as an empty field, which parseFrame reads back as 0.
    if (f.offset) std::snprintf(off, sizeof off, "0x%llx", static_cast<unsigned long long>(f.offset));
    return head + f.symbol + "\t" + off + "\t" + f.module + "\t" + f.file + "\t" +
           (f.line ? std::to_string(f.line) : "");
}

}  // namespace crash
