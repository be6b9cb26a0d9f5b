/*
 * Takes .cube lookup tables from text to pixels: parsing, the shared list of LUTs read from
 * folders, and the effects that render them. The parser tests work on strings, and replaced
 * allocation functions measure the largest block the parser asks for. The list is shared by the
 * whole process, so tests that load folders empty it again by loading none, and wait for reloads
 * of earlier cases before they count holds. Notices and folder reloads arrive through the main
 * queue, which the tests run themselves. The render tests load files first, choose one by name in
 * an effect, and compare a pixel with the same colour map computed on the CPU.
 */
#include <EGL/egl.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/effects/luts/KXCubeLUT.h"
#include "app/effects/luts/KXLUT.h"
#include "app/effects/luts/KXLUTMaskMixer.h"
#include "app/render/taps/VidFXTapReceiver.h"
#include "platform/basics/ScanGuard.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ExitWait.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/app/effects/EffectsTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
// The largest block this thread asked for while watching.
thread_local bool watchingBlocks = false;
// Kept per thread, so allocations of other threads, such as the scan queue, do not count and no
// lock is needed inside operator new.
thread_local size_t largestBlock = 0;
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Replaces the allocator for the whole test program. A request of 0 bytes is raised to 1, since
// malloc(0) may return null while operator new must not. Nothing in here may itself allocate with
// new, or it would call itself.
void* operator new(size_t size) {
    if (watchingBlocks) largestBlock = std::max(largestBlock, size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the replaced new comes from malloc, so both forms of delete have to give it back
// with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#include "tests/support/ReplacedNewForms.h"

namespace {
using namespace fxtest;
using Map = std::function<std::array<double, 3>(double, double, double)>;

// A 3-D .cube text of edge n whose entry at (r, g, b) is f(r, g, b), red fastest.
std::string cube3D(int n, const Map& f, const std::string& header = "") {
    // The header goes in front of the size line because keywords are refused once the data has
    // begun.
    std::string text = header + "LUT_3D_SIZE " + std::to_string(n) + "\n";
    char line[96];
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Spreads the indices over 0 to 1, so index 1 of an edge of 3 is 0.5. The edge has
                // to be at least 2, since 1 would divide by zero.
                const auto v = f(double(r) / (n - 1), double(g) / (n - 1), double(b) / (n - 1));
                std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", v[0], v[1], v[2]);
                text += line;
            }
    return text;
}

// Makes filler rows, so a case can be given exactly as many entries as it needs, or one too few or
// too many.
std::string rows(int count, const char* row = "0 0 0") {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(row) + "\n";
    return text;
}

const Map kIdentity = [](double r, double g, double b) { return std::array<double, 3>{r, g, b}; };
const Map kInvert = [](double r, double g, double b) { return std::array<double, 3>{1 - r, 1 - g, 1 - b}; };
// A colour matrix with an offset: linear, so trilinear interpolation reproduces it exactly.
const Map kMatrix = [](double r, double g, double b) {
    // The results stay within 0 and 1 for inputs in that range: red runs from 0.25 to 0.75, green
    // and blue from 0 to 1. No clamping disturbs the comparison.
    return std::array<double, 3>{0.5 * g + 0.25, 0.2 * r + 0.8 * b, 0.6 * r + 0.4 * g};
};

// Each case gives one way a valid file may be written, and checks the first and the last entry so
// that a row lost or shifted shows up.
TEST(CubeLUTParse, ReadsHeadersRowsAndDomains) {
    struct Case {
        const char* what;
        std::string text;
        int type, size;
        std::optional<std::string> title;
        std::array<float, 4> first;  // the first entry
        std::array<float, 4> last;
    };
    // Entries are rescaled by the domain: with a range of 0 to 2 the row 1 2 0 is stored as 0.5,
    // 1, 0. Rows of three values get an alpha of 1. In the title the two spaces shrink to one,
    // while the quotes stay.
    const Case cases[] = {
        {"quoted title and comments",
         "# made by hand\nTITLE \"Warm  Look\"\n\nLUT_3D_SIZE 2\n" + rows(7) + "1 1 1\n",
         2,
         2,
         "\"Warm Look\"",
         {0, 0, 0, 1},
         {1, 1, 1, 1}},
        {"tabs, runs of spaces, CR line ends",
         "LUT_3D_SIZE\t2\r\n  0.5\t0.25   0.125  \r\n" + rows(7),
         2,
         2,
         std::nullopt,
         {0.5f, 0.25f, 0.125f, 1},
         {0, 0, 0, 1}},
        {"signs and either case of e",
         "LUT_3D_SIZE 2\n+5.0E-1 -0 1e0\n" + rows(7),
         2,
         2,
         std::nullopt,
         {0.5f, 0, 1, 1},
         {0, 0, 0, 1}},
        {"blank and comment lines inside the data",
         "LUT_3D_SIZE 2\n" + rows(4) + "\n# half way\n" + rows(4),
         2,
         2,
         std::nullopt,
         {0, 0, 0, 1},
         {0, 0, 0, 1}},
        {"a domain of 0 to 2",
         "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\nLUT_3D_SIZE 2\n1 2 0\n" + rows(7),
         2,
         2,
         std::nullopt,
         {0.5f, 1, 0, 1},
         {0, 0, 0, 1}},
        {"a fourth value is alpha",
         "LUT_3D_SIZE 2\n0.5 0.5 0.5 0.25\n" + rows(7),
         2,
         2,
         std::nullopt,
         {0.5f, 0.5f, 0.5f, 0.25f},
         {0, 0, 0, 1}},
        {"unknown keywords before the data",
         "LUT_3D_INPUT_RANGE 0 1\nLUT_1D_SIZE 2\n0 0 0\n1 1 1\n",
         1,
         2,
         std::nullopt,
         {0, 0, 0, 1},
         {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<CubeLUTTable> t = CubeLUTTable::parse(c.text, &error);
        ASSERT_TRUE(t) << c.what << ": " << error;
        EXPECT_EQ(t->type, c.type) << c.what;
        EXPECT_EQ(t->size, c.size) << c.what;
        EXPECT_EQ(t->title, c.title) << c.what;
        // Type 2 is a cube and holds size cubed entries, type 1 a curve with size entries. Each
        // entry takes four floats, so a cube of edge 2 has 32.
        const size_t entries = c.type == 2 ? size_t(c.size) * c.size * c.size : size_t(c.size);
        ASSERT_EQ(t->entries.size(), entries * 4) << c.what;
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(t->entries[k], c.first[k]) << c.what << " first[" << k << "]";
            // The last entry starts four floats before the end of the vector.
            EXPECT_FLOAT_EQ(t->entries[t->entries.size() - 4 + k], c.last[k]) << c.what << " last[" << k << "]";
        }
    }
}

TEST(CubeLUTParse, RefusesBadFilesWithOneReason) {
    struct Case {
        const char* what;
        std::string text;
        const char* reason;  // a fragment of the error
    };
    // 4294967298 is two more than 2 to the power of 32 and would become a valid 2 if cut to 32
    // bits. The number with twenty digits does not fit 64 bits either and fails earlier, as not
    // being a whole number. A domain of 1e-300 is not zero, but dividing 1 by it gives 1e300, far
    // past what a float holds.
    const Case cases[] = {
        {"3-D size 1000", "LUT_3D_SIZE 1000\n0 0 0\n", "outside 2...256"},
        {"3-D size 1", "LUT_3D_SIZE 1\n0 0 0\n", "outside 2...256"},
        {"negative size", "LUT_3D_SIZE -2\n0 0 0\n", "outside 2...256"},
        {"size past 32 bits", "LUT_3D_SIZE 4294967298\n0 0 0\n", "outside 2...256"},
        {"size past 64 bits", "LUT_1D_SIZE 99999999999999999999\n0 0 0\n", "whole number"},
        {"1-D size 65537", "LUT_1D_SIZE 65537\n0 0 0\n", "outside 2...65536"},
        {"size without a number", "LUT_3D_SIZE\n" + rows(8), "whole number"},
        {"size commented out", "#LUT_3D_SIZE 2\n" + rows(8), "no LUT_1D_SIZE or LUT_3D_SIZE"},
        {"no rows", "LUT_3D_SIZE 2\n", "0 rows where 8"},
        {"too few rows", "LUT_3D_SIZE 2\n" + rows(7), "7 rows where 8"},
        {"too many rows", "LUT_3D_SIZE 2\n" + rows(9), "more than 8 rows"},
        {"NaN entry", "LUT_3D_SIZE 2\nnan 0 0\n" + rows(7), "not a finite number"},
        {"NaN later in a row", "LUT_3D_SIZE 2\n0 NaN 0\n" + rows(7), "not a finite number"},
        {"infinite entry", "LUT_3D_SIZE 2\n0 0 1e999\n" + rows(7), "not a finite number"},
        {"maximum equals minimum", "DOMAIN_MIN 0 0.5 0\nDOMAIN_MAX 1 0.5 1\nLUT_3D_SIZE 2\n" + rows(8),
         "DOMAIN_MAX equals DOMAIN_MIN"},
        {"domain with four values", "DOMAIN_MAX 1 1 1 1\nLUT_3D_SIZE 2\n" + rows(8), "three numbers"},
        {"row of two numbers", "LUT_3D_SIZE 2\n0 0\n" + rows(7), "three or four numbers"},
        {"row of five numbers", "LUT_3D_SIZE 2\n0 0 0 0 0\n" + rows(7), "three or four numbers"},
        {"keyword after the data", "LUT_3D_SIZE 2\n" + rows(8) + "TITLE late\n", "not a row of numbers"},
        {"value past float range", "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1e-300 1 1\nLUT_3D_SIZE 2\n" + rows(7) + "1 0 0\n",
         "out of range"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(CubeLUTTable::parse(c.text, &error)) << c.what;
        // The fragment ties each refusal to its own cause, so a file turned down for some other
        // reason fails the test.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

// A long line costs what the table may hold, not what the line holds.
TEST(CubeLUTParse, ALongLineIsReadWithinWhatATableHolds) {
    std::string row, title = "TITLE";
    // Gives a row of about 4 MB and, below, a title of about 3 MB, both far above the block limit
    // checked later.
    for (int i = 0; i < 2000000; ++i) row += "0 ";
    for (int i = 0; i < 1000000; ++i) title += " ab";
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"one long row", "LUT_3D_SIZE 2\n" + row + "\n" + rows(7), "three or four numbers"},
        {"one long title", title + "\nLUT_3D_SIZE 2\n" + rows(8), nullptr},
        {"one long size line", "LUT_3D_SIZE " + row + "\n" + rows(8), "whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        largestBlock = 0;
        // Watching covers the parse call alone. The case texts are megabytes long and were
        // allocated before, and the checks afterwards allocate too.
        watchingBlocks = true;
        const std::optional<CubeLUTTable> table = CubeLUTTable::parse(c.text, &error);
        watchingBlocks = false;
        // The limit is 64 KiB. A parser that copied the line or stored all its numbers would ask
        // for megabytes in one block.
        EXPECT_LT(largestBlock, size_t(64) << 10);
        EXPECT_EQ(bool(table), !c.reason) << error;
        if (c.reason) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        } else {
            ASSERT_TRUE(table);
            // A title that is too long does not refuse the file; it is kept only up to 4096
            // characters.
            EXPECT_LE(table->title.value_or("").size(), 4096u);
        }
    }
}

// A curve table is rendered as a cube, so every node must combine three independent curves: red
// depends on r only, green on g and blue on b.
TEST(CubeLUTParse, OneDimensionalTablesBecomeACubeOfTheirCurves) {
    // Red inverted, green squared at three points, blue kept.
    const std::optional<CubeLUTTable> t = CubeLUTTable::parse("LUT_1D_SIZE 3\n1 0 0\n0.5 0.25 0.5\n0 1 1\n", nullptr);
    ASSERT_TRUE(t);
    int edge = 0;
    const std::vector<float> cube = t->cubeEntries(&edge);
    ASSERT_EQ(edge, 3);
    ASSERT_EQ(cube.size(), 27u * 4);
    // Red runs fastest and each entry has four floats: node (2, 1, 0) is entry 5, so its red value
    // is at index 20.
    auto at = [&](int r, int g, int b, int c) { return cube[size_t(r + 3 * g + 9 * b) * 4 + size_t(c)]; };
    EXPECT_FLOAT_EQ(at(0, 2, 1, 0), 1.0f);
    EXPECT_FLOAT_EQ(at(2, 1, 0, 0), 0.0f);
    // Green at g = 1 is the middle row's 0.25, whatever r and b are.
    EXPECT_FLOAT_EQ(at(2, 1, 0, 1), 0.25f);
    EXPECT_FLOAT_EQ(at(0, 0, 1, 2), 0.5f);
    EXPECT_FLOAT_EQ(at(1, 1, 1, 3), 1.0f);

    // A long table is sampled between its entries into a cube of edge 65.
    std::string big = "LUT_1D_SIZE 65536\n";
    // A ramp in red from 0 to 1, so the expected value at a cube node is the node's own position.
    for (int i = 0; i < 65536; ++i) big += std::to_string(i / 65535.0) + " 0 0\n";
    const std::optional<CubeLUTTable> b = CubeLUTTable::parse(big, nullptr);
    ASSERT_TRUE(b);
    const std::vector<float> bc = b->cubeEntries(&edge);
    EXPECT_EQ(edge, CubeLUTTable::kMax1DCubeEdge);
    // Node 32 of 65 lies at 32/64, which is position 32767.5 in the table. The value must come
    // from between two entries, and both are next to 0.5.
    EXPECT_NEAR(bc[size_t(32) * 4], 0.5f, 1e-5);
}

// Needs the ociobakelut program on the path. It checks the parser against files that were not
// written by this test's own helpers.
TEST(CubeLUTParse, ReadsTablesThatOpenColorIOBakes) {
    // ociobakelut writes both .cube dialects; each entry must be the baked operation's value.
    const std::string folder = testenv::makeTempFolder("ocio");
    const Map scaleOffset = [](double r, double g, double b) { return std::array<double, 3>{0.5 * r, g, b + 0.25}; };
    const Map grey = [](double r, double g, double b) {
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;  // the CDL saturation's luma
        return std::array<double, 3>{y, y, y};
    };
    const struct {
        const char* options;
        int type, size;
        Map f;
    } cases[] = {
        {"--slope 0.5 1 1 --offset 0 0 0.25 --format iridas_cube --cubesize 5", 2, 5, scaleOffset},
        {"--slope 0.5 1 1 --offset 0 0 0.25 --format resolve_cube --cubesize 7", 1, 7, scaleOffset},
        {"--sat 0 --format resolve_cube --cubesize 9", 2, 9, grey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string file = folder + "/baked.cube";
        // The same file name is used for each case, so the old file is removed first and cannot
        // pass for the result of a bake that wrote nothing.
        std::filesystem::remove(file);
        const std::string command = std::string("ociobakelut ") + c.options + " '" + file + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << "ociobakelut (opencolorio-tools) failed";
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        std::string error;
        const std::optional<CubeLUTTable> t = CubeLUTTable::parse(text, &error);
        ASSERT_TRUE(t) << error;
        EXPECT_EQ(t->type, c.type);
        ASSERT_EQ(t->size, c.size);
        const int n = c.size;
        ASSERT_EQ(t->entries.size(), size_t(c.type == 2 ? n * n * n : n) * 4);
        for (size_t i = 0; i < t->entries.size() / 4; ++i) {
            // Turns the entry index back into a node, red fastest. With an edge of 5, entry 37 is
            // r = 2, g = 2, b = 1, which gives 0.5, 0.5 and 0.25.
            const double r = double(i % size_t(n)) / (n - 1);
            // A curve table has one input per row, used for all three channels, so green and blue
            // take the red position.
            const double g = c.type == 2 ? double(i / size_t(n) % size_t(n)) / (n - 1) : r;
            const double b = c.type == 2 ? double(i / size_t(n * n)) / (n - 1) : r;
            const auto want = c.f(r, g, b);
            for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(t->entries[i * 4 + k], want[k], 2e-6) << i << " " << k;
            EXPECT_EQ(t->entries[i * 4 + 3], 1.0f);
        }
    }
}

// Covers which files are listed, in what order, and what becomes of a file that does not parse.
TEST(CubeLUTList, IdentityFirstThenCubeFilesByPathOnce) {
    const std::string dir = testenv::makeTempFolder("luts");
    const std::string identity = cube3D(2, kIdentity);
    // The extension counts in either case, while the hidden file and the text file must stay out
    // although their contents are valid.
    for (const char* name : {"a.cube", "B.CUBE", ".hidden.cube", "c.txt"}) std::ofstream(dir + "/" + name) << identity;
    std::ofstream(dir + "/broken.cube") << "LUT_3D_SIZE 2\n0 0 0\n";
    int posts = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(kCubeLUTReloadNotification, nullptr,
                                                                 [&](const Notification&) { ++posts; });
    logging::Capture log;
    // The folder is passed twice. Each file must still be listed once, and the broken one reported
    // once.
    KXCubeLUT::loadLUTsFromDisk(std::vector<std::string>{dir, dir});
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(log.count(".cube refused"), 1u);
    EXPECT_TRUE(log.contains("broken.cube\" - 1 rows where 8 are needed"));

    const std::vector<Ref<KXCubeLUT>> list = KXCubeLUT::cubeLUTArray();
    std::vector<std::string> names;
    for (const Ref<KXCubeLUT>& lut : list) names.push_back(lut->displayName().value_or("?"));
    // The identity has no file and comes first. The others follow by path with capitals before
    // small letters, so B stands before a.
    EXPECT_EQ(names, (std::vector<std::string>{"Identity", "B", "a", "broken"}));
    // The built-in identity has an edge of 3: 27 entries of four floats.
    EXPECT_EQ(list[0]->cubeData().size(), 27u * 4);
    // A refused file keeps its place in the list, with size 0 and no texture, so a menu can show
    // that it failed.
    EXPECT_EQ(list[3]->size(), 0);
    EXPECT_EQ(list[3]->cubeTexture(), 0u);
    // The other LUT has a different folder and a different case in its extension, so equality
    // cannot rest on the whole path.
    EXPECT_TRUE(list[1]->isEqualTo(*KXCubeLUT::initCubeLUTFromString(identity, "/elsewhere/B.cube")));
    // Leaves only the identity for the tests that follow, since the list outlives this one.
    KXCubeLUT::loadLUTsFromDisk(std::vector<std::string>{});
}

TEST(CubeLUTList, AChangedFolderReloadsOnceAfterTheLastChangeAndABrokenFileStaysOut) {
    const std::string dir = testenv::makeTempFolder("luts");
    std::ofstream(dir + "/broken.cube") << "LUT_3D_SIZE 2\n0 0 0\n";
    // The file is written by another process, so the list can learn of it only by watching the
    // folder.
    const auto bake = [&](const std::string& name) {
        const std::string command =
            "ociobakelut --slope 0.5 1 1 --format resolve_cube --cubesize 5 '" + dir + "/" + name + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    };
    ASSERT_TRUE(bake("first.cube")) << "ociobakelut (opencolorio-tools) failed";
    int posts = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(kCubeLUTReloadNotification, nullptr,
                                                                 [&](const Notification&) { ++posts; });
    KXCubeLUT::loadLUTsFromDisk(std::vector<std::string>{dir});
    ASSERT_EQ(posts, 1);
    const auto names = [] {
        std::vector<std::string> n;
        for (const Ref<KXCubeLUT>& lut : KXCubeLUT::cubeLUTArray())
            n.push_back(lut->displayName().value_or("?") + (lut->size() ? "" : "!"));
        return n;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"Identity", "broken!", "first"}));
    {
        // Another program writes a file into the folder: the list follows on the main thread.
        logging::Capture log;
        ASSERT_TRUE(bake("second.cube"));
        // The main queue has to be run here because the reload notice is posted there. The limit
        // of 60 seconds only ends a wait that would not finish otherwise.
        ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return posts >= 2; }, 60));
        EXPECT_EQ(names(), (std::vector<std::string>{"Identity", "broken!", "first", "second"}));
        EXPECT_EQ(log.count(".cube refused"), 1u) << "the broken file: one line, the others load";
    }
    // A burst of changes: each moves the pending reload, so one runs after the last.
    for (int i = 0; i < 5; ++i) KXCubeLUT::folderChanged();
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return posts >= 3; }, 60));
    // Runs whatever is still queued, so the notice of a surplus reload would be counted before the
    // check.
    dispatch::drainMainQueue();
    EXPECT_EQ(posts, 3);
    NotificationCenter::defaultCenter().removeObserver(token);
    KXCubeLUT::loadLUTsFromDisk(std::vector<std::string>{});
}

