/*
 * Reads a shader file's JSON header into a Doc and evaluates the arithmetic that gives its passes
 * their sizes. load() fetches the text, hands it to parse(), then adds the vertex stage and
 * resolves the image paths. parse() runs one reader per header section, each returning false at
 * its first fault, which ends the whole parse. Size expressions stay text in the Doc: parse() only
 * tries them with trial values, and evaluate() computes them again once real sizes are known.
 * There is no shared state, so each call stands on its own.
 */
#include "platform/isf/ISFDoc.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/foundation/RegularFile.h"
#include "platform/isf/ISFText.h"

namespace isf {
namespace {

using json = nlohmann::json;

// Serves both directions: readInput() goes from the header's word to the type, typeName() from the
// type to the word. A new InputType needs a row here, or no header can declare it and typeName()
// gives "?" for it.
constexpr std::pair<const char*, InputType> kTypes[] = {
    {"event", InputType::Event}, {"bool", InputType::Bool},       {"long", InputType::Long},
    {"float", InputType::Float}, {"point2D", InputType::Point2D}, {"color", InputType::Color},
    {"image", InputType::Image}, {"audio", InputType::Audio},     {"audioFFT", InputType::AudioFFT},
    {"cube", InputType::Cube},
};

// Returns false so that a reader can report and leave in one statement. Callers that return an
// optional ignore the result and return nullopt themselves. A null error pointer drops the text.
bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Reads a value of the input's type; false when the JSON has another shape.
bool readVal(const json& j, InputType type, Val& out) {
    switch (type) {
        case InputType::Event:
        case InputType::Bool:
            // Numbers count as booleans, with every value but 0 as true: 1 and 0.5 are both true.
            if (j.is_boolean())
                out.b = j.get<bool>();
            else if (j.is_number())
                out.b = j.get<double>() != 0;
            else
                return false;
            return true;
        case InputType::Long:
            if (!j.is_number()) return false;
            // Integers are taken directly, because a detour through double would round those
            // beyond 2^53.
            if (j.is_number_integer())
                out.l = j.get<int64_t>();
            else {
                const double d = j.get<double>();
                if (!std::isfinite(d)) return false;
                // Fractions are cut towards zero, so 2.7 gives 2 and -2.7 gives -2. Converting a
                // double outside the int64_t range is undefined, so values from 9.2e18 up (just
                // under 2^63) go to the limits instead.
                out.l = d >= 9.2e18    ? std::numeric_limits<int64_t>::max()
                        : d <= -9.2e18 ? std::numeric_limits<int64_t>::min()
                                       : int64_t(d);
            }
            return true;
        case InputType::Float:
            if (!j.is_number()) return false;
            out.v[0] = j.get<double>();
            return std::isfinite(out.v[0]);
        case InputType::Point2D:
        case InputType::Color: {
            const size_t n = type == InputType::Point2D ? 2 : 4;
            // The count must match exactly: a colour written as [1, 0, 0] without its alpha is
            // refused, not filled up.
            if (!j.is_array() || j.size() != n) return false;
            for (size_t i = 0; i < n; ++i) {
                if (!j[i].is_number()) return false;
                out.v[i] = j[i].get<double>();
                if (!std::isfinite(out.v[i])) return false;
            }
            return true;
        }
        case InputType::Audio:
        case InputType::AudioFFT: {
            // The most samples or bins the input takes; 0 (as given, or below 1): all there are.
            if (!j.is_number()) return false;
            const double d = j.get<double>();
            if (!std::isfinite(d)) return false;
            // The cap is 1048576, so 2000000 becomes that, 1024.9 becomes 1024 and 0.5 becomes 0.
            out.l = d < 1 ? 0 : d > 1 << 20 ? 1 << 20 : int64_t(d);
            return true;
        }
        // Image and cube inputs have no value to hold here. Any JSON passes and out keeps what it
        // had, so a DEFAULT on an image input is no fault.
        default: return true;
    }
}

// Fills one Input from its INPUTS entry. The type has to be known before MIN, MAX, DEFAULT and
// IDENTITY are read, since it decides which shape they must have. Messages use the index until the
// name has been read.
bool readInput(const json& j, size_t index, Input& in, std::string* error) {
    const std::string where = "INPUTS[" + std::to_string(index) + "]";
    if (!j.is_object()) return fail(error, where + " is not an object");
    const auto name = j.find("NAME");
    if (name == j.end() || !name->is_string() || name->get<std::string>().empty())
        return fail(error, where + " has no NAME");
    in.name = name->get<std::string>();
    // The scene pastes this name into GLSL declarations and function names, so a character outside
    // letters, digits and underscore would break the generated source. The cast is needed because
    // isalnum() is undefined for negative char values.
    for (char c : in.name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return fail(error, "input name " + quote(in.name) + " is not a GLSL identifier");
    if (std::isdigit(static_cast<unsigned char>(in.name[0])))
        return fail(error, "input name " + quote(in.name) + " is not a GLSL identifier");
    const auto type = j.find("TYPE");
    if (type == j.end() || !type->is_string()) return fail(error, "input " + quote(in.name) + " has no TYPE");
    bool known = false;
    for (const auto& [text, t] : kTypes)
        if (type->get<std::string>() == text) {
            in.type = t;
            known = true;
        }
    if (!known)
        return fail(error, "input " + quote(in.name) + " has the unknown type " + quote(type->get<std::string>()));
    if (const auto label = j.find("LABEL"); label != j.end() && label->is_string())
        in.label = label->get<std::string>();
    // The table holds pointers into in, so one loop fills all four values, and comparing the
    // pointer below tells which key was just read.
    const std::pair<const char*, Val*> values[] = {
        {"MIN", &in.min}, {"MAX", &in.max}, {"DEFAULT", &in.def}, {"IDENTITY", &in.identity}};
    for (const auto& [key, val] : values) {
        const auto it = j.find(key);
        if (it == j.end()) continue;
        // A value of the wrong shape fails the whole document, whereas a missing key just leaves
        // the default Val.
        if (!readVal(*it, in.type, *val))
            return fail(error, "input " + quote(in.name) + " has a " + key + " that is not a " + typeName(in.type));
        if (val == &in.min) in.hasMin = true;
        if (val == &in.max) in.hasMax = true;
    }
    if (in.type == InputType::Long) {
        // LABELS and VALUES are filtered separately and entries of the wrong kind are dropped, so
        // the two lists can differ in length. LABELS of ["a", 3, "b"] yields two labels.
        if (const auto labels = j.find("LABELS"); labels != j.end() && labels->is_array())
            for (const json& l : *labels)
                if (l.is_string()) in.labels.push_back(l.get<std::string>());
        if (const auto vals = j.find("VALUES"); vals != j.end() && vals->is_array())
            for (const json& v : *vals) {
                Val val;
                if (readVal(v, InputType::Long, val)) in.values.push_back(val.l);
            }
    }
    // Overrides whatever the header gave: an event starts unfired and ranges from false to true.
    if (in.type == InputType::Event) {
        in.min.b = false;
        in.max.b = true;
        in.def.b = false;
    }
    // A float without a range ranges over 0..1 (the default inside it).
    if (in.type == InputType::Float) {
        // A DEFAULT of 5 without MIN and MAX gives the range 0..5, and one of -2 gives -2..1.
        if (!in.hasMin) in.min.v[0] = std::min(0.0, in.def.v[0]);
        if (!in.hasMax) in.max.v[0] = std::max(1.0, in.def.v[0]);
    }
    // Opaque black. The zeros of a fresh Val would be fully transparent.
    if (in.type == InputType::Color && !j.contains("DEFAULT")) in.def.v = {0, 0, 0, 1};
    return true;
}

// Fills one Pass. Every key is optional and an absent one keeps the default of Pass, so an empty
// object is a pass to the output at the render size.
bool readPass(const json& j, size_t index, Pass& pass, std::string* error) {
    const std::string where = "PASSES[" + std::to_string(index) + "]";
    if (!j.is_object()) return fail(error, where + " is not an object");
    if (const auto t = j.find("TARGET"); t != j.end()) {
        if (!t->is_string()) return fail(error, where + " has a TARGET that is not a name");
        pass.target = t->get<std::string>();
    }
    for (const char* key : {"PERSISTENT", "FLOAT"})
        if (const auto it = j.find(key); it != j.end()) {
            // Anything that is neither a boolean nor a number, such as the string "true", counts
            // as off.
            const bool on = it->is_boolean() ? it->get<bool>() : it->is_number() ? it->get<double>() != 0 : false;
            (std::string(key) == "FLOAT" ? pass.floatStorage : pass.persistent) = on;
        }
    for (const auto& [key, out] : {std::pair<const char*, std::string*>{"WIDTH", &pass.width},
                                   std::pair<const char*, std::string*>{"HEIGHT", &pass.height}})
        if (const auto it = j.find(key); it != j.end()) {
            // A plain number is stored as text too, so 256 becomes "256" and the same evaluator
            // handles both forms. Nothing is evaluated yet, as the names an expression uses may
            // not be valid.
            if (it->is_string())
                *out = it->get<std::string>();
            else if (it->is_number())
                *out = it->dump();
            else
                return fail(error, where + " has a " + key + " that is not an expression");
        }
    return true;
}

// Accepts an object whose keys are the image names, or an array whose entries carry NAME. Both
// forms go through add, so the checks are the same.
bool readImported(const json& j, Doc& doc, std::string* error) {
    auto add = [&](const std::string& name, const json& entry) {
        // contains() has to come first: operator[] on a const json object is undefined for a
        // missing key.
        if (!entry.is_object() || !entry.contains("PATH") || !entry["PATH"].is_string() || name.empty())
            return fail(error, "IMPORTED " + quote(name) + " has no PATH");
        doc.imported.push_back({name, entry["PATH"].get<std::string>()});
        return true;
    };
    if (j.is_object()) {
        for (const auto& [name, entry] : j.items())
            if (!add(name, entry)) return false;
    } else if (j.is_array()) {
        for (const json& entry : j) {
            // An entry without a usable NAME gets the empty name, which add refuses.
            const std::string name = entry.is_object() && entry.contains("NAME") && entry["NAME"].is_string()
                                         ? entry["NAME"].get<std::string>()
                                         : std::string();
            if (!add(name, entry)) return false;
        }
    } else {
        return fail(error, "IMPORTED is neither an object nor an array");
    }
    return true;
}

// A recursive-descent reader of pass size expressions.
struct Expr {
    // The parse position i only moves forward over s. The methods form a chain from weakest to
    // strongest binding: sum, product, unary, primary, and primary goes back to sum for
    // parentheses and call arguments. vars is a reference, so the map must outlive the Expr.
    std::string_view s;
    size_t i = 0;
    const std::map<std::string, double>& vars;
    // Once false it stays false. An error does not stop the parse at once, so the numbers returned
    // after it mean nothing and the caller must check ok.
    bool ok = true;
    int depth = 0;

    void skip() {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    }
    // On a mismatch it consumes only white space, so callers can try one character after another
    // at the same place.
    bool eat(char c) {
        skip();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // The loop makes the operators group from the left: 10 - 3 - 2 is (10 - 3) - 2 = 5. Each
    // operand is a whole product, which is what lets * bind tighter.
    double sum() {
        double v = product();
        for (;;) {
            if (eat('+'))
                v += product();
            else if (eat('-'))
                v -= product();
            else
                return v;
        }
    }
    // Dividing by zero is not caught here. It gives an infinity or a NaN, which evaluate() turns
    // away at the end. The remainder keeps the sign of the left side, so -7 % 4 is -3.
    double product() {
        double v = unary();
        for (;;) {
            if (eat('*'))
                v *= unary();
            else if (eat('/'))
                v /= unary();
            else if (eat('%'))
                v = std::fmod(v, unary());
            else
                return v;
        }
    }
    double unary() {
        // All nesting passes through here, be it signs, parentheses or call arguments, so this one
        // counter bounds the recursion and a long run of "(" or "-" cannot exhaust the stack. The
        // 65th level fails. depth is not lowered on that path, which changes nothing as ok is
        // already false.
        if (++depth > 64) {
            ok = false;
            return 0;
        }
        double v = eat('-') ? -unary() : eat('+') ? unary() : primary();
        --depth;
        return v;
    }
    double primary() {
        skip();
        // The comma expression marks the failure and yields 0 in one statement. The same form is
        // used below.
        if (i >= s.size()) return ok = false, 0;
        if (eat('(')) {
            const double v = sum();
            if (!eat(')')) ok = false;
            return v;
        }
        const char c = s[i];
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            // The scan lets several dots through. strtod() then stops at the second one, and the
            // check of *stop rejects text such as "1.2.3" or a lone ".".
            size_t end = i;
            while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '.')) ++end;
            // The exponent is taken only when a digit follows, as in "1e+20". In "2e" the letter
            // stays unread, and evaluate() fails on the leftover.
            if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
                size_t e = end + 1;
                if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
                if (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) {
                    end = e;
                    while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
                }
            }
            const std::string text(s.substr(i, end - i));
            i = end;
            char* stop = nullptr;
            const double v = std::strtod(text.c_str(), &stop);
            if (!stop || *stop) ok = false;
            return v;
        }
        if (c == '$' || c == '_' || std::isalpha(static_cast<unsigned char>(c))) {
            // Steps over a leading "$" so that the scan starts at the name proper. "$WIDTH" and
            // "WIDTH" both end up looking for WIDTH.
            size_t end = i + (c == '$');
            while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_')) ++end;
            std::string name(s.substr(i, end - i));
            i = end;
            // Tested before the "$" is removed, so "$max(1, 2)" asks for a function called "$max"
            // and fails. An input may be called max without clashing with the function.
            if (eat('(')) return call(name);
            if (!name.empty() && name[0] == '$') name.erase(0, 1);
            const auto it = vars.find(name);
            if (it == vars.end()) return ok = false, 0;
            return it->second;
        }
        return ok = false, 0;
    }
    double call(const std::string& name) {
        std::vector<double> args;
        if (!eat(')')) {
            // Each argument is a full sum. The test of ok ends the list at the first error.
            do args.push_back(sum());
            while (ok && eat(','));
            if (!eat(')')) ok = false;
        }
        // The parameter type picks the double overload of the standard functions. A wrong number
        // of arguments, as in floor() or floor(1, 2), fails.
        const auto one = [&](double (*f)(double)) { return args.size() == 1 ? f(args[0]) : (ok = false, 0.0); };
        if (name == "floor") return one(std::floor);
        if (name == "ceil") return one(std::ceil);
        if (name == "round") return one(std::round);
        if (name == "abs") return one(std::fabs);
        if (name == "sqrt") return one(std::sqrt);
        // These take exactly two arguments: max(1, 2, 3) drops through to the failure below, as an
        // unknown function does.
        if (args.size() == 2) {
            if (name == "max") return std::max(args[0], args[1]);
            if (name == "min") return std::min(args[0], args[1]);
            if (name == "pow") return std::pow(args[0], args[1]);
        }
        return ok = false, 0;
    }
};

