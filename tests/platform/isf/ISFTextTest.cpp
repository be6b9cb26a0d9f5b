/*
 * Checks the text rewrites of platform/isf/ISFText.h on fixed tables of shader snippets. For
 * removing the version line and rewriting image calls, the expected text is computed by regular
 * expressions here, so those cases list inputs alone. The word replacement, version reading and
 * quoting tests spell out their results instead. The functions under test take text and return a
 * value, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <regex>
#include <tuple>

#include "platform/isf/ISFText.h"

namespace {

// The rewrites as regular expressions, the way they read; the scans must agree with them.
std::string versionByRegex(const std::string& body) {
    static const std::regex version(R"(^\s*#version[^\n]*\n?)");
    // At most one match is replaced, so a second directive further down would survive.
    return std::regex_replace(body, version, "", std::regex_constants::format_first_only);
}

std::string callsByRegex(const std::string& body) {
    // The third group records what ended the name, as a comma leaves arguments to come while a
    // parenthesis closes the call.
    static const std::regex call(
        R"(\b(IMG_NORM_PIXEL|IMG_PIXEL|IMG_THIS_NORM_PIXEL|IMG_THIS_PIXEL|IMG_SIZE)\s*\(\s*([A-Za-z_]\w*)\s*([,)]))");
    std::string out;
    auto last = body.cbegin();
    for (std::sregex_iterator it(body.begin(), body.end(), call), end; it != end; ++it) {
        out.append(last, (*it)[0].first);
        // "IMG_PIXEL(a," becomes "IMG_PIXEL_a(", and "IMG_SIZE(\tbuf\n)" becomes "IMG_SIZE_buf()".
        out += (*it)[1].str() + "_" + (*it)[2].str() + ((*it)[3].str() == "," ? "(" : "()");
        // Scanning resumes right after the comma, so a call nested in the remaining arguments is
        // rewritten too: "IMG_PIXEL(a, IMG_SIZE(b))" gives "IMG_PIXEL_a( IMG_SIZE_b())".
        last = (*it)[0].second;
    }
    // Without a match, this copies the whole input unchanged.
    out.append(last, body.cend());
    return out;
}

TEST(ISFTextTest, RewritesAgreeWithTheirRegularExpressions) {
    const char* cases[] = {
        "",
        "#version 150\nvoid main() {}\n",
        "  \n\t#version 330 core\r\nx",
        "#version 120",
        "#version",
        "void main() {}\n#version 150\n",
        "x #version 150\n",
        "# version 150\n",
        "IMG_NORM_PIXEL(inputImage, isf_FragNormCoord)",
        "IMG_THIS_PIXEL( inputImage )+IMG_SIZE(\tbuf\n)",
        "IMG_PIXEL (a,b) IMG_THIS_NORM_PIXEL(_x9 ) IMG_NORM_PIXEL(9a, c) IMG_SIZE()",
        "myIMG_PIXEL(a, b) IMG_PIXELS(a, b) _IMG_SIZE(a) 1IMG_SIZE(a) .IMG_SIZE(a)",
        "IMG_PIXEL(a b) IMG_PIXEL(a; IMG_PIXEL(a, IMG_SIZE(b))",
        "IMG_IMG_SIZE(x) IMG_ IMG_SIZE",
        "IMG_SIZE(\xc3\xa9) IMG_SIZE(a\xc3\xa9)",
    };
    for (const char* text : cases) {
        EXPECT_EQ(isf::withoutVersion(text), versionByRegex(text)) << text;
        EXPECT_EQ(isf::rewriteImageCalls(text), callsByRegex(text)) << text;
    }
}

// Whole words only: a longer identifier, a member or a word inside another stays.
TEST(ISFTextTest, CoreProfileWordsReplaceWholeIdentifiersAndVersionsAreRead) {
    // The flag is true for a fragment shader, where "varying" turns into "in"; otherwise it turns
    // into "out".
    const std::tuple<std::string, bool, std::string> words[] = {
        {"gl_FragColor = texture2D(s, c);", true, "isf_FragColor = texture(s, c);"},
        {"varying vec2 v; texture2DRect(r, p)", false, "out vec2 v; texture(r, p)"},
        {"varying vec2 v;", true, "in vec2 v;"},
        {"gl_FragColors my_texture2D texture2DLod a.varying _varying varying2", true,
         "gl_FragColors my_texture2D texture2DLod a.in _varying varying2"},
        {"", true, ""},
    };
    for (const auto& [text, fragment, expected] : words)
        EXPECT_EQ(isf::coreProfileWords(text, fragment), expected) << text;
    // A directive counts only when nothing but whitespace precedes it. No directive, or one
    // without a number, reads as 0, and a number too long for an int stops at 999999.
    const std::pair<std::string, int> versions[] = {
        {"#version 410\n", 410}, {" \n#version  450 core\n", 450}, {"#version\n", 0},
        {"void main() {}", 0},   {"x\n#version 330\n", 0},         {"#version 99999999999999999999\n", 999999},
    };
    for (const auto& [text, expected] : versions) EXPECT_EQ(isf::declaredVersion(text), expected) << text;
}

TEST(ISFTextTest, QuotingKeepsTextOnOneLine) {
    // The explicit length 5 keeps the final zero byte, which a plain C string would lose. Bytes of
    // 0x80 and above pass through unescaped.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"1\n+", "\"1\\n+\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("\r\t\x01\x7f\0", 5), "\"\\r\\t\\x01\\x7f\\x00\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(isf::quote(text), want);
}

}  // namespace
