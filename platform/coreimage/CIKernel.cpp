/*
 * Turns kernel source into GLSL programs and applies them as nodes of the image graph. parseSource
 * splits a text into kernel functions and the helper code they share, translateKernel rewrites the
 * sampler calls, and fragmentShader wraps the result for one variant, a bit set that says how each
 * sampler is read. link looks up the uniforms, with samplers and values counted apart;
 * applyWithExtent counts the same way, so these functions must change together. Programs are
 * cached per GL context and variant behind programsMutex_, while applying a kernel only records
 * its arguments and draws nothing.
 */
#include "platform/coreimage/CIKernel.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/coreimage/CIImage.h"
#include "platform/coreimage/CISampler.h"
#include "platform/coreimage/private/CIGraph.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"

namespace {

using ci::detail::KernelProgram;
using Param = CIKernel::Parameter;
using PType = CIKernel::ParameterType;

struct ParsedKernel {
    std::string name;
    std::vector<Param> parameters;
    std::string body;  // from "{" to "}" inclusive
};

// Each kernel is compiled with all the helpers but without the other kernels of the text, so one
// kernel cannot call another.
struct ParsedSource {
    std::string helpers;  // everything outside the kernel functions
    std::vector<ParsedKernel> kernels;
};

// The cast keeps bytes above 127 from reaching isalpha as negative values, for which its behaviour
// is undefined.
bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Skips white space and comments from i.
size_t skipSpace(const std::string& s, size_t i) {
    // Loops because white space and comments may alternate. i may equal s.size(), where compare
    // sees an empty piece and reports a difference, but must not exceed it, or compare throws. A
    // block comment that is never closed runs to the end of the text.
    for (;;) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            size_t end = s.find("*/", i + 2);
            i = end == std::string::npos ? s.size() : end + 2;
        } else {
            return i;
        }
    }
}

// Moves i past leading space and the word. Where no identifier starts, the result is empty and i
// stays on the character found there, which parseSource reports as an error.
std::string identifierAt(const std::string& s, size_t& i) {
    i = skipSpace(s, i);
    size_t start = i;
    if (i < s.size() && identStart(s[i]))
        while (i < s.size() && identChar(s[i])) ++i;
    return s.substr(start, i - start);
}

// For an unknown word the result is false and *type is left unset, so the caller must not read it
// then.
bool parameterType(const std::string& word, PType* type) {
    static const std::pair<const char*, PType> table[] = {{"sampler", PType::Sampler}, {"float", PType::Float},
                                                          {"vec2", PType::Vec2},       {"vec3", PType::Vec3},
                                                          {"vec4", PType::Vec4},       {"__color", PType::Color}};
    for (const auto& [text, t] : table)
        if (word == text) {
            *type = t;
            return true;
        }
    return false;
}

