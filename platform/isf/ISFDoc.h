#pragma once
// One shader file of the interactive shader format: a GLSL fragment shader whose leading
// /* ... */ comment holds a JSON object that declares typed inputs, render passes (each with an
// optional named target, persistence, float storage and WIDTH/HEIGHT expressions) and imported
// images. The reader checks the header and reports the first fault in one line; it opens no
// files itself except in load(), which also takes a ".vs" vertex shader beside the file and
// refuses imported images outside the file's folder.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace isf {

enum class InputType { Event, Bool, Long, Float, Point2D, Color, Image, Audio, AudioFFT, Cube };
const char* typeName(InputType type);

// A value of any input type: bools and events in b, longs in l, floats in v[0], points in
// v[0..1], colours in v[0..3]; the MAX of an audio or audioFFT input (samples or bins) in l.
struct Val {
    bool b = false;
    int64_t l = 0;
    std::array<double, 4> v{0, 0, 0, 0};
    bool operator==(const Val&) const = default;
};

struct Input {
    std::string name;
    InputType type = InputType::Float;
    std::string label;
    Val min, max, def, identity;
    bool hasMin = false, hasMax = false;
    std::vector<std::string> labels;  // long inputs
    std::vector<int64_t> values;      // long inputs
};

struct Pass {
    std::string target;  // empty: the output
    bool persistent = false;
    bool floatStorage = false;
    std::string width, height;  // expressions; empty: the render size
};

struct Imported {
    std::string name;
    std::string path;  // as written; load() makes it absolute
};

struct Doc {
    std::string description, credit;
    std::vector<std::string> categories;
    std::vector<Input> inputs;
    std::vector<Pass> passes;  // at least one
    std::vector<Imported> imported;
    std::string fragment;  // the shader text after the header comment
    std::string vertex;    // empty: the default vertex stage

    const Input* input(std::string_view name) const;
    // The input the frame goes to: the image input named "inputImage", else none.
    const Input* primaryImage() const;
    // "generator", "filter" (an "inputImage") or "transition" ("startImage" and "endImage").
    std::string kind() const;
};

// The largest shader or vertex file load() reads.
constexpr size_t kMaxFileBytes = size_t(4) << 20;

// Reads a whole file's text; nullopt with *error set to one line saying what is wrong.
std::optional<Doc> parse(std::string_view text, std::string* error);
// Reads the file, its ".vs" beside it and resolves imported paths inside its folder; either file
// above kMaxFileBytes is refused.
std::optional<Doc> load(const std::string& path, std::string* error);

// Evaluates a pass size expression: numbers, variables ($WIDTH, $HEIGHT, input names with or
// without "$"), + - * / %, parentheses, unary minus and max/min/floor/ceil/round/abs/pow/sqrt.
// nullopt on a syntax error, an unknown name or a non-finite result.
std::optional<double> evaluate(std::string_view expression, const std::map<std::string, double>& variables);

}  // namespace isf
