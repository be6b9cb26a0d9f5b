/*
 * Checks how composition files are found by name in a list of folders, how the default composition
 * mode is chosen and how a file's category is read. The fixture makes a user folder under the home
 * folder and installs a hook that hands it to QCUtils, so a test only creates files and asks for
 * them. A placeholder text is enough for the lookups, which go by name, while the category test
 * writes real property lists. Teardown removes the hook before it deletes the folders.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/effects/qc/QCUtils.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

namespace {
namespace fs = std::filesystem;

class QCUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        user = fs::path(paths::homeFolder()) / "qc-user";
        fs::create_directories(user);
        // The hook captures the fixture and reads user at each call, so it must not outlive the
        // test; TearDown resets it first.
        QCUtils::userFolder.install([this] { return std::optional<std::string>(user.string()); });
    }
    void TearDown() override {
        QCUtils::userFolder.reset();
        fs::remove_all(user);
        // The lookup test also writes to Library/Compositions, which lies outside user and needs
        // its own removal. The whole Library folder goes, so these tests need a home folder that
        // holds nothing worth keeping.
        fs::remove_all(fs::path(paths::homeFolder()) / "Library");
    }
    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // path is returned.
    static std::string touch(const fs::path& path, const std::string& text = "x") {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    fs::path user;
};

TEST_F(QCUtilsTest, LookupsSearchTheirFoldersInOrderByExactName) {
    const fs::path own = fs::path(paths::homeFolder()) / "Library/Compositions";
    touch(own / "Both.qtz");
    touch(user / "qcFX/Both.qtz");
    touch(user / "qcFX/Mine.qtz");
    touch(user / "qcFX/Deeper/Hidden.qtz");
    touch(user / "plugins/Plug.qtz");
    touch(user / "qcCompModes/Mode.qtz");
    EXPECT_EQ(QCUtils::pathForQCFXNamed("Both.qtz"), (own / "Both.qtz").string()) << "the first folder wins";
    EXPECT_EQ(QCUtils::pathForQCFXNamed("Mine.qtz"), (user / "qcFX/Mine.qtz").string());
    // One miss for each reason: wrong case, a file in a subfolder, no extension, an empty name,
    // and a file in a folder that only the plug-in lookup searches.
    const char* misses[] = {"mine.qtz", "Hidden.qtz", "Mine", "", "Plug.qtz"};
    for (const char* name : misses) EXPECT_EQ(QCUtils::pathForQCFXNamed(name), std::nullopt) << name;
    EXPECT_EQ(QCUtils::pathForQCPluginNamed("Plug.qtz"), (user / "plugins/Plug.qtz").string());
    EXPECT_EQ(QCUtils::pathForQCCompModeNamed("Mode.qtz"), (user / "qcCompModes/Mode.qtz").string());
    EXPECT_EQ(QCUtils::pathForQCCompModeNamed("Plug.qtz"), std::nullopt);

    // The files stay on disk, so the names found above now miss only because no user folder is
    // given.
    QCUtils::userFolder.install([] { return std::optional<std::string>(); });
    EXPECT_EQ(QCUtils::qcFXFolders().size(), 3u) << "without a user folder only the system folders";
    EXPECT_EQ(QCUtils::pathForQCFXNamed("Mine.qtz"), std::nullopt);
    EXPECT_EQ(QCUtils::pathForQCPluginNamed("Plug.qtz"), std::nullopt);
    EXPECT_EQ(QCUtils::pathForQCCompModeNamed("Mode.qtz"), std::nullopt);
    EXPECT_EQ(QCUtils::defaultQCCompModePath(), std::nullopt);
}

TEST_F(QCUtilsTest, TheDefaultCompositionModeIsTheSecondByNameIgnoringCase) {
    EXPECT_EQ(QCUtils::defaultQCCompModePath(), std::nullopt) << "no folder";
    touch(user / "qcCompModes/b.qtz");
    EXPECT_EQ(QCUtils::defaultQCCompModePath(), std::nullopt) << "one entry";
    touch(user / "qcCompModes/C.qtz");
    touch(user / "qcCompModes/A.qtz");
    // Ignoring case the order is A, b, C, which makes b.qtz the second. Sorting by bytes would
    // give A, C, b and pick C.qtz. The result is the bare file name, not a path.
    EXPECT_EQ(QCUtils::defaultQCCompModePath(), std::optional<std::string>("b.qtz"));
}

TEST_F(QCUtilsTest, TheCategoryComesFromAPropertyListDictionaryOnly) {
    const fs::path dir = user / "cats";
    fs::create_directories(dir);
    // Composition files are binary property lists: this one is written by Python's plistlib.
    const std::string binary = (dir / "Binary.qtz").string();
    const std::string script =
        "python3 -c \"import plistlib; plistlib.dump({'category': 'Blur', 'rootPatch': {}}, "
        "open('" +
        binary + "', 'wb'), fmt=plistlib.FMT_BINARY)\"";
    // Needs python3 on the path. A failure stops the test here, as the first case below reads the
    // file.
    ASSERT_EQ(std::system(script.c_str()), 0);
    const std::string xml = (dir / "Xml.qtz").string();
    ASSERT_TRUE(
        plist::writeFile(xml, Value::dictionary({{"category", "Stylize"}, {"rootPatch", Value::dictionary()}})));
    const std::string array = (dir / "Array.qtz").string();
    // The word is there, but as an element of an array, so there is no key to look up.
    ASSERT_TRUE(plist::writeFile(array, Value::array({"category"})));
    const std::string number = (dir / "Number.qtz").string();
    // The key is there with a number as its value, which must give no category instead of the text
    // "3".
    ASSERT_TRUE(plist::writeFile(number, Value::dictionary({{"category", 3}})));
    const struct {
        std::string path;
        std::optional<std::string> category;
    } cases[] = {
        {binary, "Blur"},
        {xml, "Stylize"},
        {array, std::nullopt},
        {number, std::nullopt},
        {touch(dir / "Text.qtz", "not a property list"), std::nullopt},
        {touch(dir / "Empty.qtz", ""), std::nullopt},
        {(dir / "Missing.qtz").string(), std::nullopt},
        {dir.string(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(QCUtils::categoryForQCFXAtPath(c.path), c.category) << c.path;

    logging::Capture log;
    EXPECT_FALSE(QCUtils::isValidQCFXAtPath(binary));
    EXPECT_FALSE(QCUtils::isValidQCCompModeAtPath(binary));
    EXPECT_EQ(log.count("ERR- EMPTY METHOD"), 2u);
}
}  // namespace
