/*
 * Checks the reader of ISF shader files: a JSON header inside a leading comment, followed by GLSL.
 * The first tests parse strings and look at the resulting inputs, passes and imports, at the
 * one-line error for each kind of bad header, and at the evaluator for pass size expressions. The
 * fixture tests then write real files into a temporary folder, because loading adds the rules
 * about the vertex stage beside the shader, import paths, file sizes and FIFOs. The last one
 * covers the PPM reader that the scene uses for imported images.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/isf/ISFDoc.h"
#include "platform/isf/ISFScene.h"

namespace {
namespace fs = std::filesystem;
using isf::InputType;

// Puts the JSON into the comment that opens a shader file. The default body is enough here, since
// parsing compiles no GLSL.
std::string withHeader(const std::string& json,
                       const std::string& body = "void main() { gl_FragColor = vec4(1.0); }\n") {
    return "/*" + json + "*/\n" + body;
}

TEST(ISFDocTest, ReadsEveryInputTypeWithItsValues) {
    const std::string text = withHeader(R"J({
      "DESCRIPTION": "all", "CATEGORIES": ["Test"],
      "INPUTS": [
        {"NAME": "go", "TYPE": "event"},
        {"NAME": "on", "TYPE": "bool", "DEFAULT": 1},
        {"NAME": "mode", "TYPE": "long", "VALUES": [3, 7], "LABELS": ["a", "b"], "DEFAULT": 7},
        {"NAME": "big", "TYPE": "long", "MIN": 0, "MAX": 9223372036854775807},
        {"NAME": "gain", "TYPE": "float", "MIN": -2, "MAX": 4.5, "DEFAULT": 0.25, "LABEL": "Gain"},
        {"NAME": "plain", "TYPE": "float"},
        {"NAME": "where", "TYPE": "point2D", "MIN": [0, 0], "MAX": [100, 50], "DEFAULT": [50, 25]},
        {"NAME": "tint", "TYPE": "color", "DEFAULT": [1, 0.5, 0, 1]},
        {"NAME": "inputImage", "TYPE": "image"},
        {"NAME": "wave", "TYPE": "audio"},
        {"NAME": "fft", "TYPE": "audioFFT"},
        {"NAME": "lut", "TYPE": "cube"}
      ]})J");
    std::string error;
    const auto doc = isf::parse(text, &error);
    ASSERT_TRUE(doc) << error;
    ASSERT_EQ(doc->inputs.size(), 12u);
    const InputType types[] = {InputType::Event, InputType::Bool,  InputType::Long,     InputType::Long,
                               InputType::Float, InputType::Float, InputType::Point2D,  InputType::Color,
                               InputType::Image, InputType::Audio, InputType::AudioFFT, InputType::Cube};
    // Inputs keep the order of the header, so the expected types are matched by index.
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(doc->inputs[i].type, types[i]) << doc->inputs[i].name;
    // The header gives the number 1, which counts as true for a bool.
    EXPECT_TRUE(doc->input("on")->def.b);
    EXPECT_EQ(doc->input("mode")->labels, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(doc->input("mode")->values, (std::vector<int64_t>{3, 7}));
    // DEFAULT is one of the VALUES, not a position in the list: 7 stays 7, although it stands at
    // index 1.
    EXPECT_EQ(doc->input("mode")->def.l, 7);
    // The largest 64-bit integer must come through exactly. Read by way of a double it would round
    // up to 2^63, which does not fit an int64_t.
    EXPECT_EQ(doc->input("big")->max.l, std::numeric_limits<int64_t>::max());
    EXPECT_DOUBLE_EQ(doc->input("gain")->min.v[0], -2);
    EXPECT_DOUBLE_EQ(doc->input("gain")->max.v[0], 4.5);
    EXPECT_EQ(doc->input("gain")->label, "Gain");
    EXPECT_DOUBLE_EQ(doc->input("plain")->max.v[0], 1) << "a float without a range ranges over 0..1";
    // Points keep x in v[0] and y in v[1], so a MAX of [100, 50] gives 50 here. Colors use the
    // same array in the order red, green, blue, alpha.
    EXPECT_DOUBLE_EQ(doc->input("where")->max.v[1], 50);
    EXPECT_DOUBLE_EQ(doc->input("tint")->def.v[1], 0.5);
    EXPECT_TRUE(doc->input("go")->max.b && !doc->input("go")->min.b) << "events range NO..YES";
    // An image input called inputImage is what makes the file a filter.
    EXPECT_EQ(doc->kind(), "filter");
    EXPECT_EQ(doc->passes.size(), 1u) << "no PASSES: one pass into the output";
}

