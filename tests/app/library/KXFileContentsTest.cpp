// The base item's operations on its children (lookups, walks, placeholders) and the menus
// of items that browsers and bins show.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "LibraryTestSupport.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFilePathObject.h"
#include "app/library/items/KXFilePredicateAttributes.h"
#include "platform/metadata/KXMetadataItem.h"
#include "platform/metadata/MDPredicate.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "tests/support/TestEnvironment.h"

namespace {

// A directory whose children the test sets; a leaf when not a directory.
class TestItem : public KXFile {
public:
    // The ID inside the path keeps items with equal names apart: two items called "a" might get
    // jexo:/contents-test/12/a and jexo:/contents-test/13/a. An empty name leaves the path unset,
    // which gives the lookup test its nameless directory.
    static Ref<TestItem> make(const std::string& name, bool directory = false, std::string emptyText = {}) {
        auto f = makeObject<TestItem>();
        f->generalInit();
        f->setFileName(name);
        if (!name.empty()) f->setFilePath("jexo:/contents-test/" + std::to_string(f->uniqueFileID()) + "/" + name);
        f->directory_ = directory;
        f->emptyText_ = std::move(emptyText);
        return f;
    }
    // Replaces the children under the contents lock and marks them as loaded in the same step. It
    // neither tells delegates nor marks the cached menu stale; the menu cache test depends on that
    // to change children behind the cache's back.
    void setChildren(std::vector<Ref<KXFile>> children) {
        std::lock_guard lock(contentsLock_);
        contents_ = std::move(children);
        hasContents_ = true;
    }
    bool isDirectory() const override { return directory_; }
    bool isReadOnly() const override { return false; }
    std::string emptyDirectoryString() const override { return emptyText_; }

protected:
    TestItem() = default;
    // makeObject builds instances through this factory because the constructor is protected. The
    // leading :: matters: without it the declaration would befriend a new ObjectFactory inside the
    // unnamed namespace.
    friend struct ::ObjectFactory;

private:
    bool directory_ = false;
    std::string emptyText_;
};

// Children from a pattern: a letter is an item of that name, '_' an empty placeholder.
std::vector<Ref<KXFile>> fromPattern(const std::string& pattern) {
    // "A__B_" becomes item A, two separate placeholders, item B and one more placeholder.
    std::vector<Ref<KXFile>> out;
    for (char c : pattern) out.push_back(c == '_' ? KXFile::createEmptyFile() : TestItem::make(std::string(1, c)));
    return out;
}
// The reverse of fromPattern as long as names are one letter long, so a test can state its
// expected result in the same notation.
std::string pattern(const Ref<KXFile>& dir) {
    std::string out;
    for (const auto& c : dir->contents()) out += c->isEmptyFile() ? "_" : c->fileName();
    return out;
}
std::vector<std::string> names(const std::vector<Ref<KXFile>>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f->fileName());
    return out;
}
std::vector<std::string> titles(const Ref<KXMenuRep>& menu) {
    std::vector<std::string> out;
    for (long i = 0; i < menu->numberOfItems(); ++i) {
        auto item = menu->itemAtIndex(i);
        // A separator shows as "-" and an item without a title as "?", so neither can pass for an
        // item with an empty title.
        out.push_back(item->isSeparatorItem() ? "-" : item->title().value_or("?"));
    }
    return out;
}
std::string pathOf(const Ref<Object>& represented) {
    auto p = std::dynamic_pointer_cast<KXFilePathObject>(represented);
    return p ? p->path() : "<none>";
}

}  // namespace