// A change in a watched folder is read while the main thread is busy; a stopped scan (the quit)
// reads no file.
TEST(CubeLUTList, ReloadsReadTheFoldersOffTheMainThreadUnderTheScanGuard) {
    const std::string dir = testenv::makeTempFolder("luts");
    const std::string identity = cube3D(2, kIdentity);
    std::ofstream(dir + "/a.cube") << identity;
    KXCubeLUT::loadLUTsFromDisk(std::vector<std::string>{dir});
    ASSERT_EQ(KXCubeLUT::cubeLUTArray().size(), 2u);
    std::ofstream(dir + "/b.cube") << identity;
    // A hold left by an earlier reload would make the next check pass without the reload that this
    // test schedules.
    ASSERT_TRUE(exitwait::waitForHolds(10)) << "a reload of an earlier case is still running";
    KXCubeLUT::folderChanged();
    // The wait must time out: from the moment a reload is scheduled, the exit has to wait for it.
    EXPECT_FALSE(exitwait::waitForHolds(0.05)) << "the exit did not wait for a scheduled reload";
    // The main queue is not run here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls and sleeps instead of running the main queue. If the reload needed that queue, the
    // list would stay at two LUTs until the deadline.
    while (KXCubeLUT::cubeLUTArray().size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(KXCubeLUT::cubeLUTArray().size(), 3u) << "the reload waited for the main thread";
    EXPECT_TRUE(exitwait::waitForHolds(10));

    // With scanning stopped the load finishes at once with the identity alone, although two files
    // lie in the folder. Relaunching afterwards matters, since later tests need scans that read
    // files.
    scanguard::stop();
    KXCubeLUT::loadLUTsFromDisk(std::vector<std::string>{dir});
    scanguard::relaunch();
    EXPECT_EQ(KXCubeLUT::cubeLUTArray().size(), 1u) << "a stopped scan read the files";
    dispatch::drainMainQueue();
    KXCubeLUT::loadLUTsFromDisk(std::vector<std::string>{});
}

// The first use of the list (a LUT effect made on the main thread) reads no file there: it
// answers the identity LUT at once, and the folders' LUTs follow once the scan queue has read them.
TEST(CubeLUTList, TheFirstUseReadsTheFoldersOnTheScanQueue) {
    // The standard folder is used instead of a temporary one, because a first use without a load
    // call looks only there. It is removed again at the end.
    const std::string folder = KXCubeLUT::lutFolders().front();
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/a.cube") << cube3D(2, kIdentity);
    ASSERT_TRUE(exitwait::waitForHolds(10)) << "a load of an earlier case is still running";
    dispatch::drainMainQueue();  // its notice too
    // Puts the list back to its state before any load, so the next request counts as the first
    // use.
    KXCubeLUT::forgetList();
    testenv::Gate gate;
    // Occupies the scan queue, so the load started below cannot run yet. Without this the load
    // might finish early and hide a read on the asking thread.
    KXCubeLUT::scanQueue()->async([&gate] { gate.enterAndWait(); });
    ASSERT_TRUE(gate.waitUntilEntered());
    int posts = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(kCubeLUTReloadNotification, nullptr,
                                                                 [&](const Notification&) { ++posts; });
    logging::Capture log;
    // This call both answers with the current list and starts the load that now waits behind the
    // gate.
    const size_t first = KXCubeLUT::cubeLUTArray().size();
    EXPECT_FALSE(exitwait::waitForHolds(0.05)) << "the exit did not wait for the queued load";
    // The queued block refers to the local gate, so it is released before any check that could
    // leave the test early.
    gate.release();
    EXPECT_EQ(first, 1u) << "the folders were read on the asking thread";
    // The three signs can come at different moments, so the wait goes on until all of them are
    // there.
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] { return KXCubeLUT::listLoadedFromDisk() && posts > 0 && log.contains("the LUT folders are read"); }, 60));
    NotificationCenter::defaultCenter().removeObserver(token);
    std::vector<std::string> names;
    for (const Ref<KXCubeLUT>& lut : KXCubeLUT::cubeLUTArray()) names.push_back(lut->displayName().value_or("?"));
    EXPECT_EQ(names, (std::vector<std::string>{"Identity", "a"}));
    std::filesystem::remove_all(folder);
    KXCubeLUT::loadLUTsFromDisk(std::vector<std::string>{});
}

