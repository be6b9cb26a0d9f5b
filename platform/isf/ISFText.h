#pragma once
// Rewrites of shader text before it is compiled, and the quoting of file text in error lines.
// Each is one pass over the text, with no recursion, so its cost grows with the text's length.

#include <string>
#include <string_view>

namespace isf {

// The text without a leading "#version" line (the white space before it goes too).
std::string withoutVersion(std::string_view body);
// IMG_NORM_PIXEL(name, c) -> IMG_NORM_PIXEL_name(c), IMG_SIZE(name) -> IMG_SIZE_name(), and so
// on for IMG_PIXEL, IMG_THIS_NORM_PIXEL and IMG_THIS_PIXEL.
std::string rewriteImageCalls(std::string_view body);
// The text in double quotes, with quotes, backslashes and control characters escaped, so that
// it stays on one line.
std::string quote(std::string_view text);

}  // namespace isf