TEST(KXFileContentsTest, TrimmingPlaceholdersRemovesTheRightRunAndTellsTheDelegates) {
    // Failure messages print the operation as its number: 0 for AtIndex, 1 for Excess, 2 for All.
    enum Op { AtIndex, Excess, All };
    struct Case {
        const char* before;
        Op op;
        size_t index;
        const char* after;
        bool told;
    };
    // Trimming at an index removes the whole run of placeholders around it, so 1 and 2 in "A__B_"
    // give the same result. An index on a real item, or past the end such as 9, changes nothing
    // and tells no one. Trimming the excess removes just the run at the end and stays silent even
    // though the contents change, while trimming all also closes the gaps between items and does
    // tell the delegates.
    const Case cases[] = {
        {"A__B_", AtIndex, 2, "AB_", true},    {"A__B_", AtIndex, 1, "AB_", true},
        {"A__B_", AtIndex, 4, "A__B", true},   {"A__B_", AtIndex, 0, "A__B_", false},
        {"A__B_", AtIndex, 9, "A__B_", false}, {"__A", AtIndex, 0, "A", true},
        {"__A_", AtIndex, 1, "A_", true},      {"A_B__", Excess, 0, "A_B", false},
        {"A_B__", All, 0, "AB", true},
    };
    for (const auto& c : cases) {
        auto dir = TestItem::make("dir", true);
        dir->setChildren(fromPattern(c.before));
        // Added after the children are set, so what it counts can come only from the trimming.
        auto listener = libtest::FakeDelegate::make();
        dir->addDelegate(listener, false);
        if (c.op == AtIndex)
            dir->trimExcessEmptyFilesAtIndex(c.index);
        else if (c.op == Excess)
            dir->trimExcessEmptyFiles();
        else
            dir->trimAllEmptyFiles();
        EXPECT_EQ(pattern(dir), c.after) << c.before << " op " << c.op << " at " << c.index;
        // Checks whether the delegate was told at all, not how often.
        EXPECT_EQ(listener->changes.load() > 0, c.told) << c.before << " op " << c.op << " at " << c.index;
    }
}

TEST(KXFileContentsTest, LookupsAndWalksCoverTheSubtreeAndEndOnCycles) {
    // top: a, sub1 (b, _, sub2 (c)), top itself, d
    auto top = TestItem::make("top", true), sub1 = TestItem::make("sub1", true), sub2 = TestItem::make("sub2", true);
    auto a = TestItem::make("a"), b = TestItem::make("b"), c = TestItem::make("c"), d = TestItem::make("d");
    auto placeholder = KXFile::createEmptyFile();
    // Together with top containing itself this makes two loops, sub1 to sub2 and back, and top to
    // top. A walk that did not remember the directories it had visited would not end.
    sub2->setChildren({c, sub1});  // and back up again
    sub1->setChildren({b, placeholder, sub2});
    top->setChildren({a, sub1, top, d});

    EXPECT_EQ(top->fileForName("c"), c);
    EXPECT_EQ(top->fileForName("top"), top);
    EXPECT_EQ(top->fileForName("nothing"), nullptr);
    EXPECT_EQ(top->fileForUniqueID(c->uniqueFileID()), c);
    EXPECT_EQ(top->fileForUniqueID(-5), nullptr);
    auto unnamed = TestItem::make("", true);
    unnamed->setChildren({a});
    // A directory without a name finds nothing by name, not even a child it directly holds.
    EXPECT_EQ(unnamed->fileForName("a"), nullptr);

    // The answer is the directory that directly holds the file, however deep, and not the one the
    // search started from. The item d comes after top's entry for itself, so the search must also
    // carry on past a loop.
    EXPECT_EQ(top->parentOfFile(c), sub2);
    EXPECT_EQ(top->parentOfFile(d), top);
    EXPECT_EQ(top->parentOfFile(TestItem::make("stranger")), nullptr);

    // Only the non-directory items, each directory once.
    EXPECT_EQ(names(top->recursiveFilteredContentsUsingPredicate(nullptr, false)),
              (std::vector<std::string>{"a", "b", "c", "d"}));
    // The fifth entry is the placeholder in sub1, which the flag lets in. Directories are walked
    // through but not listed in either form.
    EXPECT_EQ(top->recursiveFilteredContentsUsingPredicate(nullptr, true).size(), 5u);
    auto notB = mdpredicate::Predicate::parse("fileName != 'b'");
    ASSERT_TRUE(notB);
    EXPECT_EQ(names(top->recursiveFilteredContentsUsingPredicate(notB, false)),
              (std::vector<std::string>{"a", "c", "d"}));
    // This filter stays on one level and keeps directories, unlike the recursive one. Nothing is
    // dropped here because b lives further down.
    EXPECT_EQ(names(top->filteredContentsUsingPredicate(notB)), (std::vector<std::string>{"a", "sub1", "top", "d"}));

    EXPECT_EQ(top->contentsCount(), 4u);
    EXPECT_EQ(top->fileAtIndex(3), d);
    EXPECT_EQ(top->fileAtIndex(4), nullptr);
    // The result follows the order of the indexes asked for, and 7, past the end, is skipped
    // without leaving a null.
    EXPECT_EQ(names(top->filesAtIndexes({3, 0, 7})), (std::vector<std::string>{"d", "a"}));
    d->setInspected(true);
    EXPECT_EQ(top->inspectedContents(), (std::vector<Ref<KXFile>>{d}));
    top->reverseOrder();
    EXPECT_EQ(names(top->contents()), (std::vector<std::string>{"d", "top", "sub1", "a"}));

    // The cycles are broken here so the items go away.
    top->setChildren({});
    // Emptying top and sub1 cuts both loops, so sub2 can keep its children and still be released.
    sub1->setChildren({});
}

