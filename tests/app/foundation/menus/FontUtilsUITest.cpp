// The installed-font menu: names, order, hidden fonts, and rebuilding on a rescan that finds
// new fonts (fonts made here by renaming a copy of an installed one) or finds them gone.

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/foundation/menus/KXFontUtils.h"
#include "platform/ui/Menu.h"
#include "tests/support/TestEnvironment.h"

namespace {
// An installed font file whose PostScript name is nameID 6 "DejaVuSans".
std::string sourceFont() {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:style=Book"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string path;
    FcChar8* file = nullptr;
    FcChar8* ps = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(match, FC_POSTSCRIPT_NAME, 0, &ps) == FcResultMatch &&
        std::string(reinterpret_cast<char*>(ps)) == "DejaVuSans")
        path = reinterpret_cast<char*>(file);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return path;
}

void replaceAll(std::string& data, const std::string& from, const std::string& to) {
    for (size_t at = data.find(from); at != std::string::npos; at = data.find(from, at + to.size()))
        data.replace(at, from.size(), to);
}

std::string utf16be(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back('\0');
        out.push_back(c);
    }
    return out;
}

// A copy of the font named `name` (ten characters, like the original's).
std::string renamedFont(const std::string& source, const std::string& name) {
    std::ifstream in(source, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    replaceAll(data, "DejaVuSans", name);
    replaceAll(data, utf16be("DejaVuSans"), utf16be(name));
    std::string path = testenv::makeTempFolder("fonts") + "/" + name + ".ttf";
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

bool contains(const std::vector<std::string>& names, const std::string& n) {
    return std::find(names.begin(), names.end(), n) != names.end();
}

// The fonts a case adds are the process's only application fonts: dropping them all and
// rescanning leaves fontconfig and the model as they were.
class FontUtils : public ::testing::Test {
protected:
    void TearDown() override {
        FcConfigAppFontClear(nullptr);
        KXFontUtils::rescanFonts();
    }
};
}  // namespace

TEST_F(FontUtils, ListsSortedNamesAndRebuildsWhenARescanFindsNewFonts) {
    KXFontUtils::load();
    Ref<KXMenuRep> before = KXFontUtils::createFontMenuRepCopy();
    ASSERT_TRUE(before);
    std::vector<std::string> names = before->allItemNames();
    ASSERT_FALSE(names.empty());
    EXPECT_TRUE(contains(names, "DejaVuSans"));
    EXPECT_FALSE(KXFontUtils::rescanFonts());  // nothing changed

    std::string source = sourceFont();
    ASSERT_FALSE(source.empty()) << "DejaVu Sans is not installed (fonts-dejavu-core)";
    for (const char* name : {"aJexoTestX", ".JexoTestX"})
        ASSERT_TRUE(
            FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(renamedFont(source, name).c_str())));
    EXPECT_TRUE(KXFontUtils::rescanFonts());

    std::vector<std::string> after = KXFontUtils::createFontMenuRepCopy()->allItemNames();
    EXPECT_TRUE(contains(after, "aJexoTestX"));
    EXPECT_FALSE(contains(after, ".JexoTestX"));  // hidden names are never listed
    EXPECT_EQ(after.size(), names.size() + 1);
    EXPECT_LT(std::find(after.begin(), after.end(), "aJexoTestX"), std::find(after.begin(), after.end(), "DejaVuSans"));
    EXPECT_FALSE(contains(before->allItemNames(), "aJexoTestX"));  // earlier copies keep their list

    Ref<ui::Menu> platform = KXFontUtils::createFontMenuCopy();
    ASSERT_TRUE(platform);
    EXPECT_EQ(size_t(platform->numberOfItems()), after.size());
    EXPECT_FALSE(KXFontUtils::rescanFonts());

    // Fonts that went away leave the list at the next rescan.
    FcConfigAppFontClear(nullptr);
    EXPECT_TRUE(KXFontUtils::rescanFonts());
    EXPECT_EQ(KXFontUtils::createFontMenuRepCopy()->allItemNames(), names);
}
