/*
 * Moves a KXStringParser through short texts by character, word, sentence or line and checks the
 * range and string it stands on after each move. The helper parser() sets up loop mode, unit and
 * text, and walk() records the string before the first step and after each later one. Positions
 * and lengths are UTF-16 units, not bytes. The parser keeps its position between calls, so
 * expectations within a test depend on the order of the calls. The last test reads the current
 * string from a second thread while the first one steps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/foundation/additions/KXStringParser.h"

using strings::Range;

namespace {
// Six words, three sentences, 32 units: "world." starts at 7, "How" at 14 and "Fine!" at 27, just
// after the line break. The tests that wrap around rely on the count of six.
const std::string kText = "Hello, world. How are you?\nFine!";

// Returns steps + 1 strings. The parser must already hold a non-empty text, because the optional
// is dereferenced without a check. It is left where the last step put it, so a second walk goes on
// from there.
std::vector<std::string> walk(const Ref<KXStringParser>& p, int64_t by, int steps) {
    std::vector<std::string> out{*p->currentString()};
    for (int i = 0; i < steps; ++i) {
        p->parseBy(by);
        out.push_back(*p->currentString());
    }
    return out;
}

Ref<KXStringParser> parser(int64_t mode, int64_t loop, const std::string& text) {
    auto p = KXStringParser::make();
    p->setLoopMode(loop);
    p->setParseMode(mode);
    p->setOriginalString(text);
    return p;
}
}  // namespace

TEST(KXStringParser, InitialState) {
    auto p = KXStringParser::make();
    EXPECT_EQ(p->parseMode(), 0);
    EXPECT_EQ(p->loopMode(), 1);
    EXPECT_TRUE(p->playingFwd());
    EXPECT_EQ(p->originalString(), std::nullopt);
    EXPECT_EQ(p->currentString(), std::nullopt);
    EXPECT_EQ(p->currentRange(), (Range{0, 0}));
    p->parseBy(3);  // no text: nothing changes
    EXPECT_EQ(p->currentRange(), (Range{0, 0}));
    EXPECT_EQ(p->findWordAround(3), (Range{0, 0}));
    EXPECT_EQ(p->findSentenceAround(3), (Range{0, 0}));
    // With no text the searches have two fallbacks: {0, 0} for the word and sentence around an
    // index, {0, 1} for the next sentence, the line and the paragraph.
    EXPECT_EQ(p->findNextSentence(3), (Range{0, 1}));
    EXPECT_EQ(p->findLineAround(3), (Range{0, 1}));
    EXPECT_EQ(p->findParagraphAround(3), (Range{0, 1}));
}

TEST(KXStringParser, WalksWordsSentencesAndLines) {
    auto words = parser(KXStringParser::kWord, KXStringParser::kLoop, kText);
    // The sixth step wraps from "Fine!" to the start. The first string is "Hello, " with its
    // trailing space, but the same word reached by a step is "Hello," without it.
    EXPECT_EQ(walk(words, 1, 7),
              (std::vector<std::string>{"Hello, ", "world.", "How", "are", "you?", "Fine!", "Hello,", "world."}));
    // {0, 6} covers "Hello," and yet the walk begins with "Hello, ": in word mode a range that is
    // set is widened to the padded word. One step back from there wraps to the last word.
    words->setCurrentRange(Range{0, 6});
    EXPECT_EQ(walk(words, -1, 2), (std::vector<std::string>{"Hello, ", "Fine!", "you?"}));

    auto sentences = parser(KXStringParser::kSentence, KXStringParser::kNoLoop, kText);
    // Without looping, further steps stay on the last sentence. White space after a sentence
    // belongs to it, hence the space and the line break at the ends of the first two.
    EXPECT_EQ(walk(sentences, 1, 4),
              (std::vector<std::string>{"Hello, world. ", "How are you?\n", "Fine!", "Fine!", "Fine!"}));
    EXPECT_EQ(walk(sentences, -1, 1), (std::vector<std::string>{"Fine!", "How are you?\n"}));

    auto chars = parser(KXStringParser::kCharacter, KXStringParser::kNoLoop, "ab\xC3\xA9");
    EXPECT_EQ(walk(chars, 1, 3), (std::vector<std::string>{"a", "b", "\xC3\xA9", "\xC3\xA9"}));
    chars->setLoopMode(KXStringParser::kLoop);
    // Changing the loop mode keeps the position: the walk starts on the last character, where the
    // one before stopped, and then wraps.
    EXPECT_EQ(walk(chars, 1, 1), (std::vector<std::string>{"\xC3\xA9", "a"}));
    EXPECT_EQ(walk(chars, -1, 1), (std::vector<std::string>{"a", "\xC3\xA9"}));

    auto lines = parser(KXStringParser::kLine, KXStringParser::kLoop, "one\ntwo\nthree");
    EXPECT_EQ(walk(lines, 1, 3), (std::vector<std::string>{"one", "two", "three", "one"}));
    // "three" starts at 8, after two words of three units and a line break each.
    lines->setCurrentRange(Range{8, 5});
    EXPECT_EQ(walk(lines, -1, 1), (std::vector<std::string>{"three", "two"}));
}

TEST(KXStringParser, UnitRules) {
    auto p = parser(KXStringParser::kWord, KXStringParser::kLoop, "solitary");
    EXPECT_EQ(walk(p, 1, 1), (std::vector<std::string>{"solitary", "solitary"}));

    p->setOriginalString("Hello   world");
    EXPECT_EQ(p->findWordAround(6), (Range{0, 5}));  // inside white space: the word before
    p->setOriginalString(",abc def");
    EXPECT_EQ(p->findWordAround(1), (Range{0, 4}));  // a leading separator joins the word
    EXPECT_EQ(p->findWordWithPaddingAround(5), (Range{5, 3}));

    p->setOriginalString("ab");
    // A text without a line break gives {0, 1} from all three searches, also at -1 and 3, which
    // lie outside its two units.
    for (int64_t i = -1; i <= 3; ++i) {
        EXPECT_EQ(p->findLineAround(i), (Range{0, 1}));
        EXPECT_EQ(p->findNextLine(i), (Range{0, 1}));
        EXPECT_EQ(p->findPrevLine(i), (Range{0, 1}));
    }

    p->setParseMode(KXStringParser::kCharacter);
    p->setCurrentRange(Range{1, 0});
    EXPECT_EQ(p->currentRange(), (Range{1, 1}));  // length 0 is stored as 1
    EXPECT_EQ(p->currentString(), "b");

    // The start goes from 1 back to 0 while the string is still the old "b".
    p->setOriginalString("");  // empty text: range and string stay
    EXPECT_EQ(p->currentRange(), (Range{0, 1}));
    EXPECT_EQ(p->currentString(), "b");

    p->setOriginalString("...");
    // The new mode takes effect without a step.
    p->setParseMode(KXStringParser::kSentence);
    EXPECT_EQ(p->currentString(), " ");  // a unit of length 0
}

// Texts made only of separators, texts at the edges, and odd ranges never read outside the
// text and always leave a range inside it.
TEST(KXStringParser, StaysInsideAwkwardTexts) {
    const std::string texts[] = {".", "...", " \n\r", ";;;;;;", "a", "\r\n\r\n", "!?", "x\n", "\xF0\x9F\x8E\xB9..."};
    // {2, 9} runs past the end of each text above, and the last two starts lie wholly outside.
    const Range starts[] = {{0, 0}, {0, 1}, {2, 9}, {1000, 1}, {uint64_t(kNotFound), 1}};
    for (const std::string& text : texts) {
        // Six mode values against the four constants used in this file, so at least two are not
        // known modes. The loop value 7 plays the same part.
        for (int64_t mode = -1; mode <= 4; ++mode) {
            for (int64_t loop : {0, 1, 7}) {
                for (const Range& start : starts) {
                    auto p = parser(mode, loop, text);
                    p->setCurrentRange(start);
                    for (int64_t by : {1, 1, 1, -1, -1, -1, -1, 5, -9, 0}) {
                        p->parseBy(by);
                        const uint64_t n = strings::length(text);
                        const Range r = p->currentRange();
                        // The start must be below n, so it points at a real unit; the end may
                        // equal n.
                        ASSERT_LT(r.location, n) << text << " mode " << mode;
                        ASSERT_LE(r.end(), n) << text << " mode " << mode;
                        ASSERT_TRUE(p->currentString().has_value());
                    }
                }
            }
        }
        auto p = parser(KXStringParser::kWord, KXStringParser::kLoop, text);
        // The length is made signed because i starts at -3; compared with an unsigned length, -3
        // would become a huge number and the loop would not run.
        const int64_t n = static_cast<int64_t>(strings::length(text));
        for (int64_t i = -3; i < n; ++i) {
            for (Range r :
                 {p->findPrevWord(i), p->findNextWord(i), p->findWordAround(i), p->findWordWithPaddingAround(i),
                  p->findPrevSentence(i), p->findNextSentence(i), p->findSentenceAround(i)})
                EXPECT_LE(r.end(), strings::length(text)) << text << " at " << i;
        }
    }
}

TEST(KXStringParser, LongWalksEndAtOnce) {
    auto p = parser(KXStringParser::kWord, KXStringParser::kLoop, kText);
    p->parseBy(6000000000001);  // six words: a multiple of the cycle plus one
    EXPECT_EQ(p->currentString(), "world.");
    p->setLoopMode(KXStringParser::kNoLoop);
    // INT64_MIN has no positive counterpart in int64_t, so an implementation cannot just negate
    // the count. Without looping the walk ends on the first word.
    p->parseBy(INT64_MIN);
    EXPECT_EQ(p->currentString(), "Hello,");
}

TEST(KXStringParser, CurrentStringIsReadWhileTheOwnerSteps) {
    auto p = parser(KXStringParser::kWord, KXStringParser::kLoop, kText);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    // Text and modes are set before the thread starts. While it runs, this thread calls parseBy
    // and the reader calls currentString; bad strings are counted and checked after the join.
    std::thread reader([&] {
        while (!done.load()) {
            auto s = p->currentString();
            if (!s || s->empty()) ++bad;
        }
    });
    // Each group of three steps is -1, +1, +1, a net move of one word, so the walk crosses the
    // wrap in both directions many times.
    for (int i = 0; i < 20000; ++i) p->parseBy(i % 3 == 0 ? -1 : 1);
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}
