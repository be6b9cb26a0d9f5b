/*
 * Walks a UTF-16 copy of a text and publishes the unit it stands on as a range and as UTF-8.
 * Changing the text, the mode or the range ends in parseBy, which snaps the range to its unit,
 * takes the requested steps, pulls the result inside the text and stores the substring. The find
 * methods change no state: they turn an index into a range, so step can chain them freely. The
 * owner's thread does all of this without locking, except for the brief write of the current
 * string that other threads read.
 */
#include "app/foundation/additions/KXStringParser.h"

#include <algorithm>
#include <limits>
#include <map>
#include <thread>

using strings::Range;

namespace {

// at() answers NUL for an index outside the text, so such a read belongs to none of the sets and
// ends a scan over separators.
bool in(char16_t c, std::u16string_view set) { return c != u'\0' && set.find(c) != std::u16string_view::npos; }
bool isWordSeparator(char16_t c) { return in(c, u".,?!;: \r\n"); }
bool isWhite(char16_t c) { return in(c, u" \r\n"); }
bool isPunctuation(char16_t c) { return in(c, u".,?!;:"); }
bool isSentenceEnd(char16_t c) { return in(c, u"\n.\r?!;"); }
bool isSentenceEndOrSpace(char16_t c) { return in(c, u"\n.\r?!; "); }
bool isLineTerminator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

// A negative start becomes 0, and an end at or before the start gives length 0 instead of wrapping
// around, so span(5, 3) is {5, 0}.
Range span(int64_t start, int64_t end) {
    start = std::max<int64_t>(start, 0);
    return Range{static_cast<uint64_t>(start), end > start ? static_cast<uint64_t>(end - start) : 0};
}

// Capped at a quarter of the int64 range so that step can add location, length and 1 without
// overflow.
int64_t toIndex(uint64_t v) {
    return v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 4) ? std::numeric_limits<int64_t>::max() / 4
                                                                              : static_cast<int64_t>(v);
}

constexpr Range kNoTextWord{0, 0};
constexpr Range kNoTextLine{0, 1};

}  // namespace

Ref<KXStringParser> KXStringParser::make() { return makeObject<KXStringParser>(); }

KXStringParser::KXStringParser() { pthread_rwlock_init(&rwlock_, nullptr); }

KXStringParser::~KXStringParser() { pthread_rwlock_destroy(&rwlock_); }

void KXStringParser::rdlock() const {
    while (pthread_rwlock_tryrdlock(&rwlock_) != 0) std::this_thread::yield();
}

// The lock is not recursive. A thread that holds it and calls setCurrentString, or parseBy, which
// ends there, spins forever.
void KXStringParser::wrlock() const {
    while (pthread_rwlock_trywrlock(&rwlock_) != 0) std::this_thread::yield();
}

void KXStringParser::unlock() const { pthread_rwlock_unlock(&rwlock_); }

void KXStringParser::setOriginalString(const std::optional<std::string>& text) {
    originalString_ = text;
    text_ = text ? strings::toUTF16(*text) : std::u16string();
    // A position still inside the new text is kept and only snapped again; one beyond it goes back
    // to the start.
    if (currentRange_.location >= text_.size()) currentRange_ = Range{0, 1};
    parseBy(0);
}

std::optional<std::string> KXStringParser::originalString() const { return originalString_; }

void KXStringParser::setParseMode(int64_t mode) {
    parseMode_ = mode;
    parseBy(0);
}

void KXStringParser::setCurrentRange(Range range) {
    if (range.length == 0) range.length = 1;
    currentRange_ = range;
    parseBy(0);
}

void KXStringParser::setCurrentString(const std::optional<std::string>& text) {
    wrlock();
    currentString_ = text;
    unlock();
}

std::optional<std::string> KXStringParser::currentString() const {
    rdlock();
    std::optional<std::string> copy = currentString_;
    unlock();
    return copy;
}

// ---- words

// Backs a over separators, then answers the start of the word there.
int64_t KXStringParser::wordStart(int64_t& a) const {
    // The clamp needs a non-empty text, which the callers check first. On return a rests on the
    // last unit of the word, or on -1 when nothing but separators stood to its left; callers go on
    // scanning from there.
    a = std::clamp<int64_t>(a, 0, n() - 1);
    while (a >= 0 && isWordSeparator(at(a))) --a;
    int64_t m = a;
    while (m >= 0 && !isWordSeparator(at(m))) --m;
    return m > 0 ? m + 1 : 0;
}