// copied marks the end of the text already dealt with: the helpers receive the stretches between
// kernels, comments included, and each kernel moves copied past its closing brace. On failure *out
// may be partly filled and only *error counts.
bool parseSource(const std::string& s, ParsedSource* out, std::string* error) {
    size_t i = 0, copied = 0;
    int depth = 0;
    while (i < s.size()) {
        // Skipping space starts the loop over, so once a word is read, at is exactly where it
        // begins and the helper text is cut right before it.
        const size_t at = i;
        const size_t next = skipSpace(s, i);
        if (next != i) {
            i = next;
            continue;
        }
        const char c = s[i];
        if (c == '{') ++depth;
        if (c == '}') --depth;
        if (!identStart(c)) {
            ++i;
            continue;
        }
        std::string word = identifierAt(s, i);
        // The word opens a kernel only outside all braces; inside a helper function it stays plain
        // text. Kernel bodies are consumed further down and do not touch depth.
        if (word != "kernel" || depth != 0) continue;
        out->helpers += s.substr(copied, at - copied);
        ParsedKernel k;
        if (identifierAt(s, i) != "vec4") return *error = "a kernel must return vec4", false;
        k.name = identifierAt(s, i);
        if (k.name.empty()) return *error = "a kernel without a name", false;
        i = skipSpace(s, i);
        if (i >= s.size() || s[i] != '(') return *error = "no parameter list for kernel " + k.name, false;
        ++i;
        // An empty list passes, and so does a comma right before the closing parenthesis, because
        // each round looks for that parenthesis first.
        for (;;) {
            i = skipSpace(s, i);
            if (i < s.size() && s[i] == ')') {
                ++i;
                break;
            }
            PType type;
            std::string typeWord = identifierAt(s, i);
            if (!parameterType(typeWord, &type))
                return *error = "kernel " + k.name + ": parameter type \"" + typeWord + "\" is not supported", false;
            std::string name = identifierAt(s, i);
            if (name.empty()) return *error = "kernel " + k.name + ": a parameter without a name", false;
            k.parameters.push_back({type, name});
            i = skipSpace(s, i);
            if (i < s.size() && s[i] == ',') {
                ++i;
                continue;
            }
            if (i < s.size() && s[i] == ')') {
                ++i;
                break;
            }
            return *error = "kernel " + k.name + ": bad parameter list", false;
        }
        i = skipSpace(s, i);
        if (i >= s.size() || s[i] != '{') return *error = "kernel " + k.name + " has no body", false;
        const size_t bodyStart = i;
        int level = 0;
        for (; i < s.size(); ++i) {
            const size_t skipped = skipSpace(s, i);
            if (skipped != i) {
                // One less, since the loop's own ++i follows. Skipping comments here keeps the
                // braces inside them out of the count.
                i = skipped - 1;
                continue;
            }
            if (s[i] == '{') ++level;
            if (s[i] == '}' && --level == 0) break;
        }
        if (i >= s.size()) return *error = "kernel " + k.name + ": unbalanced braces", false;
        ++i;
        k.body = s.substr(bodyStart, i - bodyStart);
        copied = i;
        out->kernels.push_back(std::move(k));
    }
    out->helpers += s.substr(copied);
    if (out->kernels.empty()) return *error = "no kernel function", false;
    return true;
}

size_t skipBlanks(const std::string& s, size_t i) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// Keeps mysample(src, from being taken for sample(src, when a scan reaches its third character.
bool wordStartsAt(const std::string& s, size_t i) { return i == 0 || !identChar(s[i - 1]); }

// The end of the whole word w at i, or npos.
size_t wordAt(const std::string& s, size_t i, std::string_view w) {
    if (s.compare(i, w.size(), w) != 0) return std::string::npos;
    const size_t end = i + w.size();
    return end < s.size() && identChar(s[end]) ? std::string::npos : end;
}

// The end of "f ( arg close" at i (arg may be empty), blanks allowed between, or npos.
size_t callAt(const std::string& s, size_t i, std::string_view f, std::string_view arg, char close) {
    size_t at = wordAt(s, i, f);
    if (at == std::string::npos) return at;
    at = skipBlanks(s, at);
    if (at >= s.size() || s[at] != '(') return std::string::npos;
    at = skipBlanks(s, at + 1);
    // With an empty arg the closing character must follow the parenthesis, blanks aside. wordAt
    // refuses a longer name that merely begins with arg, such as src2 for src.
    if (!arg.empty() && (at = wordAt(s, at, arg)) == std::string::npos) return at;
    at = skipBlanks(s, at);
    return at < s.size() && s[at] == close ? at + 1 : std::string::npos;
}

// The text with every call "f(arg" + close that starts a word replaced by with.
std::string replaceCalls(const std::string& text, std::string_view f, std::string_view arg, char close,
                         const std::string& with) {
    // One pass from left to right: the replacement is not scanned again, and a character where no
    // call starts is copied as it is.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t end = wordStartsAt(text, i) ? callAt(text, i, f, arg, close) : std::string::npos;
        if (end == std::string::npos) {
            out += text[i++];
        } else {
            out += with;
            i = end;
        }
    }
    return out;
}

// jx_dest is a global of the generated shader that main sets before it calls the kernel, so helper
// functions can use destCoord() as well as the kernel itself.
std::string withDestinationReplaced(const std::string& text) {
    return replaceCalls(text, "destCoord", "", ')', "jx_dest");
}

// The end of the destination, destCoord() or samplerCoord(n), at i, or npos.
size_t destinationAt(const std::string& s, size_t i, const std::string& n) {
    // Both forms count because both end up as jx_dest in the shader.
    const size_t end = callAt(s, i, "destCoord", "", ')');
    return end != std::string::npos ? end : callAt(s, i, "samplerCoord", n, ')');
}

