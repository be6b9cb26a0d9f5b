/*
 * Finds strings that contain a pattern's letters in order and rates how well the letters are
 * placed. The search takes the earliest position for each letter and, at every hit, calls itself
 * to try later positions instead; the best-scoring placement wins. A shared counter bounds that
 * work, so the score is the best among the placements tried. Ranking scores every distinct
 * candidate, whereas the plain yes-or-no test uses its own single pass without scores.
 */
#include "app/foundation/additions/FuzzyMatch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

namespace strings {
namespace {

constexpr int kBaseScore = 100;
constexpr int kLeadingLetterPenalty = -5;
// Reached after three skipped letters; a match further in costs no more than this.
constexpr int kMaxLeadingLetterPenalty = -15;
constexpr int kUnmatchedLetterPenalty = -1;
constexpr int kSequentialBonus = 15;
constexpr int kFirstLetterBonus = 15;
constexpr int kCamelBonus = 30;
constexpr int kSeparatorBonus = 30;
// Counts all the calls of one search together, not the depth of the recursion.
constexpr int kRecursionLimit = 10;
// Size of the position buffers, and so the longest pattern that can match.
constexpr int kMaxMatches = 256;

// Only ASCII letters are folded; other bytes, such as those of UTF-8 sequences, must be equal.
unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
bool isLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }

struct Search {
    const unsigned char* begin;  // the whole searched string
    size_t size;
    int calls = 0;
};

// Needs at least one match, since matches[0] is read. For "fb" in "foo_bar" the positions are 0
// and 4: 100, less 5 for unmatched letters, plus 15 for the first letter and 30 after the
// separator, makes 140.
int scorePlacement(const Search& s, const uint8_t* matches, int count) {
    int score = kBaseScore;
    score += std::max(kLeadingLetterPenalty * matches[0], kMaxLeadingLetterPenalty);
    score += kUnmatchedLetterPenalty * (static_cast<int>(s.size) - count);
    for (int i = 0; i < count; ++i) {
        const uint8_t current = matches[i];
        if (i > 0 && current == matches[i - 1] + 1) score += kSequentialBonus;
        // Position 0 has no letter before it, so the neighbour tests must be skipped.
        if (current == 0) {
            score += kFirstLetterBonus;
            continue;
        }
        const unsigned char neighbour = s.begin[current - 1], here = s.begin[current];
        if (isLower(neighbour) && isUpper(here)) score += kCamelBonus;
        if (neighbour == '_' || neighbour == ' ') score += kSeparatorBonus;
    }
    return score;
}

// Positions are kept in 8 bits, as the scoring expects.
bool matchRecursive(const unsigned char* pattern, const unsigned char* patternEnd, size_t offset, Search& s,
                    const uint8_t* sourceMatches, uint8_t* matches, int nextMatch, int& outScore) {
    // The first call counts as 1 and the tenth gives up at once, so a search does at most nine
    // calls of real work. A refused call only means one alternative less.
    if (++s.calls >= kRecursionLimit) return false;
    if (pattern == patternEnd || offset >= s.size) return false;

    bool alternativeFound = false;
    uint8_t bestAlternative[kMaxMatches];
    int bestAlternativeScore = 0;
    bool firstHit = true;

    while (pattern != patternEnd && offset < s.size) {
        if (lower(*pattern) == lower(s.begin[offset])) {
            if (nextMatch >= kMaxMatches) return false;
            // A nested call inherits the positions chosen so far. They are copied once, before its
            // own first hit is recorded; the outermost call has none and passes null.
            if (firstHit && sourceMatches) {
                std::memcpy(matches, sourceMatches, static_cast<size_t>(nextMatch));
                firstHit = false;
            }
            uint8_t alternative[kMaxMatches];
            int alternativeScore = 0;
            // Tries the same pattern letter again from the next position, as if this hit were
            // passed over. For "b" in "ab_b" the hit at 1 scores 92, but the alternative at 3
            // follows a separator and scores 112.
            if (matchRecursive(pattern, patternEnd, offset + 1, s, matches, alternative, nextMatch, alternativeScore)) {
                if (!alternativeFound || alternativeScore > bestAlternativeScore) {
                    std::memcpy(bestAlternative, alternative, sizeof alternative);
                    bestAlternativeScore = alternativeScore;
                }
                alternativeFound = true;
            }
            matches[nextMatch++] = static_cast<uint8_t>(offset);
            ++pattern;
        }
        ++offset;
    }

    const bool matched = pattern == patternEnd;
    if (matched) outScore = scorePlacement(s, matches, nextMatch);
    // outScore holds this call's own score only when it matched, hence the order of the tests. On
    // a tie the earlier placement stays.
    if (alternativeFound && (!matched || bestAlternativeScore > outScore)) {
        std::memcpy(matches, bestAlternative, kMaxMatches);
        outScore = bestAlternativeScore;
        return true;
    }
    return matched;
}

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

bool scoredMatch(const std::string& searched, const std::string& pattern, int& score) {
    // Refusing an empty pattern also guarantees the scoring at least one position.
    if (searched.empty() || pattern.empty()) return false;
    Search s{bytes(searched), searched.size()};
    uint8_t matches[kMaxMatches];
    return matchRecursive(bytes(pattern), bytes(pattern) + pattern.size(), 0, s, nullptr, matches, 0, score);
}

}  // namespace

// An empty pattern matches every string here, unlike in the scored search.
bool isFuzzyMatchForPattern(const std::string& searched, const std::string& pattern) {
    size_t p = 0;
    for (size_t i = 0; i < searched.size() && p < pattern.size(); ++i)
        if (lower(bytes(searched)[i]) == lower(bytes(pattern)[p])) ++p;
    return p == pattern.size();
}

int fuzzyMatchForPattern(const std::string& searched, const std::string& pattern) {
    int score = 0;
    return scoredMatch(searched, pattern, score) ? score : kFuzzyNoMatchScore;
}

std::vector<std::string> fuzzyMatchAgainstArrayOfStrings(const std::string& pattern,
                                                         const std::vector<std::string>& candidates) {
    // The map drops repeated candidates and hands them on in byte order of their text.
    std::map<std::string, int> scores;
    for (const std::string& candidate : candidates) {
        if (scores.count(candidate)) continue;
        int score = 0;
        if (scoredMatch(candidate, pattern, score)) scores.emplace(candidate, score);
    }
    std::vector<std::pair<std::string, int>> ranked(scores.begin(), scores.end());
    // Ascending scores put the best match last. The stable sort keeps equal scores in the map's
    // order, so the result does not depend on the order of the candidates.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::string> out;
    out.reserve(ranked.size());
    for (auto& entry : ranked) out.push_back(std::move(entry.first));
    return out;
}
}  // namespace strings