TEST(ISFDocTest, AudioInputsReadTheirMaxAsACountOfSamplesOrBins) {
    const struct {
        // Spliced into the header right after TYPE, so it brings its own comma; the empty string
        // leaves MAX out.
        const char* max;
        // A fraction below one and a negative number both become 0, the same as no MAX, and a huge
        // number is cut to 1 << 20 = 1048576. Text is an error instead of a 0.
        std::optional<int64_t> got;  // nullopt: refused
    } cases[] = {{"", 0},
                 {", \"MAX\": 256", 256},
                 {", \"MAX\": 0.5", 0},
                 {", \"MAX\": -3", 0},
                 {", \"MAX\": 1e30", 1 << 20},
                 {", \"MAX\": \"x\"", std::nullopt}};
    for (const auto& c : cases)
        for (const char* type : {"audio", "audioFFT"}) {
            const std::string text = std::string("/*{\"INPUTS\": [{\"NAME\": \"a\", \"TYPE\": \"") + type + "\"" +
                                     c.max + "}]}*/\nvoid main() {}\n";
            std::string error;
            const auto doc = isf::parse(text, &error);
            // Compares whether a value is present, not the value itself: an expected 0 still means
            // that the header is accepted.
            ASSERT_EQ(bool(doc), bool(c.got)) << text << error;
            if (doc) {
                EXPECT_EQ(doc->input("a")->max.l, *c.got) << text;
            }
        }
}

TEST(ISFDocTest, ReadsPassesTargetsAndImportedImages) {
    // Callers that do not want the message may pass a null error pointer.
    const auto doc = isf::parse(withHeader(R"J({
      "INPUTS": [{"NAME": "startImage", "TYPE": "image"}, {"NAME": "endImage", "TYPE": "image"},
                 {"NAME": "scale", "TYPE": "float", "DEFAULT": 2}],
      "PASSES": [{"TARGET": "half", "WIDTH": "floor($WIDTH / 2)", "HEIGHT": "$HEIGHT/scale", "FLOAT": true},
                 {"TARGET": "trail", "PERSISTENT": true}, {}],
      "IMPORTED": {"noise": {"PATH": "noise.ppm"}}})J"),
                                nullptr);
    ASSERT_TRUE(doc);
    // The pair startImage and endImage makes a transition; no progress input is needed for that.
    EXPECT_EQ(doc->kind(), "transition");
    ASSERT_EQ(doc->passes.size(), 3u);
    EXPECT_EQ(doc->passes[0].target, "half");
    EXPECT_TRUE(doc->passes[0].floatStorage);
    // Sizes are kept as the text of the expression, because the render size and input values they
    // refer to are not known while parsing.
    EXPECT_EQ(doc->passes[0].width, "floor($WIDTH / 2)");
    EXPECT_TRUE(doc->passes[1].persistent);
    // An empty pass object names no target, which is how a pass draws into the output.
    EXPECT_TRUE(doc->passes[2].target.empty());
    ASSERT_EQ(doc->imported.size(), 1u);
    EXPECT_EQ(doc->imported[0].name, "noise");
    EXPECT_EQ(doc->imported[0].path, "noise.ppm");

    // The older form lists persistent buffers by name at the top level, and the parser must carry
    // that over to the pass with the same TARGET. IMPORTED is here an array whose entries hold
    // their own NAME, not an object keyed by name.
    const auto older = isf::parse(withHeader(R"J({"PERSISTENT_BUFFERS": ["acc"], "PASSES": [{"TARGET": "acc"}, {}],
                      "IMPORTED": [{"NAME": "pic", "PATH": "p.ppm"}]})J"),
                                  nullptr);
    ASSERT_TRUE(older);
    EXPECT_TRUE(older->passes[0].persistent) << "the older list of persistent buffers";
    EXPECT_EQ(older->imported.at(0).name, "pic");
}