// The words of a text with where each starts, in order.
std::vector<std::pair<std::string_view, size_t>> wordsOf(const std::string& s) {
    // The words are views into s, so s must outlive them. A number counts as a word too.
    std::vector<std::pair<std::string_view, size_t>> words;
    for (size_t i = 0; i < s.size();) {
        if (!identChar(s[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < s.size() && identChar(s[i])) ++i;
        words.emplace_back(std::string_view(s).substr(start, i - start), start);
    }
    return words;
}

// Where the text may change each variable (assigns it, steps it), as the last place for each,
// and the last word that hands a value to an out parameter. One pass over the text.
struct Changes {
    // The keys are views into the text given to the constructor, which must outlive this object.
    std::unordered_map<std::string_view, size_t> last;
    size_t lastOut = std::string::npos;

    explicit Changes(const std::string& s) {
        // A stack pairs each bracket with its partner, so in a[b[1]] = 2.0 the search for an
        // operator jumps from a to the = behind the outer bracket and notes a, not b. A bracket
        // that is never closed keeps npos.
        std::vector<size_t> closing(s.size(), std::string::npos), open;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '[') open.push_back(i);
            if (s[i] == ']' && !open.empty()) {
                closing[open.back()] = i;
                open.pop_back();
            }
        }
        // The next character that is not a blank, for every place.
        std::vector<size_t> next(s.size() + 1, s.size());
        // Filled from the back. The extra last entry lets a word that ends the text be looked up
        // like the others.
        for (size_t i = s.size(); i-- > 0;) next[i] = std::isspace(static_cast<unsigned char>(s[i])) ? next[i + 1] : i;
        auto at = [&](size_t i) { return i < s.size() ? s[i] : '\0'; };
        auto note = [&](std::string_view word, size_t where) {
            auto [it, added] = last.emplace(word, where);
            // A step written before a word is noted at the operator, ahead of the word itself, so
            // the larger place is kept whatever the order of the notes.
            if (!added) it->second = std::max(it->second, where);
        };
        for (const auto& [word, start] : wordsOf(s)) {
            if (word == "out" || word == "inout") lastOut = start;
            size_t i = next[start + word.size()];
            // A member or an element of the variable.
            if (at(i) == '.') {
                // p.x = 1.0 changes p, so the member name is stepped over to reach the operator.
                // The member is also noted under its own name, which can only make the answer
                // stricter.
                size_t j = next[i + 1];
                if (identChar(at(j))) {
                    while (identChar(at(j))) ++j;
                    i = next[j];
                }
            } else if (at(i) == '[' && closing[i] != std::string::npos) {
                i = next[closing[i] + 1];
            }
            const char c = at(i), d = at(i + 1);
            // A plain = and compound forms such as += count, while == does not. The check for '\0'
            // is needed because strchr also finds the terminating zero of its string.
            const bool assigns =
                (c == '=' && i + 1 < s.size() && d != '=') ||
                (c != '\0' && std::strchr("-+*/%&|^", c) && d == '=' && i + 2 < s.size() && at(i + 2) != '=');
            const bool shifts = (c == '<' || c == '>') && d == c && at(i + 2) == '=';
            const bool steps = (c == '+' || c == '-') && d == c;
            if (assigns || shifts || steps) note(word, start);
            // Stepped before: "++ word" or "-- word".
            if (start >= 2) {
                size_t k = start;
                while (k > 0 && std::isspace(static_cast<unsigned char>(s[k - 1]))) --k;
                if (k >= 2 && (s[k - 1] == '+' || s[k - 1] == '-') && s[k - 2] == s[k - 1]) note(word, k - 2);
            }
        }
    }

    // Whether the variable may change at or after from.
    bool after(std::string_view name, size_t from) const {
        // An out or inout parameter could be bound to any variable, so one of these words at or
        // after from counts as a change of every name.
        if (lastOut != std::string::npos && lastOut >= from) return true;
        auto it = last.find(name);
        return it != last.end() && it->second >= from;
    }
};

// Whether the text may change the variable (assigns it, steps it, or hands it to an out
// parameter).
bool mayChange(const std::string& text, const std::string& name) { return Changes(text).after(name, 0); }