// nullopt when the file cannot be opened or is no regular file; *tooLarge when it holds more than
// kMaxFileBytes.
std::optional<std::string> readFile(const std::string& path, bool* tooLarge) {
    return regularfile::read(path, kMaxFileBytes, nullptr, tooLarge);
}

std::string tooLargeText(const std::string& what) {
    return what + " is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
}

}  // namespace

const char* typeName(InputType type) {
    for (const auto& [text, t] : kTypes)
        if (t == type) return text;
    return "?";
}

// The pointer leads into inputs and is valid only until that vector changes. Names are compared
// exactly, with case.
const Input* Doc::input(std::string_view name) const {
    for (const Input& in : inputs)
        if (in.name == name) return &in;
    return nullptr;
}

// An input with the right name but another type does not count, so kind() calls such a shader a
// generator.
const Input* Doc::primaryImage() const {
    const Input* in = input("inputImage");
    return in && in->type == InputType::Image ? in : nullptr;
}

// The transition test comes first, so a shader with startImage, endImage and inputImage is a
// transition, not a filter.
std::string Doc::kind() const {
    const Input *a = input("startImage"), *b = input("endImage");
    if (a && b && a->type == InputType::Image && b->type == InputType::Image) return "transition";
    return primaryImage() ? "filter" : "generator";
}