Range KXStringParser::findWordAround(int64_t index) const {
    if (text_.empty()) return kNoTextWord;
    int64_t a = index;
    const int64_t start = wordStart(a);
    // Starting at 1 or later gives the word at least one unit, even when wordStart left a at -1.
    int64_t i = std::max<int64_t>(a, 1);
    while (i < n()) {
        const char16_t c = at(i);
        if (isWhite(c)) break;
        // The unit is counted before the punctuation test, so a closing mark belongs to the word
        // but white space does not: index 0 of "Hi, you" gives {0, 3}, "Hi,".
        ++i;
        if (isPunctuation(c)) break;
    }
    return span(start, i > n() ? n() - 1 : i);
}

Range KXStringParser::findWordWithPaddingAround(int64_t index) const {
    if (text_.empty()) return kNoTextWord;
    int64_t a = index;
    const int64_t start = wordStart(a);
    // Takes the separators after the word as well: "Hi, you" gives {0, 4}. The end of this range
    // is therefore the first unit of the next word, where step begins its search.
    int64_t i = std::max<int64_t>(a, 1);
    while (i < n() && !isWordSeparator(at(i))) ++i;
    while (i < n() && isWordSeparator(at(i))) ++i;
    return span(start, i > n() ? n() - 1 : i);
}

Range KXStringParser::findNextWord(int64_t index) const {
    if (text_.empty()) return kNoTextWord;
    // Stops on the last unit at the latest. If that is a separator too, findWordAround backs up to
    // the last word.
    int64_t i = std::max<int64_t>(index, 0);
    while (i < n() - 1 && isWordSeparator(at(i))) ++i;
    return findWordAround(i);
}

Range KXStringParser::findPrevWord(int64_t index) const {
    if (text_.empty()) return kNoTextWord;
    int64_t i = std::max<int64_t>(index, 0);
    if (i > 1 && i < n())
        while (i > 1 && isWordSeparator(at(i))) --i;
    return findWordAround(i);
}

// ---- sentences

Range KXStringParser::findSentenceAround(int64_t index) const {
    if (text_.empty()) return kNoTextWord;
    // Goes back to the previous sentence end, then forward over it and the separators behind it.
    // In "Hi. You go." index 5 backs up to 2, starts at 4 and ends at 11, giving {4, 7}. An index
    // that is itself on an end mark belongs to the sentence after it.
    int64_t a = std::max<int64_t>(index, 0);
    if (a < n())
        while (a >= 0 && !isSentenceEnd(at(a))) --a;
    ++a;
    while (a < n() && isWordSeparator(at(a))) ++a;
    const int64_t start = a < 1 ? 0 : a;
    int64_t i = std::max<int64_t>(a, 1);
    while (i < n() && !isSentenceEnd(at(i))) ++i;
    while (i < n() && isWordSeparator(at(i))) ++i;
    return span(start, i > n() ? n() - 1 : i);
}

Range KXStringParser::findNextSentence(int64_t index) const {
    if (text_.empty()) return kNoTextLine;
    int64_t i = std::max<int64_t>(index, 0);
    while (i < n() - 1 && isWordSeparator(at(i))) ++i;
    // From a final end mark findSentenceAround would start beyond the text and find nothing; one
    // unit earlier it finds the last sentence.
    if (i == n() - 1) --i;
    return findSentenceAround(i);
}

Range KXStringParser::findPrevSentence(int64_t index) const {
    if (text_.empty()) return kNoTextLine;
    int64_t i = std::max<int64_t>(index, 0);
    if (i > 1 && i < n()) {
        // Moves off the end mark and spaces before the current sentence, which would otherwise be
        // found again. In "Hi. You go." index 3 goes to 2 and then 1, which gives "Hi. ".
        while (true) {
            const bool repeat = isSentenceEndOrSpace(at(i)) && i >= 3;
            --i;
            if (!repeat) break;
        }
    }
    return findSentenceAround(i);
}

// ---- lines (contents without the terminator)

