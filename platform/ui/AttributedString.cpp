/*
 * Keeps text as UTF-16 beside a list of attribute runs that store just their end, a run's start
 * being the end of the one before. Attribute changes split runs at both edges of the range, alter
 * the whole runs between, then join equal neighbours again. Between calls the ends rise strictly,
 * the last equals the text length, and empty text has no runs.
 */
#include "platform/ui/AttributedString.h"

#include <QString>

#include <algorithm>

namespace ui {
namespace {
std::u16string utf16(const std::string& s) {
    QString q = QString::fromUtf8(s.data(), qsizetype(s.size()));
    // Copied by explicit length, so embedded zero characters survive; the pointer is valid only
    // while q lives.
    return std::u16string(reinterpret_cast<const char16_t*>(q.utf16()), size_t(q.size()));
}
}  // namespace

void TextAttributes::merge(const TextAttributes& o) {
    if (o.font) font = o.font;
    if (o.foregroundColor) foregroundColor = o.foregroundColor;
    if (o.backgroundColor) backgroundColor = o.backgroundColor;
    if (o.link) link = o.link;
    if (o.alignment) alignment = o.alignment;
}

Ref<AttributedString> AttributedString::initWithString(const std::string& text, const TextAttributes& attributes) {
    Ref<AttributedString> s = makeObject<AttributedString>();
    s->appendString(text, attributes);
    return s;
}

Ref<AttributedString> AttributedString::copy() const {
    Ref<AttributedString> s = makeObject<AttributedString>();
    s->text_ = text_;
    s->runs_ = runs_;
    return s;
}

std::string AttributedString::string() const {
    return QString::fromUtf16(text_.data(), qsizetype(text_.size())).toStdString();
}

// With runs ending at 3 and 7, index 3 belongs to the second run and the effective range is {3,
// 4}.
TextAttributes AttributedString::attributesAtIndex(size_t index, TextRange* effective) const {
    size_t start = 0;
    for (const Run& run : runs_) {
        if (index < run.end) {
            if (effective) *effective = {start, run.end - start};
            return run.attributes;
        }
        start = run.end;
    }
    if (effective) *effective = {text_.size(), 0};
    return {};
}

std::optional<TextRange> AttributedString::rangeOfString(const std::string& text) const {
    const std::u16string needle = utf16(text);
    if (needle.empty()) return std::nullopt;
    const size_t at = text_.find(needle);
    if (at == std::u16string::npos) return std::nullopt;
    return TextRange{at, needle.size()};
}

// With ends 3 and 7, splitting at 5 gives 3, 5, 7 and answers 2. Splitting at an existing boundary
// inserts nothing, and at the text length it answers runs_.size(), which serves as an exclusive
// bound.
size_t AttributedString::splitAt(size_t at) {
    size_t start = 0;
    for (size_t i = 0; i < runs_.size(); ++i) {
        if (at == start) return i;
        if (at < runs_[i].end) {
            Run tail = runs_[i];
            runs_[i].end = at;
            runs_.insert(runs_.begin() + long(i) + 1, tail);
            return i + 1;
        }
        start = runs_[i].end;
    }
    return runs_.size();
}

void AttributedString::coalesce() {
    for (size_t i = 1; i < runs_.size();) {
        if (runs_[i].attributes == runs_[i - 1].attributes) {
            // The index stays put after a join, so the widened run is compared with its next
            // neighbour too.
            runs_[i - 1].end = runs_[i].end;
            runs_.erase(runs_.begin() + long(i));
        } else {
            ++i;
        }
    }
}

bool AttributedString::setAttributes(const TextAttributes& attributes, TextRange range) {
    if (range.location > text_.size()) return false;
    // Clipped by subtraction, since location + length could overflow: location 4 with the largest
    // length in a text of 10 ends at 10.
    const size_t end = range.location + std::min(range.length, text_.size() - range.location);
    if (end == range.location) return true;
    // The start is split first; the split at the later end inserts behind it, so first stays
    // valid.
    const size_t first = splitAt(range.location), last = splitAt(end);
    for (size_t i = first; i < last; ++i) runs_[i].attributes = attributes;
    coalesce();
    return true;
}

bool AttributedString::addAttributes(const TextAttributes& attributes, TextRange range) {
    if (range.location > text_.size()) return false;
    const size_t end = range.location + std::min(range.length, text_.size() - range.location);
    if (end == range.location) return true;
    const size_t first = splitAt(range.location), last = splitAt(end);
    // Fields unset in the argument keep their value in the run, where setAttributes would clear
    // them.
    for (size_t i = first; i < last; ++i) runs_[i].attributes.merge(attributes);
    coalesce();
    return true;
}

void AttributedString::appendString(const std::string& text, const TextAttributes& attributes) {
    const std::u16string more = utf16(text);
    if (more.empty()) return;
    text_ += more;
    // The run ends at the new total length, so the text must have grown before this.
    runs_.push_back({text_.size(), attributes});
    coalesce();
}
}  // namespace ui