// LUTs rendered on GL through the LUT effects.
class CubeLUTRender : public CanvasTest {
protected:
    // Processing may replace the frame's image, so the pixel is read from the frame afterwards and
    // not from the input buffer.
    RGBA render(const Ref<VidFXObject>& effect, RGBA in) {
        Ref<KXFrame> frame = frameOf(solidBuffer({8, 4}, in));
        effect->processPassedPtr(frame.get());
        return readBuffer(frame->img()).at(3, 2);
    }
    // Looks the file up in the effect's own menu. The slash in the comparison makes the whole file
    // name match, and items without a path, such as the identity, are passed over. If no item
    // matches, the effect is still returned, with its starting choice.
    static Ref<KXLUT> effectWith(const std::string& file) {
        Ref<KXLUT> fx = KXLUT::initWithSharedContext(VidFXChainManager::effectContext(), {8, 4});
        if (!fx) return nullptr;
        const std::vector<LUTPopUpItem> items = fx->popUpItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].path && items[i].path->ends_with("/" + file)) {
                EXPECT_TRUE(fx->selectItem(0, int(i)));
            }
        return fx;
    }
    // Replaces the whole list with the given files, so it has to run before effectWith() looks for
    // one of them.
    void load(const std::vector<std::pair<std::string, std::string>>& files) {
        dir = testenv::makeTempFolder("luts");
        for (const auto& [name, text] : files) std::ofstream(dir + "/" + name) << text;
        KXCubeLUT::loadLUTsFromDisk(std::vector<std::string>{dir});
    }
    // Drops the loaded LUTs before the base fixture is taken down, and keeps them out of later
    // tests.
    void TearDown() override {
        KXCubeLUT::loadLUTsFromDisk(std::vector<std::string>{});
        CanvasTest::TearDown();
    }
    std::string dir;
};

