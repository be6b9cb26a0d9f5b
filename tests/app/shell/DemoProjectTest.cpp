// The demo's media paths pointed into the folder the build made them in: paths of files right in
// a "Demo Media" folder move there, in the file and in the binary archives it embeds; nothing else
// changes, and the demo file itself is only read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/startup/DemoProject.h"
#include "platform/foundation/PropertyList.h"

namespace {

// The folder given as the target throughout. A path that qualifies becomes this text plus a slash
// and its last component.
const std::string kMedia = "/opt/jexo/share/jexo5/Demo Media";

// Turns a value into binary property list bytes and wraps those as a data value, the form in which
// one archive sits inside another property list.
Value archiveOf(const Value& v) { return Value(*plist::serialize(v, plist::Format::Binary)); }

}  // namespace

// The last folder before the file name decides, and its name must match in full: /a/Demo
// Media/b/Demo Media/x.mov moves, while sub/x.mov below the folder and My Demo Media/x.mov do not.
// A relative path, a bare folder with a trailing slash, a final ".." and a clip reference also
// stay as they are.
TEST(DemoProject, OnlyFilesRightInADemoMediaFolderMove) {
    for (const auto& [path, moved] : std::vector<std::pair<std::string, std::string>>{
             {"/usr/share/jexo5/Demo Media/Life.mp4", kMedia + "/Life.mp4"},
             {"/home/a/build/share/jexo5/Demo Media/Colour Bars.png", kMedia + "/Colour Bars.png"},
             {"/a/Demo Media/b/Demo Media/x.mov", kMedia + "/x.mov"},
             {"/a/Demo Media/sub/x.mov", "/a/Demo Media/sub/x.mov"},
             {"/a/Demo Media/..", "/a/Demo Media/.."},
             {"/a/Demo Media/", "/a/Demo Media/"},
             {"Demo Media/x.mov", "Demo Media/x.mov"},
             {"/a/Other Media/x.mov", "/a/Other Media/x.mov"},
             {"/a/My Demo Media/x.mov", "/a/My Demo Media/x.mov"},
             {"KXFileClip:/45", "KXFileClip:/45"},
         }) {
        SCOPED_TRACE(path);
        // The number beside the path shows that values other than strings come through unchanged.
        const Value project = Value::dictionary({{"mediaPath", Value(path)}, {"n", Value(3)}});
        EXPECT_EQ(demoproject::withMediaIn(project, kMedia),
                  Value::dictionary({{"mediaPath", Value(moved)}, {"n", Value(3)}}));
    }
}

TEST(DemoProject, EmbeddedArchivesAreRewrittenAndTheRestKeepTheirBytes) {
    // Shaped like a keyed archive: an object table whose entries refer to each other by index
    // through CF$UID, so entries must keep their positions and references their type.
    const Value layers =
        Value::dictionary({{"$objects", Value::array({Value("$null"), Value("/old/Demo Media/Mandelbrot.mp4"),
                                                      Value::dictionary({{"CF$UID", Value(1)}})})}});
    // Holds no media path, so its bytes must come back identical.
    const Value untouched = archiveOf(Value::dictionary({{"name", Value("Layer 1")}}));
    // Begins with the binary property list header but has only two bytes after it, so it cannot be
    // parsed and must be passed through as plain data.
    Value garbage = Value(Value::Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xff, 0x00});
    // Archives nested deeper than any project's are left as they are.
    Value deep = Value("/old/Demo Media/deep.mov");
    // Each round puts the previous value in an array and serializes that, so the path ends up
    // beneath twelve layers of archive.
    for (int i = 0; i < 12; ++i) deep = archiveOf(Value::array({deep}));
    // The list entry places an archive inside an array and the object table inside another array
    // within it, so the rewrite has to descend through containers on both sides of the archive
    // boundary.
    const Value project = Value::dictionary({{"_layersSnapData", archiveOf(layers)},
                                             {"_pluginsSnapData", untouched},
                                             {"odd", garbage},
                                             {"deep", deep},
                                             {"list", Value::array({archiveOf(Value::array({layers}))})}});
    const Value out = demoproject::withMediaIn(project, kMedia);

    std::optional<Value> inner = plist::parse(out["_layersSnapData"].asData());
    ASSERT_TRUE(inner);
    EXPECT_EQ((*inner)["$objects"].at(1), Value(kMedia + "/Mandelbrot.mp4"));
    EXPECT_EQ((*inner)["$objects"].at(2), layers["$objects"].at(2)) << "a UID stays a UID";
    std::optional<Value> twice = plist::parse(out["list"].at(0).asData());
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->at(0)["$objects"].at(1), Value(kMedia + "/Mandelbrot.mp4"));
    EXPECT_EQ(out["_pluginsSnapData"], untouched);
    EXPECT_EQ(out["odd"], garbage);
    EXPECT_EQ(out["deep"], deep);
}

// A demo written by Python's plistlib (XML, with a binary archive inside) is read, its copy
// written resolved and the original left as it was; an unreadable demo writes nothing.
TEST(DemoProject, ACopyOfAFileAnotherProgramWroteIsResolved) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::string folder = ::testing::TempDir() + "/demo-project-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string demo = folder + "/Demo.jexo5", copy = folder + "/copy.jexo5";
    const std::string script = folder + "/make.py";
    // The stream is a temporary, destroyed at the end of this statement, so the script is flushed
    // and closed before Python runs it.
    std::ofstream(script) << "import plistlib, sys\n"
                             "inner = plistlib.dumps({'$objects': ['$null', '/x/Demo Media/Life.mp4']},\n"
                             "                       fmt=plistlib.FMT_BINARY)\n"
                             "page = {'mediaPath': '/x/Demo Media/Test Card.mp4', 'path': 'KXFileClip:/45'}\n"
                             "with open(sys.argv[1], 'wb') as f:\n"
                             "    plistlib.dump({'_layersSnapData': inner, '_projPages': {'contents': [page]},\n"
                             "                   'pvn': 1}, f, fmt=plistlib.FMT_XML)\n";
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + demo + "'").c_str()), 0);
    std::ifstream original(demo, std::ios::binary);
    // The demo's bytes before the call, compared at the end with a fresh read of the file.
    const std::string before((std::istreambuf_iterator<char>(original)), {});

    std::string error;
    ASSERT_TRUE(demoproject::writeResolvedCopy(demo, kMedia, copy, &error)) << error;
    std::optional<Value> out = plist::readFile(copy);
    ASSERT_TRUE(out);
    EXPECT_EQ((*out)["_projPages"]["contents"].at(0)["mediaPath"], Value(kMedia + "/Test Card.mp4"));
    EXPECT_EQ((*out)["_projPages"]["contents"].at(0)["path"], Value("KXFileClip:/45"));
    EXPECT_EQ((*plist::parse((*out)["_layersSnapData"].asData()))["$objects"].at(1), Value(kMedia + "/Life.mp4"));
    EXPECT_EQ((*out)["pvn"], Value(1));
    std::ifstream again(demo, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);

    // Two ways to be unreadable: a file that does not exist, and one that exists but holds Python
    // source instead of a property list.
    for (const std::string& bad : {folder + "/missing.jexo5", script}) {
        SCOPED_TRACE(bad);
        const std::string none = folder + "/none.jexo5";
        // Emptied each round so that a message left from the first bad file cannot satisfy the
        // check for the second.
        error.clear();
        EXPECT_FALSE(demoproject::writeResolvedCopy(bad, kMedia, none, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(std::filesystem::exists(none));
    }
    std::filesystem::remove_all(folder);
}