// A filter reads only the attributes it compares; each holds what the whole set holds: the file's
// own over its metadata's, the display name from the metadata or else the file name.
TEST(KXFileContentsTest, AFiltersAttributesAreThoseOfTheWholeSetUnderItsNames) {
    auto f = TestItem::make("take 1");
    f->setFileDescription("dusk");
    // The metadata carries a file name of its own on purpose: the checks below expect the item's
    // name to win over it.
    Value::Dictionary md{{"kMDItemKeywords", Value::array({"beach"})}, {"fileName", "from metadata"}};
    f->setMetaData(KXMetadataItem::createWithAttributes(md));
    // Collects the attributes a query mentions and asks for just those. A query that does not
    // parse gives an empty dictionary, so the lookups with at() below would throw.
    auto named = [&](const std::string& query) {
        auto p = mdpredicate::Predicate::parse(query);
        return p ? predicateAttributesNamed(*f, p->attributes()) : Value::Dictionary{};
    };
    const Value::Dictionary all = f->predicateAttributes();
    // Names are gathered from nested AND, OR and NOT parts. fileName occurs twice but counts once,
    // and "absent", which the item does not have, is left out instead of being stored as null,
    // hence a size of 2.
    const Value::Dictionary some =
        named("fileName CONTAINS 'a' OR (kMDItemKeywords CONTAINS 'b' AND NOT fileName == 'x') OR absent == 1");
    EXPECT_EQ(some.size(), 2u);
    for (const char* key : {"fileName", "kMDItemKeywords"}) EXPECT_EQ(some.at(key), all.at(key)) << key;
    EXPECT_EQ(some.at("fileName"), Value("take 1"));
    // The metadata has no display name, so the file name stands in for it.
    EXPECT_EQ(named("kMDItemDisplayName == 'x'").at("kMDItemDisplayName"), Value("take 1"));
    EXPECT_EQ(named("fileDescription == 'x' AND status == 0"),
              (Value::Dictionary{{"fileDescription", all.at("fileDescription")}, {"status", all.at("status")}}));
    // The star compares against any attribute, so nothing can be left out and the whole set is
    // needed.
    EXPECT_EQ(named("* == 'dusk'"), all);
}

