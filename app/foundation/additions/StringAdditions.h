#pragma once
// Operations on UTF-8 strings: paths, regular expressions, time, clock and colour texts,
// input-name conventions, address ranges and value references. Lengths, indices and ranges
// count UTF-16 units. Stateless; safe on any thread. nullopt stands for "no string".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Color.h"

namespace strings {

struct Range {
    uint64_t location = 0;
    uint64_t length = 0;
    uint64_t end() const { return location + length; }
    bool operator==(const Range&) const = default;
};

// UTF-16 helpers shared by the string operations.
std::u16string toUTF16(std::string_view s);
std::string fromUTF16(std::u16string_view s);
uint64_t length(std::string_view s);  // in UTF-16 units

// ---- paths and slashes
std::string trimExtraSlashFromEnd(const std::string& s);
std::string startsWithSlash(const std::string& s);
std::optional<std::string> stringByDeletingFirstAndLastSlashes(const std::string& s);
std::string trimFirstAndLastSlashes(const std::string& s);
std::string stringBySanitizingForOSCPath(const std::string& s);
std::optional<std::string> stringByDeletingFirstPathComponent(const std::string& s);
std::string stringByDeletingAllButFirstTwoPathComponents(const std::string& s);
// "/" for a leading slash, then the names, then "/" for a trailing slash.
std::vector<std::string> mutablePathComponents(const std::string& s);
std::string lastPathComponent(const std::string& s);
std::optional<std::string> relativePathTo(const std::string& from, const std::string& to);
// -1 ascending, 0 same, 1 descending.
int filePathNameSortMethod(const std::string& a, const std::string& b);
int filePathModDateSortMethod(const std::string& a, const std::string& b);

// ---- other operations
Range range(const std::string& s);
std::string lastChar(const std::string& s);  // "" for ""
bool startsWithString(const std::string& s, const std::string& prefix);
std::string stringByPrependingString(const std::string& s, const std::string& prefix);
std::string stringByDeletingPrependedWhitespaces(const std::string& s);
bool collidesWithDedicatedDS(const std::string& s);
std::optional<std::string> decodeBase64String(const std::string& s);
std::string sha1DigestString(const std::string& s);
// The string without any white space or line breaks.
std::string clearedWhitespaces(const std::string& s);
float fuzzyCompareString(const std::string& s, const std::string& other);
// Case-insensitive containment and equality (Unicode case folding).
bool containsCaseInsensitive(const std::string& s, const std::string& needle);
bool equalsCaseInsensitive(const std::string& a, const std::string& b);
// The text folded for searching: decomposed, diacritics dropped, case folded.
std::string foldedForSearch(const std::string& s);

// ---- regular expressions (ICU syntax). Options: 1 case-insensitive, 2 comments and white
// space, 4 literal pattern, 8 dot matches line breaks, 16 anchors match lines, 32 Unix line
// breaks only, 64 Unicode word boundaries.
bool isMatchedByRegex(const std::string& s, const std::string& pattern);
std::optional<std::vector<std::string>> captureComponentsMatchedByRegex(const std::string& s,
                                                                        const std::string& pattern,
                                                                        uint32_t options = 0);
std::vector<std::string> componentsSeparatedByRegex(const std::string& s, const std::string& pattern);

// ---- input-name conventions
bool denotesXPointInput(const std::string& s);
bool denotesYPointInput(const std::string& s);
bool denotesZPointInput(const std::string& s);
bool denotesKelmStruct(const std::string& s);
bool denotesDMXUniverseInput(const std::string& s);
bool denotesBPMInput(const std::string& s);
bool denotesLogSliderInput(const std::string& s);
bool denotesMeasPosInput(const std::string& s);
bool denotesXYPointInput(const std::string& s);
bool denotesRectInput(const std::string& s);
bool denotesFontMenu(const std::string& s);
bool denotesFXFilePathInput(const std::string& s);
bool denotesMultiButtonStruct(const std::string& s);
bool denotesMultiSliderStruct(const std::string& s);
std::optional<std::string> stringByDeletingXPointProtocol(const std::string& s);
std::optional<std::string> stringByDeletingYPointProtocol(const std::string& s);
std::optional<std::string> stringByDeletingZPointProtocol(const std::string& s);
std::optional<std::string> stringByDeletingMultiButtonProtocol(const std::string& s);
std::optional<std::string> stringByDeletingMultiSliderProtocol(const std::string& s);

// A decimal as number fields show it: at least one fraction digit ("2.0"), else up to six
// significant digits ("0.125", "1e+09").
std::string decimalTextWithOneFractionDigit(double v);
// A decimal typed into a field in the user's notation ("12.5", "12,5", blanks around it);
// nullopt when it is no number or not finite.
std::optional<double> decimalFromFieldText(const std::string& text);

// ---- time texts. A rate not above 0 writes and reads no frames.
std::string smpteStringForTimeInSeconds(double seconds, double fps);
std::string smpteStringForMovieTimeInSeconds(double seconds, double fps);
std::string truncatedSMPTEStringForTimeInSeconds(double seconds, double fps);
std::string smpteStringForTimeInSecondsForCSV(double seconds, double fps);
double timeInSecondsForSMPTEString(const std::optional<std::string>& text, double fps);
std::string clockStringForTimeInMeasures(double measures, int64_t divisions, int64_t subDivisions);
std::string clockOffsetStringForTimeInMeasures(double measures, int64_t divisions, int64_t subDivisions);
double timeInMeasuresForClockString(const std::optional<std::string>& text, int64_t divisions, int64_t subDivisions);
double offsetTimeInMeasuresForClockString(const std::optional<std::string>& text, int64_t divisions,
                                          int64_t subDivisions);

// ---- colour texts
// "r g b" or "r g b a", two decimals each.
std::optional<std::string> stringForRGBColor(const std::optional<ui::Color>& color, bool includeAlpha);
// Three or four numbers anywhere in the text (alpha 1 when absent); nullopt otherwise.
std::optional<ui::Color> colorFromRGBString(const std::optional<std::string>& text);
// "#RRGGBB", "#RRGGBBAA", "0xRRGGBB" or "0xRRGGBBAA" (the x in either case).
std::optional<ui::Color> rgbaColorFrom8BPCHexContents(const std::string& text);

// ---- addresses
// At most this many names come from one range; larger ranges give nullopt.
inline constexpr uint64_t kMaxInterimAddresses = 16384;
std::optional<std::vector<std::string>> calculateInterimAddressesStartingAt(const std::string& start,
                                                                            const std::string& end);
std::optional<std::string> patternForArrayOfStrings(const std::vector<std::string>& names);
bool J5OSCQueryNodeValueRefParseOSCAddress(const std::string& s, std::string* address, int* valIndex);

// The integer a text starts with (leading white space, sign, digits), clamped to int.
int intValue(const std::string& s);

}  // namespace strings

namespace arrays {
bool containsStringDenotingYInputForXInput(const std::vector<std::string>& a, const std::string& name);
bool containsStringDenotingXInputForYInput(const std::vector<std::string>& a, const std::string& name);
bool containsStringDenotingZInputForXInput(const std::vector<std::string>& a, const std::string& name);
bool containsStringDenotingZInputForYInput(const std::vector<std::string>& a, const std::string& name);
}  // namespace arrays
