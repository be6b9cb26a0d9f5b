/*
 * Text passes over shader source that work on characters and whole words, without parsing GLSL.
 * One pair reads or strips a leading version directive, another pass renames older GLSL words for
 * a core profile, and another turns image calls into calls of one function per image. Each pass
 * takes a view and leaves the source untouched, and the rewriting ones return a new string.
 * Comments in the shader get no special treatment, so words inside them are rewritten too.
 */
#include "platform/isf/ISFText.h"

#include <cstdio>

#include "platform/foundation/LogLimits.h"
namespace isf {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isWord(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
bool isWordStart(char c) { return isWord(c) && !(c >= '0' && c <= '9'); }

// Returns at most s.size() when i starts within the text, so callers may hand the result to
// substr, which throws only beyond the end.
size_t skipSpace(std::string_view s, size_t i) {
    while (i < s.size() && isSpace(s[i])) ++i;
    return i;
}

constexpr std::string_view kImageCalls[] = {"IMG_NORM_PIXEL", "IMG_PIXEL", "IMG_THIS_NORM_PIXEL", "IMG_THIS_PIXEL",
                                            "IMG_SIZE"};

// The call at i: its function and argument names and where the match ends (after the ',' or ')').
bool imageCallAt(std::string_view s, size_t i, std::string_view& call, std::string_view& name, bool& more,
                 size_t& end) {
    // Keeps a longer identifier that merely ends in a call's name, such as MY_IMG_SIZE, from
    // matching.
    if (i > 0 && isWord(s[i - 1])) return false;
    for (std::string_view c : kImageCalls) {
        if (s.substr(i, c.size()) != c) continue;
        size_t j = skipSpace(s, i + c.size());
        if (j >= s.size() || s[j] != '(') return false;
        j = skipSpace(s, j + 1);
        // The first argument must be a plain identifier because it becomes part of a function
        // name; an expression leaves the call as written.
        if (j >= s.size() || !isWordStart(s[j])) return false;
        const size_t nameStart = j;
        while (j < s.size() && isWord(s[j])) ++j;
        const size_t nameEnd = j;
        j = skipSpace(s, j);
        if (j >= s.size() || (s[j] != ',' && s[j] != ')')) return false;
        call = c;
        name = s.substr(nameStart, nameEnd - nameStart);
        more = s[j] == ',';
        end = j + 1;
        return true;
    }
    return false;
}

}  // namespace

std::string withoutVersion(std::string_view body) {
    constexpr std::string_view kVersion = "#version";
    const size_t start = skipSpace(body, 0);
    if (body.substr(start, kVersion.size()) != kVersion) return std::string(body);
    const size_t eol = body.find('\n', start);
    return eol == std::string_view::npos ? std::string() : std::string(body.substr(eol + 1));
}

int declaredVersion(std::string_view body) {
    constexpr std::string_view kVersion = "#version";
    const size_t start = skipSpace(body, 0);
    if (body.substr(start, kVersion.size()) != kVersion) return 0;
    int version = 0;
    // The bound stops after six digits at most, so a long run of digits cannot overflow the int.
    // With nothing after the directive, i is npos and the result stays 0.
    for (size_t i = body.find_first_not_of(" \t", start + kVersion.size());
         i < body.size() && body[i] >= '0' && body[i] <= '9' && version < 100000; ++i)
        version = version * 10 + (body[i] - '0');
    return version;
}

std::string coreProfileWords(std::string_view body, bool fragmentStage) {
    std::string out;
    out.reserve(body.size() + body.size() / 8);
    for (size_t i = 0; i < body.size();) {
        if (!isWord(body[i])) {
            out += body[i++];
            continue;
        }
        size_t end = i;
        while (end < body.size() && isWord(body[end])) ++end;
        const std::string_view word = body.substr(i, end - i);
        if (word == "gl_FragColor") {
            out += "isf_FragColor";
        } else if (word == "texture2D" || word == "texture2DRect") {
            out += "texture";
        } else if (word == "varying") {
            out += fragmentStage ? "in" : "out";
        } else {
            out += word;
        }
        i = end;
    }
    return out;
}

// "IMG_PIXEL(tex, p)" becomes "IMG_PIXEL_tex( p)" and "IMG_SIZE(tex)" becomes "IMG_SIZE_tex()".
// The count is added to *calls, which the caller must initialise; null skips counting.
std::string rewriteImageCalls(std::string_view body, size_t* calls) {
    std::string out;
    out.reserve(body.size());
    size_t last = 0;
    for (size_t i = body.find("IMG_"); i != std::string_view::npos; i = body.find("IMG_", i)) {
        std::string_view call, name;
        bool more = false;
        size_t end = 0;
        if (!imageCallAt(body, i, call, name, more, end)) {
            ++i;
            continue;
        }
        out.append(body.substr(last, i - last));
        out.append(call).append("_").append(name).append(more ? "(" : "()");
        if (calls) ++*calls;
        // Resuming just after the comma, not after the closing parenthesis, lets calls nested in
        // the remaining arguments be rewritten as well.
        last = i = end;
    }
    out.append(body.substr(last));
    return out;
}

std::string quote(std::string_view text) { return logging::quoted(text); }

}  // namespace isf
