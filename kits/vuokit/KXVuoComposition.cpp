/*
 * Turns the text of a composition into port objects and picks out those the runner feeds or reads.
 * Both factories end in _loadComposition, which clears the earlier state, takes the description
 * from the header comment, passes the text line by line to parseLine and, once the ports are
 * collected, calls chooseRunnerPorts. parseLine first learns the port names from the label, then
 * gathers their attributes, from which makePort builds each port. One port count and one Problems
 * object run through the whole load, so the caps hold per composition and not per line.
 */
#include "kits/vuokit/KXVuoComposition.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "kits/glkit/GLKitResources.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"

namespace {
const char* const kLoad = "-[KXVuoComposition _loadComposition]";
// Bad values of one composition logged one by one; the rest are counted in one line.
constexpr size_t kLoggedValueProblems = 8;
// The longest part of a bad value a log line quotes.
constexpr size_t kQuotedValueBytes = 64;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes outside ASCII.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Calls fn with each piece of s between separators, in order, until fn answers false.
template <class Fn>
void forEachPiece(std::string_view s, char sep, Fn&& fn) {
    // Empty pieces are passed on too: "a||b" split at '|' gives "a", "" and "b", and an empty s
    // gives one empty piece. The pieces are views into s, so fn must copy what it wants to keep.
    for (size_t start = 0;;) {
        const size_t end = s.find(sep, start);
        if (!fn(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start))) return;
        if (end == std::string_view::npos) return;
        start = end + 1;
    }
}

// The value without its quotes: each \" and then each remaining " left out, in one pass.
std::string unquoted(std::string_view value) {
    // A backslash goes only together with the quote after it. Others stay, so the "\}" that
    // bracedNumbers can accept as a close is still there afterwards.
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '"')
            ++i;
        else if (value[i] != '"')
            out.push_back(value[i]);
    }
    return out;
}

// The text's leading number; 0 when it does not begin with a finite one.
double numberOf(const std::string& text) {
    // strtod stops at the first character that doesn't fit, so "1.2.3" reads as 1.2. Text without
    // a number gives 0, and so do "inf", "nan" and a number too large for a double.
    const double v = std::strtod(text.c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

using Attributes = std::map<std::string, std::string>;

// The pointer refers into attrs and holds only while that entry exists.
const std::string* find(const Attributes& attrs, const std::string& key) {
    auto it = attrs.find(key);
    return it == attrs.end() ? nullptr : &it->second;
}

// The numbers of "{<n0>:<v0>,<n1>:<v1>,...}" where the text holds one, the names matched
// without regard to case and each value a run of the allowed characters; the first such brace
// wins, and with escapedCloseToo one closed by "\}" where no brace is closed by "}". A try that
// begins at a "{" reads no other "{", so the tries of a pass never overlap: each pass is linear.
template <size_t N>
std::optional<std::array<double, N>> bracedNumbers(const std::string& text, const std::array<char, N>& names,
                                                   std::string_view allowed, bool escapedCloseToo) {
    // Reads one brace group strictly from left to right, with no blanks allowed: "{x:1.5,y:-2}"
    // gives {1.5, -2}, while a missing, extra or reordered name ends the try. Only the text's side
    // is lowered, so names must be given in lower case.
    auto tryAt = [&](size_t at, bool escapedClose) -> std::optional<std::array<double, N>> {
        std::array<double, N> values{};
        size_t i = at + 1;
        for (size_t n = 0; n < N; ++n) {
            if (n > 0) {
                if (i >= text.size() || text[i] != ',') return std::nullopt;
                ++i;
            }
            if (i + 1 >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != names[n] ||
                text[i + 1] != ':')
                return std::nullopt;
            i += 2;
            const size_t from = i;
            while (i < text.size() && allowed.find(text[i]) != std::string_view::npos) ++i;
            // An empty run fails the try, but a run that is no number, such as "." alone, passes
            // and reads as 0. A character outside allowed ends the run and then fails the check
            // for a comma or brace, as the 'e' of "1e3" does.
            if (i == from) return std::nullopt;
            values[n] = numberOf(text.substr(from, i - from));
        }
        if (escapedClose) {
            if (i >= text.size() || text[i] != '\\') return std::nullopt;
            ++i;
        }
        if (i >= text.size() || text[i] != '}') return std::nullopt;
        return values;
    };
    // The whole text is searched for a plain close before an escaped one is considered, so a later
    // "{...}" wins over an earlier "{...\}".
    for (bool escapedClose : {false, true}) {
        if (escapedClose && !escapedCloseToo) break;
        for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1))
            if (auto values = tryAt(at, escapedClose)) return values;
    }
    return std::nullopt;
}

