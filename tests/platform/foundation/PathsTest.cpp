/*
 * Checks the folder lookups and path helpers under a controlled environment. The fixture keeps the
 * first value of a variable that a test changes and puts it back in TearDown, so one test's
 * changes don't reach the next. A table pairs folder functions with the suffix expected below
 * JEXO_HOME and below HOME, and two tests walk it under different settings. Paths that lie beside
 * the program are worked out from the executable's own location.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "platform/foundation/Paths.h"
#include "tests/support/TestEnvironment.h"

namespace {
// Changes environment variables for one test and puts them back afterwards.
class PathsTest : public ::testing::Test {
protected:
    void setEnv(const char* name, const char* value) {
        // Only the first change is saved. Saving again on a second change would store the test's
        // own value as the one to restore.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // nullopt marks a variable that was not set, which differs from one set to an empty
            // string: TearDown unsets the first and restores the second.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // No JEXO_HOME and no XDG variables: the plain defaults below HOME.
    void plainEnvironment(const std::string& home) {
        setEnv("JEXO_HOME", nullptr);
        setEnv("HOME", home.c_str());
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            setEnv(v, nullptr);
    }

    // Two steps up from the executable: /x/bin/foundation_test gives /x, below which share and lib
    // are expected.
    std::string exeParent = std::filesystem::path(paths::executablePath()).parent_path().parent_path();

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

struct FolderCase {
    const char* name;
    std::function<std::string()> get;
    std::string underJexoHome;  // below JEXO_HOME
    std::string plain;          // below HOME without XDG variables
};

// The home row has empty suffixes because it is the root that the other rows are appended to.
const FolderCase kFolders[] = {
    {"home", paths::homeFolder, "", ""},
    {"user", paths::userFolder, "/data/JEXO", "/.local/share/JEXO"},
    {"config", paths::configFolder, "/config/JEXO5", "/.config/JEXO5"},
    {"cache", paths::cacheFolder, "/cache/JEXO5", "/.cache/JEXO5"},
    {"state", paths::stateFolder, "/state/JEXO5", "/.local/state/JEXO5"},
    {"movies", paths::moviesFolder, "/Movies", "/Videos"},
};

TEST_F(PathsTest, JexoHomeMovesEverythingUnderOneFolder) {
    // The trailing slash must be dropped: the expected paths have a single slash after /srv/jexo.
    setEnv("JEXO_HOME", "/srv/jexo/");
    setEnv("XDG_CONFIG_HOME", "/elsewhere");  // JEXO_HOME wins over XDG
    for (const auto& f : kFolders) EXPECT_EQ(f.get(), "/srv/jexo" + f.underJexoHome) << f.name;
    EXPECT_EQ(paths::systemFolders(), std::vector<std::string>{"/srv/jexo/system/JEXO"});
}

TEST_F(PathsTest, XdgDefaultsBelowHome) {
    plainEnvironment("/home/tester");
    for (const auto& f : kFolders) EXPECT_EQ(f.get(), "/home/tester" + f.plain) << f.name;
    // The order counts as well as the content: the system-wide folder comes before the one beside
    // the program.
    EXPECT_EQ(paths::systemFolders(), (std::vector<std::string>{"/usr/share/JEXO", exeParent + "/share/JEXO"}));
}

TEST_F(PathsTest, XdgVariablesMoveFoldersAndRelativeOnesAreIgnored) {
    plainEnvironment("/home/tester");
    setEnv("XDG_DATA_HOME", "/data");
    setEnv("XDG_CONFIG_HOME", "/conf");
    setEnv("XDG_CACHE_HOME", "relative/cache");
    setEnv("XDG_STATE_HOME", "/state");
    EXPECT_EQ(paths::userFolder(), "/data/JEXO");
    EXPECT_EQ(paths::configFolder(), "/conf/JEXO5");
    EXPECT_EQ(paths::cacheFolder(), "/home/tester/.cache/JEXO5");
    EXPECT_EQ(paths::stateFolder(), "/state/JEXO5");
}

TEST_F(PathsTest, MoviesFolderFollowsUserDirs) {
    std::string config = testenv::makeTempFolder("xdg");
    plainEnvironment("/home/tester");
    // Must follow plainEnvironment, which unsets this variable. It points the lookup of
    // user-dirs.dirs at the temporary folder.
    setEnv("XDG_CONFIG_HOME", config.c_str());
    const std::pair<const char*, std::string> cases[] = {
        {"# comment\nXDG_VIDEOS_DIR=\"$HOME/Clips\"\n", "/home/tester/Clips"},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n  XDG_VIDEOS_DIR=\"/media/films\"\n", "/media/films"},
        {"XDG_VIDEOS_DIR=\"relative\"\n", "/home/tester/Videos"},
        {"", "/home/tester/Videos"},
    };
    for (const auto& [contents, expected] : cases) {
        // The unnamed stream closes at the end of the statement, so the text is on file before
        // moviesFolder reads it. Opening truncates, so the last case leaves an empty file and
        // tests the default. The cases pass only if the file is read again on each call.
        std::ofstream(config + "/user-dirs.dirs") << contents;
        EXPECT_EQ(paths::moviesFolder(), expected) << contents;
    }
}

TEST_F(PathsTest, ExecutableResourcesAndFrameworks) {
    EXPECT_EQ(paths::executableName(), "foundation_test");
    EXPECT_TRUE(std::filesystem::exists(paths::executablePath()));
    // Unset first, as the surrounding environment may define them and hide the defaults.
    setEnv("JEXO_RESOURCES", nullptr);
    setEnv("JEXO_FRAMEWORKS", nullptr);
    EXPECT_EQ(paths::resourcesFolder(), exeParent + "/share/jexo5");
    EXPECT_EQ(paths::frameworksFolder(), exeParent + "/lib/jexo5");
    setEnv("JEXO_RESOURCES", "/opt/res");
    setEnv("JEXO_FRAMEWORKS", "/opt/fw");
    EXPECT_EQ(paths::resourcesFolder(), "/opt/res");
    EXPECT_EQ(paths::frameworksFolder(), "/opt/fw");
}

TEST_F(PathsTest, TemporaryFolderExists) {
    std::string tmp = paths::temporaryFolder();
    EXPECT_EQ(tmp, testenv::homeFolder() + "/tmp");
    EXPECT_TRUE(std::filesystem::is_directory(tmp));
    // With JEXO_HOME gone, TMPDIR decides, again without its trailing slash.
    setEnv("JEXO_HOME", nullptr);
    setEnv("TMPDIR", "/var/tmp/");
    EXPECT_EQ(paths::temporaryFolder(), "/var/tmp");
}

TEST_F(PathsTest, EnsureFolder) {
    std::string base = testenv::makeTempFolder("ensure");
    EXPECT_TRUE(paths::ensureFolder(base + "/a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(base + "/a/b/c"));
    EXPECT_TRUE(paths::ensureFolder(base + "/a/b/c"));  // already there
    std::ofstream(base + "/file") << "x";
    // An existing file is not a folder, and no folder can be made below it either.
    EXPECT_FALSE(paths::ensureFolder(base + "/file"));
    EXPECT_FALSE(paths::ensureFolder(base + "/file/below"));
    EXPECT_FALSE(paths::ensureFolder(""));
}

TEST_F(PathsTest, TildeExpandsAndAbbreviatesOnlyTheHomeFolder) {
    setEnv("JEXO_HOME", nullptr);
    setEnv("HOME", "/home/vj");
    EXPECT_EQ(paths::expandTilde("~/shows/a.png"), "/home/vj/shows/a.png");
    EXPECT_EQ(paths::expandTilde("~"), "/home/vj");
    // Only a bare ~ or one followed by a slash stands for the home folder; a name after it leaves
    // the text as it is.
    EXPECT_EQ(paths::expandTilde("~other/a"), "~other/a");
    EXPECT_EQ(paths::abbreviateWithTilde("/home/vj/shows/a.png"), "~/shows/a.png");
    // /home/vj is a prefix of this text but not a folder above it, so the match has to end at a
    // slash.
    EXPECT_EQ(paths::abbreviateWithTilde("/home/vjay/a.png"), "/home/vjay/a.png");
    EXPECT_EQ(paths::abbreviateWithTilde("/srv/a.png"), "/srv/a.png");
}

TEST_F(PathsTest, UnderTest) {
    // Relies on the test run having set the variable. TearDown restores it, so later tests are
    // under test again.
    EXPECT_TRUE(paths::underTest());
    setEnv("JEXO_UNDER_TEST", nullptr);
    EXPECT_FALSE(paths::underTest());
}
}  // namespace
