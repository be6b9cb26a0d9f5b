#pragma once
// Quick-open style matching: the pattern's characters must occur in order, not necessarily
// next to each other. Works on UTF-8 bytes, folding ASCII letters only. Stateless.

#include <string>
#include <vector>

namespace strings {
// Score returned when nothing matches.
inline constexpr int kFuzzyNoMatchScore = -100;

// Whether every byte of the pattern occurs in `searched` in order (an empty pattern does).
bool isFuzzyMatchForPattern(const std::string& searched, const std::string& pattern);
// Score of the best placement of the pattern in `searched`, or kFuzzyNoMatchScore.
int fuzzyMatchForPattern(const std::string& searched, const std::string& pattern);
// The candidates the pattern matches, by rising score (best last); equal strings once.
std::vector<std::string> fuzzyMatchAgainstArrayOfStrings(const std::string& pattern,
                                                         const std::vector<std::string>& candidates);
}  // namespace strings