// Whether every read of the sampler named n is at the pixel being drawn: sample(n, d) where d
// is destCoord(), samplerCoord(n), or a vec2 declared once from one of them before its other
// uses and never changed. A macro could hide a read, so a source with one never is.
bool samplerReadsOnlyAtDestination(const std::string& source, const std::string& helpers, const std::string& body,
                                   const std::string& n) {
    if (source.find('#') != std::string::npos) return false;
    const auto words = wordsOf(body);
    std::unordered_set<std::string_view> inHelpers;
    for (const auto& [word, start] : wordsOf(helpers)) inHelpers.insert(word);
    std::unordered_map<std::string_view, size_t> firstUse, declarations;
    for (size_t w = 0; w < words.size(); ++w) {
        // emplace does not replace an entry, so firstUse keeps the earliest place of each word.
        firstUse.emplace(words[w].first, words[w].second);
        // "type name": a word after another, blanks alone between them.
        if (w > 0 && words[w - 1].first != "return" &&
            skipBlanks(body, words[w - 1].second + words[w - 1].first.size()) == words[w].second)
            ++declarations[words[w].first];
    }
    const Changes changes(body);
    std::unordered_set<std::string_view> positions;
    // "vec2 name = destination;"
    for (size_t w = 0; w + 1 < words.size(); ++w) {
        if (words[w].first != "vec2") continue;
        const auto [name, at] = words[w + 1];
        size_t i = words[w].second + 4;
        if (i == at || skipBlanks(body, i) != at) continue;
        i = skipBlanks(body, at + name.size());
        if (i >= body.size() || body[i] != '=') continue;
        i = destinationAt(body, skipBlanks(body, i + 1), n);
        if (i == std::string::npos || (i = skipBlanks(body, i)) >= body.size() || body[i] != ';') continue;
        // One declaration means that no inner scope redeclares the name in this form, and a first
        // use at this place means that nothing read it earlier. With vec2 p = destCoord(); a later
        // p.x += 1.0 is noted as a change of p, so p stays out of positions and reads through it
        // do not qualify.
        if (declarations[name] == 1 && !inHelpers.count(name) && firstUse[name] == at && !changes.after(name, i + 1))
            positions.insert(name);
    }
    // sample(src, p) passes when p is in positions, while sample(src, p + 1.0) fails, because what
    // follows p is not the closing parenthesis. One failing read settles the answer; a sampler
    // that is not read at all gives true.
    for (size_t i = 0; i < body.size(); ++i) {
        if (!wordStartsAt(body, i)) continue;
        const size_t read = callAt(body, i, "sample", n, ',');
        if (read == std::string::npos) continue;
        size_t at = skipBlanks(body, read), end = destinationAt(body, at, n);
        if (end == std::string::npos && at < body.size() && identChar(body[at])) {
            end = at;
            while (end < body.size() && identChar(body[end])) ++end;
            if (!positions.count(std::string_view(body).substr(at, end - at))) end = std::string::npos;
        }
        if (end == std::string::npos || (end = skipBlanks(body, end)) >= body.size() || body[end] != ')') return false;
    }
    return true;
}

// The kernel function as plain GLSL: samplers leave the signature, their uses become calls
// of the generated sampling functions.
std::string translateKernel(const ParsedKernel& k) {
    // For the first sampler, sample(src, destCoord()) becomes jx_sample_0( destCoord()), and
    // withDestinationReplaced later turns the argument into jx_dest. Samplers are numbered among
    // themselves: (sampler a, float k, sampler b) gives jx_sample_0 and jx_sample_1 and leaves the
    // signature (float k).
    std::string body = k.body;
    std::string signature;
    int samplerIndex = 0;
    for (const Param& p : k.parameters) {
        if (p.type == PType::Sampler) {
            const std::string n = p.name, i = std::to_string(samplerIndex++);
            body = replaceCalls(body, "sample", n, ',', "jx_sample_" + i + "(");
            body = replaceCalls(body, "samplerCoord", n, ')', "jx_dest");
            body = replaceCalls(body, "samplerExtent", n, ')', "jx_ext_" + i);
            // jx_ext_ holds origin and size, so .zw is the size.
            body = replaceCalls(body, "samplerSize", n, ')', "jx_ext_" + i + ".zw");
            continue;
        }
        // Indexed by the enum's value, so the order must follow ParameterType, as in the same
        // table in fragmentShader. A __color reaches the kernel as a vec4.
        static const char* glslTypes[] = {"", "float", "vec2", "vec3", "vec4", "vec4"};
        if (!signature.empty()) signature += ", ";
        signature += std::string(glslTypes[int(p.type)]) + " " + p.name;
    }
    return "vec4 " + k.name + "(" + signature + ")\n" + body + "\n";
}

