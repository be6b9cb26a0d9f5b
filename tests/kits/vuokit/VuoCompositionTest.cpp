/*
 * Feeds composition text to the parser, from files and from strings, and checks the published
 * ports, their values, the protocol and the description that come out. Ports are read from the
 * lines for published inputs and outputs: labels give names and order, and attributes prefixed
 * with a port's name give type, default and range. The protocol then follows from which specially
 * named runner ports were found. Later cases use malformed, very long and very numerous values,
 * where the rule is that a bad value costs only itself, not its port or the rest of the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kits/vuokit/KXVuoComposition.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace {
namespace fs = std::filesystem;

// Lines as the Vuo editor writes them: the published ports are node lines of the graph.
const std::string kHeader =
    "/**\n * @file\n */\n\ndigraph G\n{\nFireOnStart [type=\"vuo.event.fireOnStart\" label=\"Fire\"];\n";
// Several entries are odd on purpose: amount is listed twice, bogus has a type that is not
// supported, untyped has no type at all, tint spells one key in upper case, and on and caption
// hold values that must not become defaults.
const std::string kFilter =
    "PublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<image>image\\r|<amount>amount\\r|<tint>tint\\r|"
    "<center>center\\r|<on>on\\r|<caption>caption\\r|<amount>amount\\r|<bogus>bogus\\r|<untyped>untyped\\r\" "
    "_image_type=\"VuoImage\" _amount_type=\"VuoReal\" _amount=\"0.5\" _amount_suggestedMin=\"0\" "
    "_amount_suggestedMax=\"2\" _amount_suggestedStep=\"0.1\" _tint_type=\"VuoColor\" "
    "_tint=\"{\\\"R\\\":1,\\\"g\\\":0.5,\\\"b\\\":0,\\\"a\\\":1}\" _center_type=\"VuoPoint2d\" "
    "_center=\"{\\\"x\\\":0.25,\\\"y\\\":-0.5}\" _on_type=\"VuoBoolean\" _on=\"TRUE\" _caption_type=\"VuoText\" "
    "_caption=\"null\" _bogus_type=\"VuoMatrix\" fillcolor=\"lime\"];\n"
    "PublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>outputImage\\l\" "
    "_outputImage_type=\"VuoImage\" fillcolor=\"lime\"];\n}\n";

class VuoCompositionTest : public ::testing::Test {
protected:
    // Creating a directory that already exists is no error, so cases can share this folder.
    void SetUp() override {
        dir = fs::path(paths::homeFolder()) / "vuo";
        fs::create_directories(dir);
    }
    // The header goes in front of each body, so the parser has to get past a comment and an
    // unrelated node line before it meets the published ports.
    std::string write(const std::string& name, const std::string& body) {
        std::ofstream(dir / name, std::ios::binary) << kHeader << body;
        return (dir / name).string();
    }
    // A description holds both type and name, so comparing these lists checks type, name and order
    // at once.
    static std::vector<std::string> names(const std::vector<Ref<KXVuoCompositionPort>>& ports) {
        std::vector<std::string> out;
        for (const auto& p : ports) out.push_back(p->description());
        return out;
    }
    fs::path dir;
};

TEST_F(VuoCompositionTest, AFilterListsItsPublishedPortsWithTheirValues) {
    logging::Capture log;
    Ref<KXVuoComposition> comp = KXVuoComposition::initWithPath(write("Tint.vuo", kFilter));
    ASSERT_TRUE(comp);
    EXPECT_EQ(comp->fileName(), "Tint.vuo");
    // Nine labels give seven ports. The unsupported and the untyped one are dropped, while the
    // repeated amount is kept as a port of its own.
    EXPECT_EQ(names(comp->publishedInputPorts()),
              (std::vector<std::string>{"<KXVuoCompPort, Image, image>", "<KXVuoCompPort, Real, amount>",
                                        "<KXVuoCompPort, Color, tint>", "<KXVuoCompPort, Point2D, center>",
                                        "<KXVuoCompPort, Boolean, on>", "<KXVuoCompPort, Text, caption>",
                                        "<KXVuoCompPort, Real, amount>"}));
    EXPECT_EQ(names(comp->publishedOutputPorts()), (std::vector<std::string>{"<KXVuoCompPort, Image, outputImage>"}));
    EXPECT_EQ(comp->protocol(), KXVuoProtocolImageFilter);
    EXPECT_TRUE(comp->conformsToVuoProtocol(1));
    // The protocol is a set of bits and the question is whether the given bits are present. Zero
    // asks for none, so it holds.
    EXPECT_TRUE(comp->conformsToVuoProtocol(0));
    EXPECT_FALSE(comp->conformsToVuoProtocol(2));
    EXPECT_EQ(comp->runnerImageInputPort(), comp->inputPortNamed("image"));
    EXPECT_EQ(comp->runnerImageOutputPort(), comp->outputPortNamed("outputImage"));

    Ref<KXVuoCompositionPort> amount = comp->inputPortNamed("amount");
    // This compares object identity, not contents: a lookup by name returns the very port that is
    // in the list, and the earlier one wins when a name is repeated.
    EXPECT_EQ(amount, comp->publishedInputPorts()[1]) << "the first of that name";
    EXPECT_EQ(amount->defaultVal(), std::optional<KXVuoValue>(0.5));
    EXPECT_EQ(amount->minVal(), std::optional<KXVuoValue>(0.0));
    EXPECT_EQ(amount->maxVal(), std::optional<KXVuoValue>(2.0));
    EXPECT_EQ(amount->stepVal(), std::optional<KXVuoValue>(0.1));
    EXPECT_TRUE(amount->wantsUI());
    // The stored value has escaped quotes and an upper-case R, and both have to be tolerated for
    // the colour to come through.
    EXPECT_EQ(comp->inputPortNamed("tint")->defaultVal(),
              std::optional<KXVuoValue>(gfx::ColorValue::deviceRGB(1, 0.5, 0, 1)));
    Ref<KXVuoCompositionPort> center = comp->inputPortNamed("center");
    EXPECT_EQ(center->defaultVal(), std::optional<KXVuoValue>(gfx::Point{0.25, -0.5}));
    EXPECT_EQ(center->minVal(), std::nullopt);
    EXPECT_EQ(center->maxVal(), std::nullopt);
    // These match the two range ends that center lacks. The colour, boolean and text ports carry
    // no range either, but add no line.
    EXPECT_EQ(log.count("attr is missing key"), 2u);
    EXPECT_EQ(comp->inputPortNamed("on")->defaultVal(), std::nullopt) << "TRUE is not true";
    EXPECT_EQ(comp->inputPortNamed("caption")->defaultVal(), std::nullopt) << "null";
    // The image ports are supplied by the runner, so they get no control, unlike amount above.
    EXPECT_FALSE(comp->inputPortNamed("image")->wantsUI());
    EXPECT_FALSE(comp->outputPortNamed("outputImage")->wantsUI());
    EXPECT_EQ(comp->inputPortNamed("bogus"), nullptr);
    EXPECT_EQ(comp->inputPortNamed("untyped"), nullptr);
}

TEST_F(VuoCompositionTest, TheProtocolFollowsTheRunnerPorts) {
    const std::string size = "<width>width|<height>height|<time>time|<speed>speed";
    const std::string sizeTypes =
        " _width_type=\"VuoInteger\" _height_type=\"VuoInteger\" _time_type=\"VuoReal\" _speed_type=\"VuoReal\"";
    // Builds both lines around the same four inputs, so that a case differs only in its extra
    // inputs and in the name of its output. The output name is used for the label and for the type
    // attribute alike, which keeps the port valid whatever it is called.
    auto compose = [&](const std::string& extraLabels, const std::string& extraTypes, const std::string& output) {
        return "PublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|" + size + extraLabels + "\"" + sizeTypes +
               extraTypes + "];\nPublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<" + output + ">x\" _" +
               output + "_type=\"VuoImage\"];\n";
    };
    // Image input decides between the two image protocols: with it the result is a filter and not
    // also a generator, even though width, height and time are still there. A text file input adds
    // its bit to the others. In the case with a leading space only the inputs line is spoilt; the
    // outputs line stays good, and an image output alone gives 0. Reversed brackets must yield no
    // ports rather than a negative length.
    const struct {
        const char* what;
        std::string body;
        int64_t protocol;
    } cases[] = {
        {"a generator", compose("", "", "outputImage"), KXVuoProtocolImageGenerator},
        {"with an image input: a filter only", compose("|<image>image", " _image_type=\"VuoImage\"", "outputImage"),
         KXVuoProtocolImageFilter},
        {"a text source", compose("|<txtFilePath>t", " _txtFilePath_type=\"VuoText\"", "outputImage"),
         KXVuoProtocolImageGenerator | KXVuoProtocolTextSource},
        {"OutputImage is no runner port", compose("", "", "OutputImage"), 0},
        {"an inputs line of type vuo.out adds nothing",
         "PublishedInputs [type=\"vuo.out\" label=\"PublishedInputs|<width>w\" _width_type=\"VuoReal\"];\n", 0},
        {"a line that does not begin with the word", " " + compose("", "", "outputImage"), 0},
        {"brackets the wrong way round", "PublishedInputs ]type=\"vuo.in\"[\n", 0},
    };
    for (const auto& c : cases) {
        Ref<KXVuoComposition> comp = KXVuoComposition::initWithPathAndText("/x/C.vuo", c.body);
        EXPECT_EQ(comp->protocol(), c.protocol) << c.what;
    }
    // The extra label repeats width without a new type attribute, so both ports share the one
    // type. The list is then width, height, time, speed, width.
    Ref<KXVuoComposition> gen =
        KXVuoComposition::initWithPathAndText("/x/G.vuo", compose("|<width>w2", " ", "outputImage"));
    EXPECT_EQ(gen->runnerWidthPort(), gen->publishedInputPorts()[0]);
    EXPECT_EQ(gen->runnerTimePort(), gen->inputPortNamed("time"));
    EXPECT_FALSE(gen->runnerWidthPort()->wantsUI());
    EXPECT_TRUE(gen->inputPortNamed("speed")->wantsUI());
    // Only the first width is bound to the runner. The last port has the same name but is a
    // different object, so the choice of control has to go by the port, not by its name.
    EXPECT_TRUE(gen->publishedInputPorts().back()->wantsUI()) << "a second width is a control";
}

TEST_F(VuoCompositionTest, BadValuesAreLoggedAndLeaveNoDefault) {
    logging::Capture log;
    // Each port isolates one failure: c has a negative component, p has letters for its default
    // but a good range, q is sound throughout, and n has text for a number and a maximum too large
    // for a double.
    Ref<KXVuoComposition> comp = KXVuoComposition::initWithPathAndText(
        "/x/Bad.vuo",
        "PublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<c>c|<p>p|<q>q|<n>n\" _c_type=\"VuoColor\" "
        "_c=\"{r:-1,g:0,b:0,a:1}\" _p_type=\"VuoPoint2d\" _p=\"{x:a,y:b}\" _p_suggestedMin=\"{x:0,y:0}\" "
        "_p_suggestedMax=\"{x:1,y:1}\" _q_type=\"VuoPoint2d\" _q=\"{x:1,y:2}\" _q_suggestedMin=\"{x:0,y:0}\" "
        "_q_suggestedMax=\"{x:2,y:4}\" _n_type=\"VuoReal\" _n=\"abc\" _n_suggestedMax=\"1e999\"];\n");
    ASSERT_EQ(comp->publishedInputPorts().size(), 4u);
    EXPECT_EQ(comp->inputPortNamed("c")->defaultVal(), std::nullopt);
    EXPECT_EQ(log.count("err parsing color string"), 1u);
    EXPECT_EQ(comp->inputPortNamed("p")->defaultVal(), std::nullopt);
    // The range is parsed separately from the default, so a default that cannot be read does not
    // take the minimum with it.
    EXPECT_EQ(comp->inputPortNamed("p")->minVal(), std::optional<KXVuoValue>(gfx::Point{0, 0}));
    EXPECT_EQ(log.count("no capture from str"), 1u);
    EXPECT_EQ(comp->inputPortNamed("q")->maxVal(), std::optional<KXVuoValue>(gfx::Point{2, 4}));
    // Numbers fail differently from colours and points: they fall back to 0 and still count as a
    // default.
    EXPECT_EQ(comp->inputPortNamed("n")->defaultVal(), std::optional<KXVuoValue>(0.0)) << "not a number: 0";
    EXPECT_EQ(comp->inputPortNamed("n")->maxVal(), std::optional<KXVuoValue>(0.0)) << "not finite: 0";

    Ref<KXVuoComposition> missing = KXVuoComposition::initWithPath((dir / "Missing.vuo").string());
    // A file that cannot be loaded still gives an object, with no ports and protocol 0. Only a nil
    // path gives null, so callers cannot take a non-null result as proof that the file was read.
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->publishedInputPorts().empty());
    EXPECT_EQ(missing->protocol(), 0);
    EXPECT_EQ(log.count("couldn't load file"), 1u);
    EXPECT_EQ(KXVuoComposition::initWithPath(std::nullopt), nullptr);
}

TEST_F(VuoCompositionTest, CompositionPathsAndTextFileInputs) {
    // The extension is compared without regard to case and must end the last path component. A
    // leading dot, a longer extension, a bare "vuo" and an extension on the folder alone are all
    // refused.
    const struct {
        const char* path;
        bool legit;
    } paths[] = {{"/a/Clip.VUO", true},
                 {"/a/Clip.vuo", true},
                 {"/a/.Clip.vuo", false},
                 {"/a/Clip.vuo2", false},
                 {"/a/vuo", false},
                 {"/a.vuo/Clip", false},
                 {"", false}};
    for (const auto& p : paths) EXPECT_EQ(KXVuoComposition::pathLooksLikeALegitComposition(p.path), p.legit) << p.path;
    EXPECT_FALSE(KXVuoComposition::pathLooksLikeALegitComposition(std::nullopt));
    // The accepted names pair a word for text with "file" or "path" in any case; the next loop
    // shows that one half alone is not enough.
    for (const char* name : {"txtFile", "TextFilePath", "text_path"})
        EXPECT_TRUE(KXVuoComposition::denotesTXTFileInput(name)) << name;
    for (const char* name : {"text", "file", "caption", ""})
        EXPECT_FALSE(KXVuoComposition::denotesTXTFileInput(name)) << name;
}
}  // namespace