TEST(KXFileContentsTest, MenusListTheItemsWithSubmenusDownToTheDepth) {
    std::string folder = testenv::makeTempFolder("menus");
    std::string iconPath = folder + "/icon.png";
    // This needs ffmpeg on the search path, and the test ends here without it. The 40 by 30 source
    // is not square, so the 14 by 14 size expected below cannot simply be the picture's own
    // proportions carried over.
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i color=red:s=40x30 -frames:v 1 -y '" + iconPath + "'").c_str()),
              0);
    std::ifstream in(iconPath, std::ios::binary);
    Value::Data icon{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    auto folderItem = TestItem::make("Folder", true), bare = TestItem::make("Bare", true);
    auto noted = TestItem::make("Noted", true, "Nothing Here");
    auto inner = TestItem::make("inner"), clip = TestItem::make("clip");
    clip->setIcon(icon);
    folderItem->setChildren({inner, KXFile::createEmptyFile()});
    std::vector<Ref<KXFile>> files{clip, KXFile::createEmptyFile(), folderItem, bare, noted};
    auto delegate = libtest::FakeDelegate::make();

    // Depth 1 means a single level: directories are listed, but without submenus. The placeholder
    // becomes a separator and still takes up index 1, which puts Folder at index 2.
    auto flat = KXFileManager::menuRepForFiles(files, 1, delegate);
    EXPECT_EQ(titles(flat), (std::vector<std::string>{"clip", "-", "Folder", "Bare", "Noted"}));
    EXPECT_EQ(flat->delegate(), delegate);
    for (long i = 0; i < flat->numberOfItems(); ++i) EXPECT_FALSE(flat->itemAtIndex(i)->hasSubmenu()) << i;
    auto first = flat->itemAtIndex(0);
    EXPECT_EQ(pathOf(first->representedObject()), clip->filePath());
    EXPECT_TRUE(first->enabled());
    ASSERT_TRUE(first->image());
    EXPECT_EQ(first->image()->size().width, 14);
    EXPECT_EQ(first->image()->size().height, 14);
    EXPECT_FALSE(flat->itemAtIndex(2)->image());

    // Depth 2 adds one level of submenus, and the delegate is handed on to them too.
    auto deep = KXFileManager::menuRepForFiles(files, 2, delegate);
    auto sub = deep->itemAtIndex(2)->submenu();
    ASSERT_TRUE(sub);
    EXPECT_EQ(titles(sub), (std::vector<std::string>{"inner", "-"}));
    EXPECT_EQ(sub->delegate(), delegate);
    EXPECT_EQ(pathOf(sub->itemAtIndex(0)->representedObject()), inner->filePath());
    EXPECT_FALSE(deep->itemAtIndex(3)->hasSubmenu());  // no text for an empty directory
    // An empty directory that supplies a text gets a submenu with that text as its one, disabled
    // entry. Bare supplies none and so gets no submenu at all.
    auto empty = deep->itemAtIndex(4)->submenu();
    ASSERT_TRUE(empty);
    EXPECT_EQ(titles(empty), (std::vector<std::string>{"Nothing Here"}));
    EXPECT_FALSE(empty->itemAtIndex(0)->enabled());

    // Platform menus: the short forms act only through the delegate and the paths.
    int chosen = 0;
    auto target = libtest::FakeDelegate::make();
    auto acting = KXFileManager::menuForFiles(files, 2, delegate, target, [&](Object*) { ++chosen; });
    ASSERT_TRUE(acting);
    // The action given for the whole menu also reaches the items in submenus.
    EXPECT_TRUE(acting->itemAtIndex(2)->submenu()->itemAtIndex(0)->performAction());
    EXPECT_EQ(chosen, 1);
    auto quiet = KXFileManager::menuForFiles(files, 2, delegate);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->delegate(), delegate);
    // Without an action performing an item reports false, yet the item still carries its path for
    // whoever handles the menu.
    EXPECT_FALSE(quiet->itemAtIndex(0)->performAction());
    EXPECT_FALSE(quiet->itemAtIndex(2)->submenu()->itemAtIndex(0)->performAction());
    EXPECT_EQ(pathOf(quiet->itemAtIndex(2)->submenu()->itemAtIndex(0)->representedObject()), inner->filePath());
}