// The corners come from gl_VertexID alone, without vertex attributes: 0 to 3 give (-1, -1), (1,
// -1), (-1, 1) and (1, 1).
const char* kVertexShader = R"(#version 410
void main() {
    vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 2.0 - 1.0;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// The parts are emitted in the order GLSL needs, each name before its use: uniforms and sampling
// functions, then the helpers and the kernel, then main.
std::string fragmentShader(const CIKernel& kernel, const std::string& body, uint64_t variant) {
    using ci::detail::SamplerMap;
    using ci::detail::SamplerMode;
    std::string s = R"(#version 410
out vec4 jx_fragColor;
uniform vec2 jx_dstOrigin;
uniform vec2 jx_dstScale;
uniform vec2 jx_vpOrigin;
uniform vec4 jx_domain;
vec2 jx_dest;
vec4 premultiply(vec4 c) { return vec4(c.rgb * c.a, c.a); }
vec4 unpremultiply(vec4 c) { return c.a > 0.0 ? vec4(c.rgb / c.a, c.a) : vec4(0.0); }
)";
    size_t samplerIndex = 0, valueIndex = 0;
    std::string call;
    for (const Param& p : kernel.parameters()) {
        if (p.type != PType::Sampler) {
            static const char* glslTypes[] = {"", "float", "vec2", "vec3", "vec4", "vec4"};
            const std::string n = "jx_arg_" + std::to_string(valueIndex++);
            s += "uniform " + std::string(glslTypes[int(p.type)]) + " " + n + ";\n";
            call += (call.empty() ? "" : ", ") + n;
            continue;
        }
        // Six bits describe one sampler, in the layout that samplerVariant must produce: two for
        // the mode, one for a rectangle texture, two for the map, one for the crop. For example,
        // 45 is 32 + 8 + 4 + 1, which reads as cropped, map 1, rectangle, mode 1.
        const uint64_t bits = (variant >> (ci::detail::kVariantBits * samplerIndex)) & 63u;
        const auto mode = SamplerMode(bits & 3u);
        const bool rect = bits & 4u, cropped = bits & 32u;
        const auto map = SamplerMap((bits >> 3) & 3u);
        const std::string i = std::to_string(samplerIndex++);
        // Declared for every mode, since a kernel may ask for samplerExtent or samplerSize
        // whatever the sampler reads from.
        s += "uniform vec4 jx_ext_" + i + ";\n";
        if (cropped) s += "uniform vec4 jx_wclip_" + i + ";\n";
        if (mode == SamplerMode::Color) s += "uniform vec4 jx_col_" + i + ";\n";
        if (mode == SamplerMode::Texture) {
            s += std::string("uniform ") + (rect ? "sampler2DRect" : "sampler2D") + " jx_tex_" + i + ";\n";
            if (map == SamplerMap::Translation) s += "uniform vec2 jx_off_" + i + ";\n";
            if (map == SamplerMap::Affine || map == SamplerMap::Projective) s += "uniform mat3 jx_xf_" + i + ";\n";
            if (!rect) s += "uniform vec2 jx_inv_" + i + ";\n";
        }
        s += "vec4 jx_sample_" + i + "(vec2 p) {\n";
        // The clip holds the least x and y, then the greatest. Upper edges are left out, so two
        // crops that share an edge do not both cover a point on it. The test uses p as the kernel
        // passed it, before any texture transform.
        if (cropped)
            s += "    if (p.x < jx_wclip_" + i + ".x || p.y < jx_wclip_" + i + ".y || p.x >= jx_wclip_" + i +
                 ".z || p.y >= jx_wclip_" + i + ".w) return vec4(0.0);\n";
        if (mode == SamplerMode::None) s += "    return vec4(0.0);\n}\n";
        if (mode == SamplerMode::Color) s += "    return jx_col_" + i + ";\n}\n";
        if (mode == SamplerMode::Texture) {
            // A moved 2-D texture reads at p / size + offset / size (jx_off_ holds the latter); an
            // unmoved one at p / size alone.
            if (map == SamplerMap::Identity) s += rect ? "    vec2 t = p;\n" : "    vec2 t = p * jx_inv_" + i + ";\n";
            // For a texture 200 wide and an offset of 50, jx_inv_ is 0.005 and jx_off_ is 0.25, so
            // p = 100 reads at 0.5 + 0.25 = 0.75, the same as (100 + 50) / 200.
            if (map == SamplerMap::Translation && !rect) s += "    vec2 t = p * jx_inv_" + i + " + jx_off_" + i + ";\n";
            if (map == SamplerMap::Translation && rect) s += "    vec2 t = p + jx_off_" + i + ";\n";
            if (map == SamplerMap::Affine) s += "    vec2 t = (jx_xf_" + i + " * vec3(p, 1.0)).xy;\n";
            if (map == SamplerMap::Projective)
                s += "    vec3 h = jx_xf_" + i + " * vec3(p, 1.0);\n    vec2 t = h.xy / h.z;\n";
            // The matrices give pixels. A rectangle texture is addressed in pixels and is done
            // here, while a 2-D texture takes coordinates from 0 to 1. For the projective map this
            // scaling must follow the division by h.z.
            if (!rect && (map == SamplerMap::Affine || map == SamplerMap::Projective))
                s += "    t *= jx_inv_" + i + ";\n";
            s += "    return texture(jx_tex_" + i + ", t);\n}\n";
        }
    }
    s += body;
    // Pixel for pixel, jx_dstOrigin holds the origin less the viewport's (and is not added when
    // that is nothing: one add per pixel is a measurable part of a simple pass).
    const bool unit = variant & ci::detail::kVariantUnitDestination;
    // With origin 100, viewport origin 20 and scale 2, a pixel centre at 30.5 gives 100 + 10.5 * 2
    // = 121. At scale 1 the short form adds 80 and gives 110.5, which equals 100 + 10.5. The flag
    // for a destination at the origin has effect only together with the unit flag.
    s += unit && (variant & ci::detail::kVariantDestinationAtOrigin)
             ? "\nvoid main() {\n    jx_dest = gl_FragCoord.xy;\n"
         : unit ? "\nvoid main() {\n    jx_dest = gl_FragCoord.xy + jx_dstOrigin;\n"
                : "\nvoid main() {\n    jx_dest = jx_dstOrigin + (gl_FragCoord.xy - jx_vpOrigin) * jx_dstScale;\n";
    // Pixels outside the domain become transparent before the kernel runs. Upper edges are
    // exclusive, as in the crop test.
    if (variant & ci::detail::kVariantDomainTest)
        s += "    if (jx_dest.x < jx_domain.x || jx_dest.y < jx_domain.y || jx_dest.x >= jx_domain.z || "
             "jx_dest.y >= jx_domain.w) {\n        jx_fragColor = vec4(0.0);\n        return;\n    }\n";
    s += "    jx_fragColor = " + kernel.name() + "(" + call + ");\n}\n";
    return s;
}