// The editor's header comment gives the description; files without one (or with the comment
// elsewhere) give none.
TEST_F(VuoCompositionTest, TheHeaderCommentGivesTheDescription) {
    const struct {
        const char* head;
        const char* description;
    } cases[] = {
        {"/**\n * @file\n * Fades the image\n * to black.\n *\n * Second part.\n *\n * @lastSavedInVuoVersion 2.4.4\n"
         " * @copyright Someone\n */\n",
         "Fades the image to black.\nSecond part."},
        {"\n/** @file Blurs it. */\n", "Blurs it."},
        {"/**\n * @file\n */\n", ""},
        {"/**\n * No file tag.\n */\n", ""},
        {"/**\n * @file\n * Never closed.\n", ""},
        {"digraph G {}\n/**\n * @file\n * After the graph.\n */\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The graph text follows the head directly and has no comment end in it, so the unclosed
        // comment stays open to the end of the text.
        const Ref<KXVuoComposition> comp = KXVuoComposition::initWithPathAndText("/a/x.vuo", c.head + kFilter);
        EXPECT_EQ(comp->compositionDescription(), c.description) << c.head;
    }
}

namespace {
// A filter line whose one other input is of that type with that default.
std::string filterWith(const std::string& type, const std::string& value) {
    // Type and value are pasted in unescaped, so a caller has to supply any backslashes itself.
    // The image input and output make the result a filter whatever happens to v.
    return "PublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<image>image|<v>v\" _image_type=\"VuoImage\" "
           "_v_type=\"" +
           type + "\" _v=\"" + value +
           "\"];\nPublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>outputImage\" "
           "_outputImage_type=\"VuoImage\"];\n";
}
}  // namespace

TEST_F(VuoCompositionTest, ColourAndPointDefaultsOfAnyForm) {
    using P = gfx::Point;
    const auto rgba = [](double r, double g, double b, double a) {
        return std::optional<KXVuoValue>(gfx::ColorValue::deviceRGB(r, g, b, a));
    };
    // A colour may have text around it and may close with a backslash and brace, but a plain close
    // is preferred: with 1,2,3,4 closed the escaped way and 5,6,7,8 closed plainly, the second
    // wins. A number is read as far as it makes sense, so 1.2.3 gives 1.2. The values of 100000
    // characters follow the same rules: a run of nines overflows and that component becomes 0,
    // while zeros after 0.5 change nothing.
    const struct {
        const char* type;
        std::string value;
        std::optional<KXVuoValue> want;
    } cases[] = {
        {"VuoColor", "{r:1,g:0.5,b:0,a:1}", rgba(1, 0.5, 0, 1)},
        {"VuoColor", "{R:1,G:0.5,B:0,A:1}", rgba(1, 0.5, 0, 1)},
        {"VuoColor", "at{r:0.1,g:0.2,b:0.3,a:0.4}or", rgba(0.1, 0.2, 0.3, 0.4)},
        {"VuoColor", "{{r:1,g:2,b:3,a:4}", rgba(1, 2, 3, 4)},
        {"VuoColor", "{r:1,g:2,b:3,a:4\\}", rgba(1, 2, 3, 4)},
        {"VuoColor", "{r:1,g:2,b:3,a:4\\}x{r:5,g:6,b:7,a:8}", rgba(5, 6, 7, 8)},  // a plain close first
        {"VuoColor", "{r:1.2.3,g:0,b:0,a:1}", rgba(1.2, 0, 0, 1)},
        {"VuoColor", "{r:-1,g:0,b:0,a:1}", std::nullopt},
        {"VuoColor", "{r:1,g:2,b:3}", std::nullopt},
        {"VuoColor", "{r:1,g:2,b:3,a:}", std::nullopt},
        {"VuoColor", "{r:" + std::string(100000, '9') + ",g:0,b:0,a:1}", rgba(0, 0, 0, 1)},  // r is not finite
        {"VuoColor", "{r:0.5" + std::string(100000, '0') + ",g:0,b:0,a:1}", rgba(0.5, 0, 0, 1)},
        {"VuoColor", "{r:" + std::string(100000, '9'), std::nullopt},
        {"VuoColor", std::string(100000, '{') + "r:1,g:1,b:1,a:1}", rgba(1, 1, 1, 1)},
        {"VuoPoint2d", "{x:0.25,y:-0.5}", std::optional<KXVuoValue>(P{0.25, -0.5})},
        {"VuoPoint2d", "{X:1,Y:2}", std::optional<KXVuoValue>(P{1, 2})},
        {"VuoPoint2d", "{x:1,y:2\\}", std::nullopt},  // no escaped form for points
        {"VuoPoint2d", "{x:-0.5" + std::string(100000, '0') + ",y:-" + std::string(100000, '1') + "}",
         std::optional<KXVuoValue>(P{-0.5, 0})},
        {"VuoPoint2d", "{x:" + std::string(100000, '-'), std::nullopt},
    };
    for (const auto& c : cases) {
        // Cuts the label to 40 characters, so a failure does not print a value of 100000.
        SCOPED_TRACE(c.value.substr(0, 40));
        Ref<KXVuoComposition> comp = KXVuoComposition::initWithPathAndText("/x/V.vuo", filterWith(c.type, c.value));
        // The port has to exist even where no default is expected, and the protocol below must be
        // unaffected by the bad value.
        ASSERT_TRUE(comp->inputPortNamed("v"));
        EXPECT_EQ(comp->inputPortNamed("v")->defaultVal(), c.want);
        EXPECT_EQ(comp->protocol(), KXVuoProtocolImageFilter);
    }
}

TEST_F(VuoCompositionTest, QuotesAreLeftOutInOnePass) {
    // Quotes left out one at a time cost a pass over the rest of the value each: these 18 MB
    // would take the better part of an hour.
    std::string quotes;
    // The loop adds 8 Mi pairs of two characters, 16 MiB in all, so the reservation spares it from
    // regrowing the string.
    quotes.reserve(17 << 20);
    for (int i = 0; i < (8 << 20); ++i) quotes += "\\\"";
    // The value mixes escaped quotes with a run of 2 Mi plain ones. Neither kind may end it early
    // or survive in it, which leaves just the three letters.
    Ref<KXVuoComposition> quoted = KXVuoComposition::initWithPathAndText(
        "/x/Q.vuo", filterWith("VuoText", "a" + quotes + "b" + std::string(2 << 20, '"') + "c"));
    ASSERT_TRUE(quoted->inputPortNamed("v"));
    EXPECT_EQ(quoted->inputPortNamed("v")->defaultVal(), std::optional<KXVuoValue>(std::string("abc")));
}

TEST_F(VuoCompositionTest, PortsAreCappedOverTheFileAndBadValuesLoggedAFewAtATime) {
    logging::Capture log;
    // A million ports over two lines: the cap counts inputs and outputs together.
    const size_t many = 1000000;
    // Port p followed by i has the default i, so the value of the last port kept tells exactly
    // where the list was cut.
    std::string labels, types;
    for (size_t i = 0; i < many; ++i) {
        labels += "|<p" + std::to_string(i) + ">p";
        types +=
            " _p" + std::to_string(i) + "_type=\"VuoReal\" _p" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    }
    Ref<KXVuoComposition> ports = KXVuoComposition::initWithPathAndText(
        "/x/P.vuo", "PublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<image>image" + labels +
                        "\" _image_type=\"VuoImage\"" + types +
                        "];\nPublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>o\" "
                        "_outputImage_type=\"VuoImage\"];\n");
    ASSERT_EQ(ports->publishedInputPorts().size(), KXVuoComposition::kMaxPorts);
    // The image input takes the first place, so the last of 4096 ports is p4094, whose default is
    // 4094.
    EXPECT_EQ(ports->publishedInputPorts().back()->defaultVal(),
              std::optional<KXVuoValue>(double(KXVuoComposition::kMaxPorts - 2)));
    EXPECT_TRUE(ports->publishedOutputPorts().empty()) << "past the cap";
    // The outputs line comes second and finds no place left. Without its output image the
    // composition is no filter, although the image input was kept.
    EXPECT_EQ(ports->protocol(), 0);
    EXPECT_EQ(log.count("more than 4096 ports"), 1u);

    // Bad values are logged a few at a time, quoted in part.
    std::string bad = "PublishedInputs [type=\"vuo.in\" label=\"PublishedInputs";
    for (int i = 0; i < 100; ++i) bad += "|<c" + std::to_string(i) + ">c";
    bad += "\"";
    // The ports are points with an unreadable default and no range, so each has three bad values.
    for (int i = 0; i < 100; ++i)
        bad += " _c" + std::to_string(i) + "_type=\"VuoPoint2d\" _c" + std::to_string(i) + "=\"" +
               std::string(100000, 'z') + "\"";
    // The capture already holds lines from the parse above, so only those added from here on are
    // counted.
    const size_t before = log.lines().size();
    Ref<KXVuoComposition> noisy = KXVuoComposition::initWithPathAndText("/x/N.vuo", bad + "];\n");
    EXPECT_EQ(noisy->publishedInputPorts().size(), 100u);
    const std::vector<std::string> lines = log.lines();
    EXPECT_LE(lines.size() - before, 10u);
    for (size_t i = before; i < lines.size(); ++i) EXPECT_LT(lines[i].size(), 400u) << lines[i].substr(0, 80);
    // A hundred ports with three bad values each make 300; less the 292 summed up here, eight were
    // logged singly. With the summary that is nine lines, within the limit of ten.
    EXPECT_EQ(log.count("292 more bad values"), 1u);
}