TEST(ISFDocTest, BadHeadersGiveOneLineSayingWhatIsWrong) {
    // Each pair is a file text and a fragment that its error must contain. Matching a fragment
    // leaves the message free to say more, such as which input is meant.
    const std::pair<std::string, std::string> cases[] = {
        {"void main() {}", "does not begin with a /* JSON */ header"},
        {"/* {\"INPUTS\": [] ", "not closed"},
        {"/* {\"INPUTS\": [ */", "not valid JSON"},
        {"/* [1, 2] */", "not a JSON object"},
        {"/* {\"INPUTS\": {}} */", "INPUTS is not an array"},
        {"/* {\"INPUTS\": [{\"NAME\": \"x\", \"TYPE\": \"matrix\"}]} */", "unknown type \"matrix\""},
        {"/* {\"INPUTS\": [{\"TYPE\": \"float\"}]} */", "has no NAME"},
        {"/* {\"INPUTS\": [{\"NAME\": \"x y\", \"TYPE\": \"float\"}]} */", "not a GLSL identifier"},
        {"/* {\"INPUTS\": [{\"NAME\": \"x\", \"TYPE\": \"float\"}, {\"NAME\": \"x\", \"TYPE\": \"bool\"}]} */",
         "declared twice"},
        {"/* {\"INPUTS\": [{\"NAME\": \"c\", \"TYPE\": \"color\", \"DEFAULT\": [1, 2]}]} */",
         "DEFAULT that is not a color"},
        {"/* {\"INPUTS\": [{\"NAME\": \"p\", \"TYPE\": \"point2D\", \"MAX\": \"far\"}]} */",
         "MAX that is not a point2D"},
        {"/* {\"PASSES\": [{\"TARGET\": \"t\", \"WIDTH\": \"$WIDTH *\"}]} */", "does not evaluate"},
        {"/* {\"PASSES\": [{\"TARGET\": 3}]} */", "TARGET that is not a name"},
        {"/* {\"IMPORTED\": {\"a\": {}}} */", "has no PATH"},
        // Text from the file is quoted with escapes, so that a line break in it stays in one line.
        {"/* {\"PASSES\": [{\"TARGET\": \"t\", \"WIDTH\": \"1\\n+\"}]} */", "size \"1\\n+\" that"},
        {"/* {\"INPUTS\": [{\"NAME\": \"x\\ny\", \"TYPE\": \"float\"}]} */", "\"x\\ny\" is not a GLSL"},
        {"/* {\"INPUTS\": [{\"NAME\": \"x\", \"TYPE\": \"a\\r\\n\\u0001\\\"\"}]} */",
         "unknown type \"a\\r\\n\\x01\\\"\""},
        {"/* {\"IMPORTED\": {\"a\\nb\": {}}} */", "IMPORTED \"a\\nb\" has no PATH"},
    };
    for (const auto& [text, expected] : cases) {
        std::string error;
        EXPECT_FALSE(isf::parse(text, &error)) << text;
        EXPECT_NE(error.find(expected), std::string::npos) << text << " -> " << error;
        // Holds for every case, including those whose names or expressions contain a line break
        // once the JSON is decoded.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(ISFDocTest, PassSizeExpressions) {
    // The names are stored without the dollar sign, and an expression may write them with or
    // without it: $WIDTH / $blur + blur * 2 is 640 / 4 + 4 * 2 = 168.
    const std::map<std::string, double> vars{{"WIDTH", 640}, {"HEIGHT", 480}, {"blur", 4}};
    // Results are compared exactly. floor(480 / 3.5) is floor(137.14) = 137, and (1 + 2) * 3 % 4
    // is 9 % 4 = 1 because * and % bind equally, from left to right. Division by zero, unknown
    // names, a wrong number of arguments and unfinished or empty text give no value instead of an
    // infinity or a zero.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"$WIDTH", 640},
        {"$WIDTH/2", 320},
        {"floor($HEIGHT / 3.5)", 137},
        {"max($WIDTH, $HEIGHT) - -1", 641},
        {"$WIDTH / $blur + blur * 2", 168},
        {"(1 + 2) * 3 % 4", 1},
        {"pow(2, 10)", 1024},
        {"1.5e2", 150},
        {"$WIDTH / 0", std::nullopt},
        {"$DEPTH", std::nullopt},
        {"3 +", std::nullopt},
        {"(((1)", std::nullopt},
        {"sqrt(1, 2)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(isf::evaluate(text, vars), expected) << text;
    // An even number of minus signs before 1 would be a valid 1, so an empty result shows that the
    // depth limit stopped it. Recursing once per sign without a limit could exhaust the stack.
    EXPECT_FALSE(isf::evaluate(std::string(100000, '-') + "1", vars)) << "deep nesting stops";
}

// Gives each test its own temporary folder, with a subfolder for imports, and removes it
// afterwards.
class ISFFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep runs that happen at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("isf-doc-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "inside");
    }
    void TearDown() override { fs::remove_all(dir); }
    // Returns the full path, so that a file can be written and loaded in one expression. Binary
    // mode keeps image bytes as given.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    fs::path dir;
};

TEST_F(ISFFilesTest, LoadTakesTheVertexStageAndKeepsImportsInsideTheFolder) {
    write("inside/pic.ppm", "P6 1 1 255\n\x01\x02\x03");
    // Has the same stem as a.fs, which is how the loader finds the vertex stage. It must exist
    // before the load below.
    write("a.vs", "void main() { isf_vertShaderInit(); }\n");
    std::string error;
    auto doc = isf::load(write("a.fs", withHeader(R"J({"IMPORTED": {"pic": {"PATH": "inside/pic.ppm"}}})J")), &error);
    ASSERT_TRUE(doc) << error;
    EXPECT_NE(doc->vertex.find("isf_vertShaderInit"), std::string::npos);
    // The expected folder is made canonical because the loader resolves it, and the temporary
    // folder may itself be reached through a symbolic link.
    EXPECT_EQ(doc->imported.at(0).path, (fs::canonical(dir) / "inside/pic.ppm").string());

    // A climb at the start, a climb hidden behind an existing subfolder, and an absolute path. The
    // second goes into inside, back to the folder and then one above it, so looking at the first
    // component alone would miss it.
    for (const char* outside : {"../x.ppm", "inside/../../x.ppm", "/etc/passwd"}) {
        const std::string header = std::string("{\"IMPORTED\": {\"pic\": {\"PATH\": \"") + outside + "\"}}}";
        EXPECT_FALSE(isf::load(write("b.fs", withHeader(header)), &error)) << outside;
        EXPECT_NE(error.find("outside the shader's folder"), std::string::npos) << error;
    }
    EXPECT_FALSE(isf::load((dir / "missing.fs").string(), &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

TEST_F(ISFFilesTest, FilesAboveTheSizeCapAreRefusedWithAReason) {
    // The header line adds seven bytes to a body that already fills the limit, so the file is just
    // over it.
    const std::string big = withHeader("{}", std::string(isf::kMaxFileBytes, ' '));
    std::string error;
    EXPECT_FALSE(isf::load(write("big.fs", big), &error));
    EXPECT_NE(error.find("larger than 4 MiB"), std::string::npos) << error;
    // One byte over the limit. The shader beside it is tiny, so the refusal can come only from the
    // vertex stage.
    write("ok.vs", std::string(isf::kMaxFileBytes + 1, ' '));
    EXPECT_FALSE(isf::load(write("ok.fs", withHeader("{}")), &error)) << "an oversized vertex stage too";
    EXPECT_NE(error.find("larger than 4 MiB"), std::string::npos) << error;
    // With the vertex file gone the same shader loads, which shows that a missing vertex stage is
    // no error.
    fs::remove(dir / "ok.vs");
    EXPECT_TRUE(isf::load((dir / "ok.fs").string(), &error)) << error;
}

// A FIFO named like a shader or its vertex stage is never opened for reading: the load answers at once
// (the shader refused, a FIFO vertex stage left out) instead of waiting for a writer.
TEST_F(ISFFilesTest, FIFOsAreRefusedWithoutWaitingForAWriter) {
    // a.vs sits beside the regular a.fs written below, so loading that shader meets the FIFO as
    // its vertex stage.
    const std::string fifoShader = (dir / "x.fs").string(), fifoVertex = (dir / "a.vs").string();
    ASSERT_EQ(::mkfifo(fifoShader.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(fifoVertex.c_str(), 0600), 0);
    const std::string good = write("a.fs", withHeader("{}"));
    // Runs on another thread, so that a blocked open shows up as a timeout and not as a hanging
    // test.
    auto loads = std::async(std::launch::async, [&] {
        std::string shaderError, goodError;
        const bool shader = isf::load(fifoShader, &shaderError).has_value();
        const bool goodLoads = isf::load(good, &goodError).has_value();
        return std::tuple{shader, shaderError, goodLoads, goodError};
    });
    if (loads.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // The future from std::async waits for its task when destroyed, so a stuck reader has to
        // be released before the test can end. Opening the write end without blocking lets a
        // waiting reader go on, and closing it gives that reader the end of the file; with no
        // reader the open just fails.
        ADD_FAILURE() << "a FIFO blocked the load";
        // Frees a reader blocked in an open, one FIFO after the other.
        while (loads.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            for (const std::string& fifo : {fifoShader, fifoVertex})
                ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    const auto [shader, shaderError, goodLoads, goodError] = loads.get();
    EXPECT_FALSE(shader);
    EXPECT_NE(shaderError.find("cannot read"), std::string::npos) << shaderError;
    EXPECT_TRUE(goodLoads) << goodError;
}

TEST_F(ISFFilesTest, ReadsBinaryPPMFromImageMagick) {
    const std::string path = (dir / "red.ppm").string();
    // The quotes keep the shell from reading the parentheses of rgb() as its own syntax.
    const std::string command = "convert -size 3x2 xc:'rgb(255,0,0)' -depth 8 ppm:" + path + " 2>/dev/null";
    ASSERT_TRUE(std::system(command.c_str()) == 0 && fs::exists(path)) << "ImageMagick's convert failed";
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(isf::Scene::readPPM(bytes, w, h, rgba));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // 3 x 2 pixels of four bytes each. PPM stores no alpha, so the reader fills in 255.
    ASSERT_EQ(rgba.size(), 24u);
    EXPECT_EQ((std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4)), (std::vector<uint8_t>{255, 0, 0, 255}));

    // Among the refused files are the text form P3, a width of zero, and a 2 x 2 image that has 3
    // of its 12 bytes. The last one claims about 30 GB of pixels, so the size must be checked
    // against the data before memory is reserved.
    for (const std::string bad :
         {"P3 1 1 255\n1 2 3", "P6 0 1 255\n", "P6 1 1 65535\n\0\0\0\0\0\0", "P6 2 2 255\nabc", "P6 99999 99999 255\n"})
        EXPECT_FALSE(isf::Scene::readPPM(bad, w, h, rgba)) << bad;
}

}  // namespace