// The layer's own context: kernels compile there when no engine context is current.
Ref<gl::Context> compileContext() {
    // One context for the whole process, made on first need and kept in the static slot for later
    // calls.
    static LockedValue<Ref<gl::Context>> slot;
    slot.setIfEmpty([] { return gl::Context::create(); });
    return slot.get();
}

// Samplers and values are filled in parameter order, so values[n] is the location of jx_arg_n and
// belongs to entry n of the node values that applyWithExtent collects. On failure the result is
// null and log, if given, is where the shader program reports why.
std::unique_ptr<KernelProgram> link(const CIKernel& kernel, const std::string& body, uint64_t variant,
                                    std::string* log) {
    auto program = gl::ShaderProgram::create(kVertexShader, fragmentShader(kernel, body, variant), log);
    if (!program) return nullptr;
    auto out = std::make_unique<KernelProgram>();
    out->program = program;
    out->dstOrigin = program->uniformLocation("jx_dstOrigin");
    out->dstScale = program->uniformLocation("jx_dstScale");
    out->viewportOrigin = program->uniformLocation("jx_vpOrigin");
    out->domain = program->uniformLocation("jx_domain");
    size_t samplerIndex = 0, valueIndex = 0;
    for (const Param& p : kernel.parameters()) {
        if (p.type != PType::Sampler) {
            out->values.push_back(program->uniformLocation(("jx_arg_" + std::to_string(valueIndex++)).c_str()));
            continue;
        }
        const std::string i = std::to_string(samplerIndex++);
        KernelProgram::SamplerSlots slots;
        // All the names are asked for, although a variant declares only some of them. In GL a
        // uniform that is absent or unused has no location.
        auto loc = [&](const char* stem) { return program->uniformLocation((stem + i).c_str()); };
        slots.texture = loc("jx_tex_");
        slots.offset = loc("jx_off_");
        slots.transform = loc("jx_xf_");
        slots.workClip = loc("jx_wclip_");
        slots.color = loc("jx_col_");
        slots.inverseSize = loc("jx_inv_");
        slots.extent = loc("jx_ext_");
        out->samplers.push_back(slots);
    }
    return out;
}

