#pragma once
// Rewrites of shader text before it is compiled, and the quoting of file text in error lines.
// Each is one pass over the text, with no recursion, so its cost grows with the text's length.

#include <string>
#include <string_view>

namespace isf {

// The text without a leading "#version" line (the white space before it goes too).
std::string withoutVersion(std::string_view body);
// IMG_NORM_PIXEL(name, c) -> IMG_NORM_PIXEL_name(c), IMG_SIZE(name) -> IMG_SIZE_name(), and so
// on for IMG_PIXEL, IMG_THIS_NORM_PIXEL and IMG_THIS_PIXEL. Adds the calls rewritten to *calls.
std::string rewriteImageCalls(std::string_view body, size_t* calls = nullptr);
// The number of a leading "#version" line (white space may come before it), 0 without one.
int declaredVersion(std::string_view body);
// The words of the compatibility profile that the core profile lacks, as whole identifiers:
// gl_FragColor -> isf_FragColor, texture2D and texture2DRect -> texture, varying -> in (the
// fragment stage) or out (the vertex stage).
std::string coreProfileWords(std::string_view body, bool fragmentStage);
// The text in double quotes, with quotes, backslashes and control characters escaped, so that
// it stays on one line.
std::string quote(std::string_view text);

}  // namespace isf