// The four channels are required in this order; "{r:1,g:0,b:0}" without alpha is no colour. A
// minus sign isn't among the allowed characters, so a negative channel refuses the whole value.
std::optional<gfx::ColorValue> colorOf(const std::string& text) {
    const auto v = bracedNumbers<4>(text, {'r', 'g', 'b', 'a'}, "0123456789.", true);
    if (!v) return std::nullopt;
    return gfx::ColorValue::deviceRGB((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
}

// What one composition's reading logs: its first problems, then how many more there were.
class Problems {
public:
    // Counts a problem; whether it is one to log.
    bool take() { return count_++ < kLoggedValueProblems; }
    // Runs when the load's scope ends, so the summary follows the single lines. With 11 problems,
    // 8 were logged one by one and this reports 3 more.
    ~Problems() {
        if (count_ > kLoggedValueProblems)
            KXLog("\t\terr: %s, %zu more bad values", kLoad, count_ - kLoggedValueProblems);
    }

private:
    // Goes on counting past the logging limit, since the destructor needs the full number.
    size_t count_ = 0;
};

// A missing key counts as a problem here, unlike the absent attributes of the other port types,
// which are passed over in silence. A point port with a default but no suggested range therefore
// takes two of the logged places.
std::optional<gfx::Point> pointOf(const Attributes& attrs, const std::string& key, Problems& problems) {
    const std::string* text = find(attrs, key);
    if (!text) {
        if (problems.take())
            KXLog("\t\terr: %s, attr is missing key %s", kLoad, logging::capped(key, kQuotedValueBytes).c_str());
        return std::nullopt;
    }
    const auto v = bracedNumbers<2>(*text, {'x', 'y'}, "-0123456789.", false);
    if (!v) {
        if (problems.take())
            KXLog("\t\terr: %s, no capture from str %s", kLoad, logging::capped(*text, kQuotedValueBytes).c_str());
        return std::nullopt;
    }
    return gfx::Point{(*v)[0], (*v)[1]};
}

// Returns nullptr when the type attribute is absent or its text maps to no known type; parseLine
// then leaves the port out, though it has already counted towards the cap. Attribute keys carry a
// leading underscore which the port's own name does not.
Ref<KXVuoCompositionPort> makePort(const Attributes& attrs, const std::string& name, Problems& problems) {
    const std::string* typeText = find(attrs, "_" + name + "_type");
    if (!typeText) return nullptr;
    const int64_t type = KXVuoCompositionPort::portTypeForTypeText(*typeText);
    if (type == KXVuoPortTypeUndefined) return nullptr;
    Ref<KXVuoCompositionPort> port = KXVuoCompositionPort::createWithPortType(type, name);
    const std::string* def = find(attrs, "_" + name);
    switch (type) {
        case KXVuoPortTypeReal:
        case KXVuoPortTypeInteger: {
            // Keeps absent and unreadable apart: no attribute gives nullopt, while text without a
            // number gives 0. For a port "width" the suffix "_suggestedMin" reads
            // "_width_suggestedMin", and the empty suffix reads the default from "_width".
            auto number = [&](const std::string& suffix) -> std::optional<KXVuoValue> {
                const std::string* text = find(attrs, "_" + name + suffix);
                return text ? std::optional<KXVuoValue>(numberOf(*text)) : std::nullopt;
            };
            port->setMinVal(number("_suggestedMin"));
            port->setMaxVal(number("_suggestedMax"));
            port->setDefaultVal(number(""));
            port->setStepVal(number("_suggestedStep"));
            break;
        }
        case KXVuoPortTypeColor:
            if (def) {
                if (std::optional<gfx::ColorValue> c = colorOf(*def))
                    port->setDefaultVal(*c);
                else if (problems.take())
                    KXLog("\t\terr parsing color string in %s", kLoad);
            }
            break;
        case KXVuoPortTypeBoolean:
            // Only these two exact spellings set a default; with other text the port is left
            // without one and nothing is logged.
            if (def && (*def == "true" || *def == "false")) port->setDefaultVal(*def == "true");
            break;
        case KXVuoPortTypePoint2D: {
            if (std::optional<gfx::Point> p = pointOf(attrs, "_" + name, problems)) port->setDefaultVal(*p);
            const std::optional<gfx::Point> lo = pointOf(attrs, "_" + name + "_suggestedMin", problems);
            const std::optional<gfx::Point> hi = pointOf(attrs, "_" + name + "_suggestedMax", problems);
            // A range is set as a pair or not at all, so one readable end alone is dropped.
            if (lo && hi) {
                port->setMinVal(*lo);
                port->setMaxVal(*hi);
            }
            break;
        }
        case KXVuoPortTypeText:
            // The word null stands for no default, whereas an empty text is set as a default of
            // its own.
            if (def && *def != "null") port->setDefaultVal(*def);
            break;
        default: break;
    }
    return port;
}

// Whether an attribute key is one a port of these names reads: "_<name>" and the name with a
// suffix of its type or its suggested range or step.
bool isPortKey(std::string_view key, const std::set<std::string, std::less<>>& names) {
    // The full name is tried before the suffixes, so a port that is itself called "a_type" still
    // gets its default from "_a_type". The set's transparent comparator lets these lookups use
    // views without building strings.
    if (key.size() < 2 || key[0] != '_') return false;
    key.remove_prefix(1);
    if (names.contains(key)) return true;
    for (std::string_view suffix : {"_type", "_suggestedMin", "_suggestedMax", "_suggestedStep"})
        if (key.size() > suffix.size() && key.ends_with(suffix) &&
            names.contains(key.substr(0, key.size() - suffix.size())))
            return true;
    return false;
}

// Adds the ports of a "PublishedInputs" or "PublishedOutputs" line, counting them in ports;
// false once the cap is reached.
bool parseLine(std::string_view line, size_t& ports, Problems& problems, std::vector<Ref<KXVuoCompositionPort>>& in,
               std::vector<Ref<KXVuoCompositionPort>>& out) {
    // The keyword must stand at the very start of the line. Lines of other kinds, and lines
    // refused further down, answer true so that reading goes on; false is kept for the cap.
    const bool inputs = line.starts_with("PublishedInputs");
    const bool outputs = !inputs && line.starts_with("PublishedOutputs");
    if (!inputs && !outputs) return true;
    // Taking the first '[' and the last ']' keeps brackets inside the attribute values within the
    // body.
    const size_t open = line.find('['), close = line.rfind(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return true;
    const std::string_view body = line.substr(open + 1, close - open - 1);
    // The line's "type" and "label" (the last of each wins), then the ports the label names up
    // to the cap, then only the attributes of those ports: what the line holds beyond them is
    // read past, never kept.
    std::optional<std::string> type, label;
    forEachPiece(body, ' ', [&](std::string_view piece) {
        if (piece.starts_with("type="))
            type = unquoted(piece.substr(5));
        else if (piece.starts_with("label="))
            label = unquoted(piece.substr(6));
        return true;
    });
    // The type must agree with the keyword that opened the line, and without a label there are no
    // port names to read.
    if (!type || *type != (inputs ? "vuo.in" : "vuo.out") || !label) return true;
    std::vector<std::string> names;
    bool full = false, first = true;
    forEachPiece(*label, '|', [&](std::string_view piece) {
        // For the label "PublishedInputs|<width>width|<time>time" the first piece is skipped and
        // the names are width and time.
        if (std::exchange(first, false)) return true;  // the node's own title
        const size_t lt = piece.find('<'), gt = piece.rfind('>');
        if (lt == std::string_view::npos || gt == std::string_view::npos || gt < lt) return true;
        // Tested before the port is added, so exactly kMaxPorts ports pass without a log line and
        // only the next one sets full.
        if (ports >= KXVuoComposition::kMaxPorts) {
            full = true;
            return false;
        }
        ++ports;
        names.emplace_back(piece.substr(lt + 1, gt - lt - 1));
        return true;
    });
    if (full) KXLog("\t\terr: %s, more than %zu ports; the rest are left out", kLoad, KXVuoComposition::kMaxPorts);
    // The set serves only the key lookup. The vector keeps the label's order and its repeats, so a
    // name listed twice gives two ports.
    const std::set<std::string, std::less<>> wanted(names.begin(), names.end());
    Attributes attrs;
    forEachPiece(body, ' ', [&](std::string_view piece) {
        // Split at the first '=', so a value may hold more of them. When a key is repeated, the
        // last value wins.
        const size_t eq = piece.find('=');
        if (eq != std::string_view::npos && isPortKey(piece.substr(0, eq), wanted))
            attrs[std::string(piece.substr(0, eq))] = unquoted(piece.substr(eq + 1));
        return true;
    });
    // Runs even when the cap was hit, so the ports accepted before it are still built. Their order
    // matters later, as chooseRunnerPorts and the lookup by name take the first match.
    for (const std::string& name : names)
        if (Ref<KXVuoCompositionPort> port = makePort(attrs, name, problems)) (inputs ? in : out).push_back(port);
    return !full;
}

Ref<KXVuoCompositionPort> named(const std::vector<Ref<KXVuoCompositionPort>>& ports, const std::string& name) {
    for (const auto& port : ports)
        if (port->portName() == name) return port;
    return nullptr;
}

// The description of the header comment: the "/**" block that opens the file, read line by
// line after its "@file" tag until the next tag; blank lines end paragraphs.
std::string headerDescription(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || text.substr(start, 3) != "/**") return {};
    const size_t end = text.find("*/", start + 3);
    if (end == std::string_view::npos) return {};
    std::string out;
    bool inFile = false, paragraphEnded = false;
    forEachPiece(text.substr(start + 3, end - start - 3), '\n', [&](std::string_view line) {
        // Stars are stripped from the front only, and "\r" from both ends, so files with CRLF line
        // ends read the same. A line of nothing but stars and blanks becomes empty and ends a
        // paragraph.
        const size_t first = line.find_first_not_of(" \t\r*");
        const size_t last = line.find_last_not_of(" \t\r");
        line = first == std::string_view::npos ? std::string_view() : line.substr(first, last - first + 1);
        if (line.starts_with('@')) {
            if (inFile) return false;
            // The tag must be followed by a blank, a tab or the line's end, so "@filename" doesn't
            // start the description.
            inFile = line == "@file" || line.starts_with("@file ") || line.starts_with("@file\t");
            if (!inFile) return true;
            // Text on the tag's own line begins the description.
            line.remove_prefix(5);
            // find_first_not_of gives npos when nothing follows the tag; the min turns that into
            // the line's size, as removing more than the view holds is undefined.
            line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t")));
        }
        if (!inFile) return true;
        if (line.empty()) {
            // Blank lines before the first text add nothing, and several in a row count as one
            // break: "A", "B", "", "", "C" become "A B", a newline and "C".
            paragraphEnded = !out.empty();
            return true;
        }
        if (!out.empty()) out += paragraphEnded ? '\n' : ' ';
        out += line;
        paragraphEnded = false;
        return true;
    });
    return out;
}

}  // namespace

// Only an absent path gives nullptr. If no text comes back, _loadComposition logs it and the
// caller still gets an object, so success has to be judged by the ports or the protocol.
Ref<KXVuoComposition> KXVuoComposition::initWithPath(const std::optional<std::string>& path) {
    if (!path) return nullptr;
    Ref<KXVuoComposition> comp = makeObject<KXVuoComposition>(*path);
    comp->_loadComposition(glkit::readTextFile(*path));
    return comp;
}

Ref<KXVuoComposition> KXVuoComposition::initWithPathAndText(const std::string& path, const std::string& text) {
    Ref<KXVuoComposition> comp = makeObject<KXVuoComposition>(path);
    comp->_loadComposition(text);
    return comp;
}

// Judges the last path component alone and never touches the disk: "/a/Clip.VUO" passes, "/a/.vuo"
// and "/a.vuo/readme" do not.
bool KXVuoComposition::pathLooksLikeALegitComposition(const std::optional<std::string>& path) {
    if (!path) return false;
    const size_t slash = path->rfind('/');
    const std::string name = slash == std::string::npos ? *path : path->substr(slash + 1);
    if (name.empty() || name[0] == '.') return false;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    return lower(name.substr(dot + 1)) == "vuo";
}

bool KXVuoComposition::denotesTXTFileInput(const std::string& portName) {
    // The two words may stand anywhere and in either order, so "textFile" and "path_to_txt" both
    // match but "text" alone does not.
    const std::string n = lower(portName);
    const bool text = n.find("txt") != std::string::npos || n.find("text") != std::string::npos;
    const bool file = n.find("file") != std::string::npos || n.find("path") != std::string::npos;
    return text && file;
}

std::string KXVuoComposition::fileName() const {
    const size_t slash = path_.rfind('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

Ref<KXVuoCompositionPort> KXVuoComposition::inputPortNamed(const std::string& name) const {
    return named(inputs_, name);
}

Ref<KXVuoCompositionPort> KXVuoComposition::outputPortNamed(const std::string& name) const {
    return named(outputs_, name);
}

void KXVuoComposition::_loadComposition(const std::optional<std::string>& text) {
    // Cleared before the check for missing text, so a failed load leaves no ports or protocol from
    // an earlier one.
    width_ = height_ = time_ = imageIn_ = imageOut_ = txtFile_ = nullptr;
    inputs_.clear();
    outputs_.clear();
    protocol_ = 0;
    description_.clear();
    if (!text) {
        KXLog("\t\terr: couldn't load file, %s", kLoad);
        return;
    }
    description_ = headerDescription(*text);
    Problems problems;
    size_t ports = 0;
    // A false from parseLine ends the walk, so nothing after the line that went over the cap is
    // read.
    forEachPiece(*text, '\n',
                 [&](std::string_view line) { return parseLine(line, ports, problems, inputs_, outputs_); });
    // Has to wait for the last line, because the protocol depends on inputs and outputs together.
    chooseRunnerPorts();
}

// Shares the inputs out between the runner and the user interface. A role goes to the first port
// with the right type and the exact, case-sensitive name; a second "width" is flagged for the
// interface like other numbers.
void KXVuoComposition::chooseRunnerPorts() {
    for (const auto& port : inputs_) {
        const std::string& name = port->portName();
        switch (port->portType()) {
            case KXVuoPortTypeReal:
            case KXVuoPortTypeInteger:
                if (!width_ && name == "width")
                    width_ = port;
                else if (!height_ && name == "height")
                    height_ = port;
                else if (time_)
                    port->setWantsUI(true);
                else if (name == "time")
                    time_ = port;
                else
                    port->setWantsUI(true);
                break;
            case KXVuoPortTypeImage:
                if (!imageIn_ && name == "image")
                    imageIn_ = port;
                else
                    port->setWantsUI(true);
                break;
            case KXVuoPortTypeText:
                if (!txtFile_ && denotesTXTFileInput(name))
                    txtFile_ = port;
                else
                    port->setWantsUI(true);
                break;
            // No runner role exists for these types, so they go to the interface whatever their
            // name.
            case KXVuoPortTypeColor:
            case KXVuoPortTypeBoolean:
            case KXVuoPortTypePoint2D:
            case KXVuoPortTypeTree:
            case KXVuoPortTypeRealList: port->setWantsUI(true); break;
            default: break;
        }
    }
    for (const auto& port : outputs_)
        if (!imageOut_ && port->portType() == KXVuoPortTypeImage && port->portName() == "outputImage") imageOut_ = port;
    // The filter test comes first, so a composition with image, width, height and outputImage gets
    // 1 and not the generator bit. Without the image input it gets 2, or 2 | 4 = 6 when a text
    // file port was found. In other cases protocol_ keeps the 0 set by _loadComposition, though
    // ports already chosen stay assigned.
    if (imageIn_ && imageOut_)
        protocol_ = KXVuoProtocolImageFilter;
    else if (width_ && height_ && imageOut_)
        protocol_ = KXVuoProtocolImageGenerator | (txtFile_ ? int64_t(KXVuoProtocolTextSource) : 0);
}