// Computes the colour the GL path should give. With kMatrix, 200, 100, 30 becomes 114, 64, 160:
// red is 0.5 times 100 plus a quarter of 255, or 113.75, rounded. Alpha is kept from the input.
RGBA expected(const Map& f, RGBA in) {
    const auto v = f(in.r / 255.0, in.g / 255.0, in.b / 255.0);
    auto byte = [](double x) { return uint8_t(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
    return {byte(v[0]), byte(v[1]), byte(v[2]), in.a};
}

TEST_F(CubeLUTRender, TablesOfEverySizeGiveTheirColoursInterpolated) {
    struct Case {
        const char* file;
        std::string text;
        Map f;
    };
    std::string oneD = "LUT_1D_SIZE 5\n";
    // Five rows falling from 1 to 0 in all three columns, which is the inversion written as
    // curves.
    for (int i = 0; i < 5; ++i)
        oneD +=
            std::to_string(1 - i / 4.0) + " " + std::to_string(1 - i / 4.0) + " " + std::to_string(1 - i / 4.0) + "\n";
    const std::vector<Case> cases = {
        {"identity2.cube", cube3D(2, kIdentity), kIdentity},
        {"invert17.cube", cube3D(17, kInvert, "TITLE \"Invert\"\n"), kInvert},
        {"matrix33.cube", cube3D(33, kMatrix, "# a colour matrix\n"), kMatrix},
        {"matrix65.cube", cube3D(65, kMatrix), kMatrix},
        {"domain.cube",
         cube3D(
             2,
             [](double r, double g, double b) {
                 // The entries are doubled and the domain runs to 2, so the two cancel out and the
                 // result must be the identity.
                 return std::array<double, 3>{2 * r, 2 * g, 2 * b};
             },
             "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n"),
         kIdentity},
        {"invert1d.cube", oneD, kInvert},
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const Case& c : cases) files.emplace_back(c.file, c.text);
    load(files);
    // Off-node colours, so the result comes from interpolation between entries.
    const RGBA inputs[] = {{200, 100, 30, 255}, {7, 250, 129, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}};
    for (const Case& c : cases) {
        Ref<KXLUT> fx = effectWith(c.file);
        ASSERT_TRUE(fx) << c.file;
        ASSERT_TRUE(fx->lut(0) && fx->lut(0)->usable()) << c.file;
        // A difference of 3 steps out of 255 is allowed for the limited precision of texture
        // filtering and 8-bit storage.
        for (const RGBA& in : inputs) EXPECT_PRED3(near, render(fx, in), expected(c.f, in), 3) << c.file << " " << in;
        fx->prepareToBeDeleted();
    }
}

TEST_F(CubeLUTRender, AFailedLUTIsMarkedAndPassesTheFrameThrough) {
    // Seven rows where an edge of 2 needs eight, so the file is refused but still listed.
    load({{"short.cube", "LUT_3D_SIZE 2\n" + rows(7)}});
    Ref<KXLUT> fx = effectWith("short.cube");
    ASSERT_TRUE(fx);
    const std::vector<LUTPopUpItem> items = fx->popUpItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(items[0].failed);
    EXPECT_TRUE(items[1].failed);
    EXPECT_EQ(KXLUTEffect::shownTitle(items[1]), std::string("short") + kLUTFailedMark);
    // A failed LUT can be chosen like the others; the effect then shows the frame as it came.
    EXPECT_EQ(fx->selectedItem(0), 1);
    const RGBA in{200, 100, 30, 255};
    EXPECT_PRED3(near, render(fx, in), in, 2);
    fx->prepareToBeDeleted();
}

TEST_F(CubeLUTRender, ReloadsRechooseByPathAndKeepADroppedLUTAlive) {
    load({{"invert.cube", cube3D(2, kInvert)}});
    Ref<KXLUT> fx = effectWith("invert.cube");
    ASSERT_TRUE(fx);
    // A reload picks the new list's LUT of the same file.
    const Ref<KXCubeLUT> first = fx->lut(0);
    KXCubeLUT::loadLUTsFromDisk(std::vector<std::string>{dir});
    ASSERT_TRUE(fx->lut(0));
    // The old LUT is still held by first, so the new one cannot have the same address by chance
    // and the comparison is meaningful.
    EXPECT_NE(fx->lut(0), first);
    EXPECT_EQ(fx->lut(0)->path(), first->path());
    EXPECT_EQ(fx->selectedItem(0), 1);
    // A weak reference, so the test does not itself keep the LUT alive and the effect's hold on it
    // can be tested.
    WeakRef<KXCubeLUT> weak = fx->lut(0);
    ASSERT_TRUE(weak.lock() && weak.lock()->path());
    std::remove((dir + "/invert.cube").c_str());
    KXCubeLUT::loadLUTsFromDisk(std::vector<std::string>{dir});
    // The file is gone from the menu, yet the effect goes on with the LUT it had, so a picture in
    // use does not change because a file was deleted.
    EXPECT_EQ(fx->lut(0), weak.lock());
    EXPECT_TRUE(fx->lut(0));
    EXPECT_EQ(fx->popUpItems().size(), 1u);
    const RGBA in{200, 100, 30, 255};
    EXPECT_PRED3(near, render(fx, in), expected(kInvert, in), 3);
    // Choosing the identity item then lets the dropped LUT go.
    EXPECT_TRUE(fx->selectItem(0, 0));
    fx->prepareToBeDeleted();
    fx = nullptr;
    // Once the effect has moved to the identity and is gone, nothing may hold the dropped LUT any
    // longer.
    EXPECT_FALSE(weak.lock());
}

// A project opened before the LUT folders are first read keeps its choices: saved as they came
// meanwhile, and taken once the list is in.
TEST_F(CubeLUTRender, AChoiceRestoredBeforeTheFirstLoadIsTakenOnceTheListIsIn) {
    const std::string folder = KXCubeLUT::lutFolders().front();
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/invert.cube") << cube3D(2, kInvert);
    // Called without folders it reads the standard ones, which is where the later first load will
    // look too.
    KXCubeLUT::loadLUTsFromDisk();
    Ref<KXLUT> saved = effectWith("invert.cube");
    ASSERT_TRUE(saved && saved->selectedItem(0) == 1);
    const Value snap = saved->createSnapshot();
    saved->prepareToBeDeleted();

    // A load still running could fill the list again after it is forgotten, so it has to end
    // first.
    ASSERT_TRUE(exitwait::waitForHolds(10));
    KXCubeLUT::forgetList();
    testenv::Gate gate;
    // Holds the scan queue so that the snapshot is certain to be loaded while only the identity is
    // listed.
    KXCubeLUT::scanQueue()->async([&gate] { gate.enterAndWait(); });
    ASSERT_TRUE(gate.waitUntilEntered());
    Ref<KXLUT> fx = KXLUT::initWithSharedContext(VidFXChainManager::effectContext(), {8, 4});
    ASSERT_TRUE(fx);
    const size_t itemsMeanwhile = fx->popUpItems().size();
    fx->loadSnapshot(snap);
    // Stored now and compared after the release, so no check stands between the blocked queue and
    // the gate that frees it.
    const Value savedMeanwhile = fx->createSnapshot()["lutAPUB"];
    gate.release();
    EXPECT_EQ(itemsMeanwhile, 1u) << "the folders were read on the asking thread";
    EXPECT_EQ(savedMeanwhile, snap["lutAPUB"]) << "a save before the list came lost the choice";
    // The second menu item appears when the list has arrived. Only then can the remembered choice
    // turn into a LUT.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return fx->popUpItems().size() == 2; }, 60));
    EXPECT_EQ(fx->selectedItem(0), 1);
    ASSERT_TRUE(fx->lut(0) && fx->lut(0)->path());
    EXPECT_EQ(*fx->lut(0)->path(), folder + "/invert.cube");
    const RGBA in{200, 100, 30, 255};
    EXPECT_PRED3(near, render(fx, in), expected(kInvert, in), 3);
    EXPECT_EQ(fx->createSnapshot()["lutAPUB"]["selectedItemName"], snap["lutAPUB"]["selectedItemName"]);
    fx->prepareToBeDeleted();
    std::filesystem::remove_all(folder);
}

TEST_F(CubeLUTRender, MixerBlendsTwoLUTsAndSnapshotsKeepTheChoices) {
    load({{"invert.cube", cube3D(2, kInvert)}});
    Ref<KXLUTMixer> fx = KXLUTMixer::initWithSharedContext(VidFXChainManager::effectContext(), {8, 4});
    ASSERT_TRUE(fx);
    // The first number is the chooser, the second the item: chooser 1 gets the inversion, while
    // chooser 0 stays on the identity.
    ASSERT_TRUE(fx->selectItem(1, 1));
    fx->setMix(0.25);
    const RGBA in{200, 100, 40, 255};
    auto mixed = [&](double m) {
        RGBA e = expected(
            [m](double r, double g, double b) {
                // Mixing v with its inverse by the share m is v + m(1 - 2v). For 200 and a mix of
                // 0.25 that is 150 plus 13.75, or about 164.
                return std::array<double, 3>{r + m * (1 - 2 * r), g + m * (1 - 2 * g), b + m * (1 - 2 * b)};
            },
            in);
        return e;
    };
    EXPECT_PRED3(near, render(fx, in), mixed(0.25), 3);

    // The copy must carry both choosers and the mix, and is also rendered, since matching values
    // alone would not show that its LUTs are in use.
    Ref<VidFXObject> copy = fx->copyEffect();
    ASSERT_TRUE(copy);
    auto* mixer = dynamic_cast<KXLUTMixer*>(copy.get());
    ASSERT_TRUE(mixer);
    EXPECT_EQ(mixer->selectedItem(0), 0);
    EXPECT_EQ(mixer->selectedItem(1), 1);
    EXPECT_DOUBLE_EQ(mixer->mix(), 0.25);
    EXPECT_PRED3(near, render(copy, in), mixed(0.25), 3);
    copy->prepareToBeDeleted();
    fx->prepareToBeDeleted();
}

// The choosers and the mix load from every stored form (the older {title, path} and bare number,
// the controls' own snapshots) and are saved as the controls' snapshots.
TEST_F(CubeLUTRender, TheChoosersAndMixLoadEveryStoredFormAndSaveTheControlsSnapshots) {
    load({{"invert.cube", cube3D(2, kInvert)}, {"warm.cube", cube3D(2, kMatrix)}});
    const std::string invert = dir + "/invert.cube";
    // Stands for a control's stored receiver, which has no part in choosing a LUT but must not be
    // lost on saving.
    const Value receiver = Value::dictionary({{"src", "/lut/b"}});
    // Whatever a case does not store keeps its starting value: the identity in both choosers and a
    // mix of 0.5.
    const struct {
        const char* name;
        Value stored;
        int a, b;  // selected items (0 Identity, 1 invert, 2 warm)
        double mix;
    } cases[] = {
        {"older forms",
         Value::dictionary({{"lutAPUB", Value::dictionary({{"title", "invert"}, {"path", invert}})},
                            {"lutBPUB", Value::dictionary({{"title", "Identity"}})},
                            {"mixSlider", 0.25}}),
         1, 0, 0.25},
        {"older form of a file no longer listed keeps the identity",
         Value::dictionary({{"lutAPUB", Value::dictionary({{"title", "gone"}, {"path", dir + "/gone.cube"}})}}), 0, 0,
         0.5},
        {"the controls' snapshots",
         Value::dictionary(
             {{"lutAPUB", Value::dictionary({{"selectedItemName", "warm"}})},
              {"lutBPUB", Value::dictionary({{"selectedItemName", "invert"}, {"rcvrs", Value::array({receiver})}})},
              {"mixSlider", Value::dictionary({{"val", 0.75}})}}),
         2, 1, 0.75},
        {"a name stored with the failure mark finds the file that loads now",
         Value::dictionary(
             {{"lutBPUB", Value::dictionary({{"selectedItemName", std::string("invert") + kLUTFailedMark}})}}),
         0, 1, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<KXLUTMixer> fx = KXLUTMixer::initWithSharedContext(VidFXChainManager::effectContext(), {8, 4});
        ASSERT_TRUE(fx);
        fx->loadSnapshot(c.stored);
        EXPECT_EQ(fx->selectedItem(0), c.a);
        EXPECT_EQ(fx->selectedItem(1), c.b);
        ASSERT_TRUE(fx->lut(0) && fx->lut(1));
        const std::vector<LUTPopUpItem> items = fx->popUpItems();
        // Compares paths, so the LUT in use has to agree with the item the menu shows as chosen.
        EXPECT_EQ(fx->lut(0)->path(), items[size_t(c.a)].path);
        EXPECT_EQ(fx->lut(1)->path(), items[size_t(c.b)].path);
        EXPECT_DOUBLE_EQ(fx->mix(), c.mix);
        const Value saved = fx->createSnapshot();
        // The keys of the older form must not be written again, even when the choice was loaded
        // from that form.
        for (const char* key : {"lutAPUB", "lutBPUB"}) {
            EXPECT_FALSE(saved[key].has("path")) << key;
            EXPECT_FALSE(saved[key].has("title")) << key;
        }
        EXPECT_EQ(saved["lutAPUB"]["selectedItemName"].toString(), items[size_t(c.a)].title);
        EXPECT_EQ(saved["lutBPUB"]["selectedItemName"].toString(), items[size_t(c.b)].title);
        EXPECT_DOUBLE_EQ(saved["mixSlider"]["val"].toDouble(), c.mix);
        EXPECT_EQ(saved["lutBPUB"]["rcvrs"].size(), c.stored["lutBPUB"]["rcvrs"].size()) << "receivers kept";
        // What is saved loads back to the same choices.
        Ref<VidFXObject> copy = fx->copyEffect();
        auto* again = dynamic_cast<KXLUTMixer*>(copy.get());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->selectedItem(0), c.a);
        EXPECT_EQ(again->selectedItem(1), c.b);
        EXPECT_DOUBLE_EQ(again->mix(), c.mix);
        copy->prepareToBeDeleted();
        fx->prepareToBeDeleted();
    }
}

TEST_F(CubeLUTRender, UploadRestoresTheCallersContextAndClampsEveryAxis) {
    Ref<gl::Context> mine = gl::Context::create(Canvas::sharedContext());
    ASSERT_TRUE(mine);
    // Makes the test's own context current, so there is a caller's state that the upload could
    // disturb.
    gl::ContextLock lock(mine);
    ASSERT_TRUE(lock.bound());
    const EGLContext before = eglGetCurrentContext();
    // Parsing the text also uploads the texture, which needs a context. Afterwards the caller's
    // one must be current again.
    Ref<KXCubeLUT> lut = KXCubeLUT::initCubeLUTFromString(cube3D(3, kInvert), "/x/invert.cube");
    EXPECT_EQ(eglGetCurrentContext(), before);
    ASSERT_NE(lut->cubeTexture(), 0u);
    EXPECT_EQ(lut->textureEdge(), 3);
    glBindTexture(GL_TEXTURE_3D, lut->cubeTexture());
    // OpenGL repeats textures by default, which would mix the opposite edge of the cube into its
    // outermost colours. All three axes need clamping, since each carries a colour channel.
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
        GLint mode = 0;
        glGetTexParameteriv(GL_TEXTURE_3D, wrap, &mode);
        EXPECT_EQ(mode, GL_CLAMP_TO_EDGE) << std::hex << wrap;
    }
    glBindTexture(GL_TEXTURE_3D, 0);
    // Lets go of the LUT while the test's context is current; releasing it must leave that context
    // in place as well.
    lut = nullptr;
    EXPECT_EQ(eglGetCurrentContext(), before);
}
TEST_F(CubeLUTRender, TheMaskMixerMixesItsLUTsByTheMaskTapAndKeepsItsPanel) {
    VidFXTapReceiver::installAsEffectTapInputs();
    load({{"invert.cube", cube3D(3, kInvert)}});
    Ref<KXLUTMaskMixer> fx = KXLUTMaskMixer::initWithSharedContext(VidFXChainManager::effectContext(), {8, 4});
    ASSERT_TRUE(fx && fx->lutHolder());
    EXPECT_EQ(fx->name(), "LUTMaskMixer");
    const Ref<UIBuilder>& panel = fx->lutHolder()->uiBuilder();
    // The panel is rebuilt on the main queue, so its keys and controls are looked at only when no
    // rebuild is pending.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !panel->rebuildPending(); }, 30));
    EXPECT_EQ(panel->keys(), (std::vector<std::string>{"mask", "invertMask"})) << "no controls for the sizes";
    EXPECT_EQ(panel->kindForKey("mask"), UIBuilder::Kind::TapInput);
    ASSERT_TRUE(fx->selectItem(1, 1));  // B inverts, A stays the identity
    const RGBA in{200, 100, 40, 255};
    Ref<KXTapSend> tap = KXTapSend::initWithName("Mask Feed", KXTapTypeEffectOutput);
    ASSERT_TRUE(tap);
    // The last case has no tap, so the frame's own brightness is the mask: 116.9 of 255 is 0.459,
    // inverted 0.541. Red then goes from 200 to about 121.5, partway towards its inverse of 55.
    const struct {
        std::optional<RGBA> mask;  // nullopt: no tap, the frame is the mask
        bool invert;
        double k;  // the share of LUT B
    } cases[] = {{RGBA{255, 255, 255, 255}, false, 1},
                 {RGBA{0, 0, 0, 255}, false, 0},
                 {RGBA{255, 255, 255, 255}, true, 0},
                 {std::nullopt, true, 1 - (0.2126 * 200 + 0.7152 * 100 + 0.0722 * 40) / 255}};
    for (const auto& c : cases) {
        if (c.mask) {
            tap->setBuffer(solidBuffer({8, 4}, *c.mask));
            panel->tapInputForKey("mask")->setTapName(std::string("Mask Feed"));
        } else {
            // Clearing the name matters, because the tap still exists and would otherwise go on
            // feeding its last mask.
            panel->tapInputForKey("mask")->setTapName(std::nullopt);
        }
        ASSERT_TRUE(panel->setValueForKey(CIValue(c.invert), "invertMask"));
        const double k = c.k;
        const RGBA want = expected(
            [k](double r, double g, double b) {
                // The same blend as in the mixer test, with the share taken from the mask instead
                // of a slider.
                return std::array<double, 3>{r + k * (1 - 2 * r), g + k * (1 - 2 * g), b + k * (1 - 2 * b)};
            },
            in);
        EXPECT_PRED3(near, render(fx, in), want, 3) << c.k << " " << c.invert;
    }
    // The copy keeps the LUT choices and the panel's values.
    Ref<VidFXObject> copy = fx->copyEffect();
    ASSERT_TRUE(copy);
    auto* mixer = dynamic_cast<KXLUTMaskMixer*>(copy.get());
    ASSERT_TRUE(mixer);
    // The copy has a panel of its own, which needs its own wait before its values are read.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !mixer->lutHolder()->uiBuilder()->rebuildPending(); }, 30));
    EXPECT_EQ(mixer->selectedItem(1), 1);
    EXPECT_EQ(mixer->lutHolder()->uiBuilder()->valueForKey("invertMask").number(), 1);
    EXPECT_TRUE(fx->createSnapshot()["lutHolder"].isDictionary());
    copy->prepareToBeDeleted();
    tap->prepareToBeDeleted();
    fx->prepareToBeDeleted();
}

}  // namespace