// The menus that list an item share its icon decoded once; an icon set or released since is
// decoded anew, and none gives no image.
TEST(KXFileContentsTest, MenusDecodeAnItemsIconOnceForEachIconItHolds) {
    std::string folder = testenv::makeTempFolder("menuicons");
    auto encoded = [&](const char* colour) {
        const std::string path = folder + "/" + colour + ".png";
        // EXPECT is used because an ASSERT returns without a value and would not compile in a
        // lambda that returns data.
        EXPECT_EQ(std::system(("ffmpeg -v error -f lavfi -i color=" + std::string(colour) +
                               ":s=40x30 -frames:v 1 -y '" + path + "'")
                                  .c_str()),
                  0);
        std::ifstream in(path, std::ios::binary);
        return Value::Data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    auto clip = TestItem::make("clip");
    // Each call builds a new menu, so getting the same image twice means the decoded icon is kept
    // beyond a single menu.
    auto shown = [&] { return KXFileManager::menuRepForFiles({clip}, 1)->itemAtIndex(0)->image(); };
    // The channel the centre is mostly of: 0 red, 1 green, 2 blue.
    auto mostly = [](const Ref<ui::Image>& image) {
        // The pixel is packed with red in the top byte, then green, blue and alpha, and (7, 7)
        // lies in the middle of a 14 pixel image. A value of 0xFE0000FF gives 254, 0, 0 and so the
        // answer 0. The loose limits allow for small shifts from colour conversion and scaling,
        // and -1 means no channel clearly dominates.
        const uint32_t rgba = image->rgbaAt(7, 7);
        const int r = int(rgba >> 24), g = int((rgba >> 16) & 0xFF), b = int((rgba >> 8) & 0xFF);
        return r > 200 && g < 50 && b < 50 ? 0 : g > 200 && r < 50 && b < 50 ? 1 : b > 200 && r < 50 && g < 50 ? 2 : -1;
    };
    clip->setIcon(encoded("red"));
    Ref<ui::Image> red = shown();
    ASSERT_TRUE(red);
    EXPECT_EQ(red->width(), 14);
    EXPECT_EQ(shown(), red) << "a second menu decoded the same icon again";
    EXPECT_EQ(mostly(red), 0);

    clip->setIcon(encoded("blue"));
    Ref<ui::Image> blue = shown();
    ASSERT_TRUE(blue);
    // red is still held here, so its memory cannot be reused for the new image and differing
    // pointers really mean a second decode.
    EXPECT_NE(blue, red);
    EXPECT_EQ(mostly(blue), 2);
    // Empty data takes the icon away, and the image decoded for the former icon must go with it.
    clip->setIcon({});
    EXPECT_FALSE(shown());
    clip->setIcon(Value::Data{1, 2, 3});  // no image format
    EXPECT_FALSE(shown());
}

TEST(KXFileContentsTest, TheCachedContentsMenuIsRebuiltOnlyWhenStale) {
    auto dir = TestItem::make("Cached", true), a = TestItem::make("a"), b = TestItem::make("b");
    EXPECT_EQ(a->contentsMenu(), nullptr);  // not a directory
    dir->setChildren({a});
    auto menu = dir->contentsMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"a"}));
    // Building the menu clears the stale mark, so the next call may serve the cached one.
    EXPECT_FALSE(dir->contentsMenuNeedsRefresh());

    dir->setChildren({a, b});
    EXPECT_EQ(dir->contentsMenu(), menu);  // not marked stale: the cache serves
    // A depth-2 menu with nothing to point at copies the cached level; a target forces a build.
    auto viaCache = KXFileManager::menuRepForFiles({dir}, 2)->itemAtIndex(0)->submenu();
    // The submenu is an object of its own but shows the cached titles, which proves it was copied
    // from the cache and not built from the two current children.
    EXPECT_NE(viaCache, menu);
    EXPECT_EQ(titles(viaCache), (std::vector<std::string>{"a"}));
    auto target = libtest::FakeDelegate::make();
    // Cached items do not point at this target, so the level is built from the current children
    // and shows b even though nothing was marked stale.
    auto fresh = KXFileManager::menuRepForFiles({dir}, 2, nullptr, target)->itemAtIndex(0)->submenu();
    EXPECT_EQ(titles(fresh), (std::vector<std::string>{"a", "b"}));

    // The mark makes the next contentsMenu call rebuild, and b appears there for the first time.
    dir->setContentsMenuNeedsRefresh(true);
    EXPECT_EQ(titles(dir->contentsMenu()), (std::vector<std::string>{"a", "b"}));
}