Range KXStringParser::lineContaining(int64_t index) const {
    int64_t i = index;
    if (at(i) == u'\n' && at(i - 1) == u'\r') --i;  // the second half of a CR LF pair
    int64_t start = i;
    while (start > 0 && !isLineTerminator(at(start - 1))) --start;
    int64_t end = start;
    while (end < n() && !isLineTerminator(at(end))) ++end;
    return span(start, end);
}

Range KXStringParser::findLineAround(int64_t index) const {
    if (index < 0 || index >= n() - 2) return kNoTextLine;
    return lineContaining(index);
}

Range KXStringParser::findNextLine(int64_t index) const { return findLineAround(index); }

Range KXStringParser::findPrevLine(int64_t index) const {
    Range r = findLineAround(index);
    if (toIndex(r.location) >= n() - 2) return kNoTextLine;
    return r;
}

Range KXStringParser::findParagraphAround(int64_t) const { return kNoTextLine; }

// ---- stepping

Range KXStringParser::unitAround(int64_t mode, Range current) const {
    const int64_t location = toIndex(current.location);
    switch (mode) {
        case kWord: return findWordWithPaddingAround(location);
        case kSentence: return findSentenceAround(location);
        case kLine: return findLineAround(location);
        default: return Range{current.location, 1};
    }
}

Range KXStringParser::step(int64_t mode, bool forward, Range current) {
    const int64_t last = n() - 1;
    const int64_t location = toIndex(current.location), length = toIndex(current.length);
    int64_t index;
    bool passed;
    if (mode == kWord || mode == kSentence || mode == kLine) {
        // One past the unit going forward, one before it going back. A line's range leaves out its
        // terminator, hence the extra 1.
        index = forward ? location + length + (mode == kLine ? 1 : 0) : location - 1;
        passed = forward ? index >= n() : index < 0;
    } else {
        index = forward ? location + 1 : location - 1;
        passed = forward ? index >= n() : index < 0;
    }
    if (passed) {
        playingFwd_ = !forward;
        const bool wrap = loopMode_ == kLoop;
        // Looping enters at the opposite end, otherwise the walk stays at the end it reached:
        // forward gives 0 with kLoop and the last index without.
        index = (forward != wrap) ? last : 0;
    }
    switch (mode) {
        case kWord: return forward ? findNextWord(index) : findPrevWord(index);
        case kSentence: return forward ? findNextSentence(index) : findPrevSentence(index);
        case kLine: return forward ? findNextLine(index) : findPrevLine(index);
        default: return Range{static_cast<uint64_t>(std::clamp<int64_t>(index, 0, last)), 1};
    }
}

// Needs a non-empty text because of size - 1. The location is settled first, since the permitted
// length depends on it.
Range KXStringParser::clean(Range r) const {
    const uint64_t size = text_.size();
    if (r.location == static_cast<uint64_t>(kNotFound)) r.location = 0;
    if (r.location >= size) r.location = size - 1;
    if (r.length > size - r.location) r.length = size - r.location;
    return r;
}

void KXStringParser::parseBy(int64_t units) {
    if (text_.empty()) return;
    Range r = unitAround(parseMode_, currentRange_);
    const bool forward = units > 0;
    // Negating as unsigned keeps the most negative int64 well defined.
    const uint64_t count = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    // Stepping is a function of the range alone, so a long walk repeats itself: once a range
    // comes round again only the remainder of the period is walked.
    std::map<std::pair<uint64_t, uint64_t>, uint64_t> seen;
    for (uint64_t i = 0; i < count; ++i) {
        if (count > text_.size() + 2) {
            auto [it, fresh] = seen.emplace(std::make_pair(r.location, r.length), i);
            if (!fresh) {
                // With 1000 steps and a range seen at 3 that returns at 10, the period is 7 and
                // (1000 - 10) % 7 = 3 steps remain.
                const uint64_t left = (count - i) % (i - it->second);
                for (uint64_t j = 0; j < left; ++j) r = step(parseMode_, forward, r);
                break;
            }
        }
        r = step(parseMode_, forward, r);
    }
    currentRange_ = clean(r);
    // An empty unit, such as a blank line, is published as one space.
    if (currentRange_.length == 0) {
        setCurrentString(" ");
        return;
    }
    const std::u16string_view view(text_);
    setCurrentString(strings::fromUTF16(view.substr(currentRange_.location, currentRange_.length)));
}