// With WIDTH at 64, "$WIDTH / 2 + 1" reads the product 64 / 2 = 32, then adds 1 and returns 33.
std::optional<double> evaluate(std::string_view expression, const std::map<std::string, double>& variables) {
    Expr e{expression, 0, variables};
    const double v = e.sum();
    e.skip();
    // sum() stops at the first character it cannot use, so a complete parse shows only in i having
    // reached the end: "2 3" would otherwise pass as 2.
    if (!e.ok || e.i != expression.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<Doc> parse(std::string_view text, std::string* error) {
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    if (text.substr(start, 2) != "/*") {
        fail(error, "the file does not begin with a /* JSON */ header comment");
        return std::nullopt;
    }
    const size_t end = text.find("*/", start + 2);
    if (end == std::string_view::npos) {
        fail(error, "the header comment is not closed");
        return std::nullopt;
    }
    const json header = json::parse(text.substr(start + 2, end - start - 2), nullptr, false);
    if (header.is_discarded() || !header.is_object()) {
        fail(error, header.is_discarded() ? "the header is not valid JSON" : "the header is not a JSON object");
        return std::nullopt;
    }
    Doc doc;
    doc.fragment = std::string(text.substr(end + 2));
    // These texts and the categories only describe the shader, so a value of the wrong kind is
    // skipped, not reported.
    for (const auto& [key, out] : {std::pair<const char*, std::string*>{"DESCRIPTION", &doc.description},
                                   std::pair<const char*, std::string*>{"CREDIT", &doc.credit}})
        if (header.contains(key) && header[key].is_string()) *out = header[key].get<std::string>();
    if (header.contains("CATEGORIES") && header["CATEGORIES"].is_array())
        for (const json& c : header["CATEGORIES"])
            if (c.is_string()) doc.categories.push_back(c.get<std::string>());
    if (header.contains("INPUTS")) {
        const json& inputs = header["INPUTS"];
        if (!inputs.is_array()) {
            fail(error, "INPUTS is not an array");
            return std::nullopt;
        }
        for (size_t i = 0; i < inputs.size(); ++i) {
            Input in;
            if (!readInput(inputs[i], i, in, error)) return std::nullopt;
            // Names must be unique because the scene keeps values by name and declares one uniform
            // per input.
            if (doc.input(in.name)) {
                fail(error, "input " + quote(in.name) + " is declared twice");
                return std::nullopt;
            }
            doc.inputs.push_back(std::move(in));
        }
    }
    if (header.contains("PASSES")) {
        const json& passes = header["PASSES"];
        if (!passes.is_array()) {
            fail(error, "PASSES is not an array");
            return std::nullopt;
        }
        for (size_t i = 0; i < passes.size(); ++i) {
            Pass pass;
            if (!readPass(passes[i], i, pass, error)) return std::nullopt;
            doc.passes.push_back(std::move(pass));
        }
    }
    // Covers both a missing PASSES and an empty array. The added pass draws to the output at the
    // render size, and later code can rely on passes.back().
    if (doc.passes.empty()) doc.passes.emplace_back();
    if (header.contains("PERSISTENT_BUFFERS")) {  // the older form: names of persistent targets
        const json& p = header["PERSISTENT_BUFFERS"];
        std::vector<std::string> names;
        if (p.is_array())
            for (const json& n : p)
                if (n.is_string()) names.push_back(n.get<std::string>());
        // In the object form only the keys count. The values are ignored.
        if (p.is_object())
            for (const auto& [n, v] : p.items()) names.push_back(n);
        // Runs after PASSES is read, as it sets flags on existing passes. A name that no pass
        // targets has no effect.
        for (Pass& pass : doc.passes)
            for (const std::string& n : names)
                if (pass.target == n) pass.persistent = true;
    }
    if (header.contains("IMPORTED") && !readImported(header["IMPORTED"], doc, error)) return std::nullopt;
    // Tries each size expression once with a 64 by 48 render size and every input at 2, so that a
    // syntax error or unknown name shows on loading and not while drawing. The result must also be
    // finite for these values.
    std::map<std::string, double> probe{{"WIDTH", 64}, {"HEIGHT", 48}};
    for (const Input& in : doc.inputs) probe[in.name] = 2;
    for (size_t i = 0; i < doc.passes.size(); ++i)
        for (const std::string* e : {&doc.passes[i].width, &doc.passes[i].height})
            if (!e->empty() && !evaluate(*e, probe)) {
                fail(error, "PASSES[" + std::to_string(i) + "] has the size " + quote(*e) + " that does not evaluate");
                return std::nullopt;
            }
    // A target is read in the shader through functions and uniforms named after it, just like an
    // image input, so a shared name would declare them twice.
    for (const Pass& pass : doc.passes)
        if (!pass.target.empty() && doc.input(pass.target)) {
            fail(error, "pass target " + quote(pass.target) + " has the name of an input");
            return std::nullopt;
        }
    return doc;
}

// The order matters: the header names the imported images, so the paths can be resolved only after
// parse() has succeeded.
std::optional<Doc> load(const std::string& path, std::string* error) {
    bool tooLarge = false;
    const std::optional<std::string> text = readFile(path, &tooLarge);
    if (!text) {
        fail(error, tooLarge ? tooLargeText("the file") : "cannot read " + path);
        return std::nullopt;
    }
    std::optional<Doc> doc = parse(*text, error);
    if (!doc) return std::nullopt;
    namespace fs = std::filesystem;
    std::error_code ec;
    // Symbolic links and ".." are resolved here as they are for the images below, so that the two
    // paths can be compared part by part.
    const fs::path folder = fs::weakly_canonical(fs::absolute(path, ec).parent_path(), ec);
    fs::path vs = path;
    vs.replace_extension(".vs");
    // A missing vertex file is no error and leaves vertex empty. One that is too large fails the
    // load instead of silently giving way to the default stage.
    if (std::optional<std::string> vertex = readFile(vs.string(), &tooLarge))
        doc->vertex = *vertex;
    else if (tooLarge) {
        fail(error, tooLargeText("the vertex stage " + quote(vs.string())));
        return std::nullopt;
    }
    for (Imported& image : doc->imported) {
        const fs::path resolved = fs::weakly_canonical(folder / image.path, ec);
        const auto rel = resolved.lexically_relative(folder);
        // For the folder /s/a, "../x.ppm" resolves to /s/x.ppm, which relative to the folder
        // begins with ".." and is refused, while "t/../x.ppm" stays inside and passes. Absolute
        // paths are refused even when they point into the folder. rel must be known not to be
        // empty before its first part is read.
        if (ec || fs::path(image.path).is_absolute() || rel.empty() || *rel.begin() == "..") {
            fail(error, "imported image " + quote(image.name) + " lies outside the shader's folder");
            return std::nullopt;
        }
        image.path = resolved.string();
    }
    return doc;
}

}  // namespace isf