std::string firstLines(const std::string& log) {
    // Cuts the compiler's message to 400 characters and joins its lines, so it fits into one log
    // entry.
    std::string out = log.substr(0, 400);
    for (char& c : out)
        if (c == '\n') c = ' ';
    return out;
}

}  // namespace

// All or nothing: one syntax error, one kernel with too many samplers or one failed compilation
// gives an empty list, even if the other kernels of the text are good.
std::vector<Ref<CIKernel>> CIKernel::kernelsWithString(const std::string& source) {
    ParsedSource parsed;
    std::string error;
    if (!parseSource(source, &parsed, &error)) {
        KXLog("\t\terr: CIKernel::kernelsWithString - %s", error.c_str());
        return {};
    }
    std::string helpers = withDestinationReplaced(parsed.helpers);
    std::vector<Ref<CIKernel>> kernels;
    for (const ParsedKernel& k : parsed.kernels) {
        size_t samplers = 0;
        for (const Param& p : k.parameters) samplers += p.type == PType::Sampler;
        // Each sampler takes kVariantBits of the 64-bit variant, so their number has to be
        // limited.
        if (samplers > ci::detail::kMostSamplers) {
            KXLog("\t\terr: CIKernel::kernelsWithString - kernel %s has more than %zu samplers", k.name.c_str(),
                  ci::detail::kMostSamplers);
            return {};
        }
        auto kernel = makeObject<CIKernel>();
        kernel->name_ = k.name;
        kernel->parameters_ = k.parameters;
        kernel->shaderBody_ = helpers + "\n" + withDestinationReplaced(translateKernel(k));
        // A write to jx_dest, or an out or inout parameter anywhere in the helpers or this kernel,
        // could move later reads away from the pixel being drawn, so then no sampler of the kernel
        // is marked.
        const bool fixedDestination = !mayChange(kernel->shaderBody_, "jx_dest");
        for (const Param& p : k.parameters)
            if (p.type == PType::Sampler)
                kernel->readsAtDestination_.push_back(
                    fixedDestination && samplerReadsOnlyAtDestination(source, parsed.helpers, k.body, p.name));
        kernels.push_back(kernel);
    }
    // Compile every kernel now, so a broken text is found at load and not at the first frame.
    Ref<gl::Context> context = gl::Context::current();
    // A current context is preferred, as the programs linked below are then already cached for it.
    if (!context) context = compileContext();
    gl::ContextLock lock(context);
    // kernels has at least one entry here, because parseSource refuses a text without a kernel.
    if (!lock) {
        KXLog("\t\terr: CIKernel::kernelsWithString - no GL context to compile kernel %s", kernels[0]->name().c_str());
        return {};
    }
    for (const auto& kernel : kernels) {
        std::string log;
        // The variant that declares the most: every sampler a cropped, projective 2-D texture.
        uint64_t variant = ci::detail::kVariantDomainTest;
        for (size_t i = 0; i < kernel->samplerCount(); ++i)
            variant |= ci::detail::samplerVariant(ci::detail::SamplerMode::Texture, false,
                                                  ci::detail::SamplerMap::Projective, true)
                       << (ci::detail::kVariantBits * i);
        auto program = link(*kernel, kernel->shaderBody_, variant, &log);
        if (!program) {
            KXLog("\t\terr: CIKernel::kernelsWithString - kernel %s failed to compile: %s", kernel->name().c_str(),
                  firstLines(log).c_str());
            return {};
        }
        // Filed under the context it was linked in; for another context programForVariant links
        // its own. The kernels have not been returned yet, so the map is filled without
        // programsMutex_.
        kernel->programs_[{context->eglContext(), variant}] = std::move(program);
    }
    return kernels;
}

// Gives the first kernel in the text. The others are compiled as well, so an error in any of them
// also yields nullptr.
Ref<CIKernel> CIKernel::kernelWithString(const std::string& source) {
    auto kernels = kernelsWithString(source);
    return kernels.empty() ? nullptr : kernels.front();
}

// The index counts samplers only, not all parameters. An index out of range gives false, the
// answer that promises nothing about the reads.
bool CIKernel::readsOnlyAtDestination(size_t sampler) const {
    return sampler < readsAtDestination_.size() && readsAtDestination_[sampler];
}

