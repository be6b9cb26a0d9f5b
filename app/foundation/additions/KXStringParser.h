#pragma once
// Steps through a text by character, word, sentence or line, forwards or backwards, keeping
// the current unit as a range (UTF-16 units) and as a string. Only the current string is
// guarded (other threads read it while the owner steps); everything else belongs to the
// owner's thread.

#include <pthread.h>

#include <cstdint>
#include <optional>
#include <string>

#include "app/foundation/additions/StringAdditions.h"
#include "platform/foundation/Object.h"

class KXStringParser : public Object {
public:
    enum ParseMode : int64_t { kCharacter = 0, kWord = 1, kSentence = 2, kLine = 3 };
    enum LoopMode : int64_t { kNoLoop = 0, kLoop = 1 };  // any value but kLoop stops at the ends

    static Ref<KXStringParser> make();
    ~KXStringParser() override;

    void setOriginalString(const std::optional<std::string>& text);
    std::optional<std::string> originalString() const;
    void setParseMode(int64_t mode);
    int64_t parseMode() const { return parseMode_; }
    void setLoopMode(int64_t mode) { loopMode_ = mode; }
    int64_t loopMode() const { return loopMode_; }
    bool playingFwd() const { return playingFwd_; }
    void setCurrentRange(strings::Range range);
    strings::Range currentRange() const { return currentRange_; }
    void setCurrentString(const std::optional<std::string>& text);
    std::optional<std::string> currentString() const;

    // Steps by `units` (0 only snaps the current range to its unit) and updates the string.
    void parseBy(int64_t units);

    strings::Range findPrevWord(int64_t index) const;
    strings::Range findNextWord(int64_t index) const;
    strings::Range findWordAround(int64_t index) const;
    strings::Range findWordWithPaddingAround(int64_t index) const;
    strings::Range findPrevSentence(int64_t index) const;
    strings::Range findNextSentence(int64_t index) const;
    strings::Range findSentenceAround(int64_t index) const;
    strings::Range findPrevLine(int64_t index) const;
    strings::Range findNextLine(int64_t index) const;
    strings::Range findLineAround(int64_t index) const;
    strings::Range findParagraphAround(int64_t index) const;

    // The lock of the current string; taking it spins (try, yield, try again).
    void rdlock() const;
    void wrlock() const;
    void unlock() const;

protected:
    KXStringParser();

private:
    friend struct ::ObjectFactory;

    int64_t n() const { return static_cast<int64_t>(text_.size()); }
    char16_t at(int64_t i) const { return (i >= 0 && i < n()) ? text_[static_cast<size_t>(i)] : u'\0'; }
    int64_t wordStart(int64_t& a) const;
    strings::Range lineContaining(int64_t index) const;
    strings::Range unitAround(int64_t mode, strings::Range current) const;
    strings::Range step(int64_t mode, bool forward, strings::Range current);
    strings::Range clean(strings::Range r) const;

    int64_t parseMode_ = kCharacter;
    int64_t loopMode_ = kLoop;
    bool playingFwd_ = true;
    std::optional<std::string> originalString_;
    std::u16string text_;
    std::optional<std::string> currentString_;
    strings::Range currentRange_{0, 0};
    mutable pthread_rwlock_t rwlock_;
};