size_t CIKernel::samplerCount() const {
    size_t n = 0;
    for (const Param& p : parameters_) n += p.type == PType::Sampler;
    return n;
}

// Needs a current GL context and returns nullptr without one. The mutex stays locked while
// linking, so two threads that ask for the same program do not both build it.
const KernelProgram* CIKernel::programForVariant(uint64_t variant) {
    Ref<gl::Context> context = gl::Context::current();
    if (!context) return nullptr;
    const ProgramKey key{context->eglContext(), variant};
    std::lock_guard lock(programsMutex_);
    auto it = programs_.find(key);
    if (it != programs_.end()) return it->second.get();
    std::string log;
    auto program = link(*this, shaderBody_, variant, &log);
    if (!program) {
        KXLog("\t\terr: CIKernel::programForVariant - kernel %s failed to compile: %s", name_.c_str(),
              firstLines(log).c_str());
        return nullptr;
    }
    // The map keeps ownership: the pointer is valid until prepareToBeDeleted clears the programs.
    // A failed link leaves no entry, so a later call tries again.
    return (programs_[key] = std::move(program)).get();
}

// Builds a node that holds this kernel, the sampler images and the values; the pixels are computed
// when a context renders the image. Arguments must match the parameters in number and order.
Ref<CIImage> CIKernel::applyWithExtent(const CIFilterShape& domain, const std::vector<CIKernelArgument>& arguments) {
    if (arguments.size() != parameters_.size()) {
        KXLog("\t\terr: CIKernel::apply - kernel %s takes %zu arguments, got %zu", name_.c_str(), parameters_.size(),
              arguments.size());
        return nullptr;
    }
    auto node = std::make_shared<ci::detail::Node>();
    node->kind = ci::detail::Node::Kind::Kernel;
    node->kernel = selfRef<CIKernel>();
    for (size_t i = 0; i < arguments.size(); ++i) {
        const CIKernelArgument& a = arguments[i];
        const bool wantsSampler = parameters_[i].type == PType::Sampler;
        // Only sampler against non-sampler is checked, along with a null sampler. Numbers, vectors
        // and colours are not compared with the declared type.
        if (wantsSampler != std::holds_alternative<Ref<CISampler>>(a) ||
            (wantsSampler && !std::get<Ref<CISampler>>(a))) {
            KXLog("\t\terr: CIKernel::apply - kernel %s: argument %zu (%s) is of the wrong kind", name_.c_str(), i,
                  parameters_[i].name.c_str());
            return nullptr;
        }
        if (wantsSampler) {
            const Ref<CIImage>& image = std::get<Ref<CISampler>>(a)->image();
            node->samplers.push_back(image);
            // The result takes the colour space of its first sampler's image; a kernel without
            // samplers keeps the node's default.
            if (node->samplers.size() == 1) node->colorSpace = image->colorSpace();
            continue;
        }
        // Every value is stored as four floats, with unused places left at 0: a number 0.5 becomes
        // {0.5, 0, 0, 0}.
        std::array<float, 4> v{0, 0, 0, 0};
        if (auto* d = std::get_if<double>(&a)) v[0] = float(*d);
        if (auto* vec = std::get_if<CIVector>(&a))
            for (size_t c = 0; c < 4; ++c) v[c] = float(vec->valueAtIndex(c));
        if (auto* col = std::get_if<CIColor>(&a))
            v = {float(col->red()), float(col->green()), float(col->blue()), float(col->alpha())};
        node->values.push_back(v);
    }
    node->extent = domain.extent();
    // An empty extent, wherever it lies, is replaced by the default rectangle.
    if (node->extent.isEmpty()) node->extent = gfx::Rect();
    return CIImage::withNode(std::move(node));
}

// A second call does nothing. The lock covers only the clearing and is released before the base
// class takes over; pointers from programForVariant are invalid afterwards.
void CIKernel::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(programsMutex_);
        programs_.clear();
    }
    Object::prepareToBeDeleted();
}

namespace ci::detail {
// Built on the first call, and the static keeps whatever that call gave, null included. Its one
// read is at destCoord(), so readsOnlyAtDestination(0) is true for it.
const Ref<CIKernel>& copyKernel() {
    static const Ref<CIKernel> kernel =
        CIKernel::kernelWithString("kernel vec4 jx_copy(sampler src) { return sample(src, destCoord()); }");
    return kernel;
}
}  // namespace ci::detail
