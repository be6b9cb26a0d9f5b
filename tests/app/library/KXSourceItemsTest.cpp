// Web pages, link files, Flash documents, the built-in web and text lists, generator items and
// their directories, on files python's plistlib and the shell wrote at test time.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <sched.h>

#include "LibraryTestSupport.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/library/kinds/KXISFGeneratorFile.h"
#include "app/library/kinds/KXImageFile.h"
#include "app/library/kinds/KXPDFFile.h"
#include "app/library/kinds/KXQCFile.h"
#include "app/library/kinds/KXTextFileManager.h"
#include "app/library/kinds/KXWebFile.h"
#include "app/render/canvas/Canvas.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/metadata/KXMetadataItem.h"
#include "platform/metadata/MDPredicate.h"
#include "tests/support/Afresh.h"
#include "tests/support/ScopedAlertPresenter.h"
#include "tests/support/TestEnvironment.h"

using libtest::FakeDelegate;
namespace st = kxfilestatus;

namespace {

// The folder is made on the first call and then shared by the tests in this file that write files,
// so two tests that use the same file name would overwrite each other's files.
std::string folder() {
    static const std::string made = testenv::makeTempFolder("sources");
    return made;
}

std::string at(const std::string& name) { return folder() + "/" + name; }

// Parent folders are created first because opening a stream does not make them. An existing file
// is replaced, and binary mode keeps the bytes exactly as given.
void write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A binary property list written by python's plistlib from a Python literal.
void plist(const std::string& path, const std::string& literal) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The literal stands inside a single-quoted shell argument, so neither it nor the path may
    // contain a single quote; Python strings in it use double quotes. A `b"..."` literal becomes a
    // data value in the list.
    const std::string cmd = "python3 -c 'import plistlib,sys; plistlib.dump(" + literal +
                            ", open(sys.argv[1], \"wb\"), fmt=plistlib.FMT_BINARY)' '" + path + "'";
    // A fatal assertion leaves only this helper. The calling test records the failure but runs on
    // without the file.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << literal;
}

// The user folder the generator directories scan, fresh for each test.
std::string useUserFolder(const std::string& name) {
    std::string user = folder() + "/" + name;
    std::filesystem::create_directories(user);
    // The setting is stored with a trailing slash while the returned path has none, so callers
    // append "/ISF" or "/qcSources" themselves. It stays in force after the test, until another
    // call replaces it.
    UserDefaults::standard().setObject("UserPath", Value(user + "/"));
    return user;
}

template <class T>
Ref<T> managerAt(const char* path, int64_t type) {
    // This returns the item the file manager holds for the path, so state left by an earlier test
    // or by the library's own listing is still in it. The result can be null after the failed
    // expectation, so callers assert it before use.
    auto m = std::dynamic_pointer_cast<T>(KXFileManager::defaultManager()->lookupFileAtPathOfType(path, type));
    EXPECT_TRUE(m) << path;
    return m;
}

// The order of the items is kept, so a comparison with a list of names checks the sorting as well
// as the membership.
std::vector<std::string> names(const std::vector<Ref<KXFile>>& items) {
    std::vector<std::string> out;
    for (auto& f : items) out.push_back(f->fileName());
    return out;
}

// One listing as the file manager runs it: under the item's write lock (the root may be
// listing the same directory on a loading thread meanwhile), the status put back after it as
// the load does (a listing marks the item loading; left so, no later delegate loads it).
void list(const Ref<KXFile>& f) {
    f->wrlock();
    // The status is read only once the lock is held, so no other thread's listing can change it
    // between this read and the load. It is put back only if the item is still marked loading; a
    // status the load method set itself stays.
    const int64_t was = f->status();
    f->threadedLoadMethod();
    if (f->status() == st::Loading) f->setStatus(was);
    f->unlock();
}

// Unloads a directory's items and watched folders, so no watch or load outlives the test.
void release(const Ref<KXSourceManager>& m) {
    for (auto& f : m->foldersToWatch()) f->unload();
    for (auto& f : m->contents()) f->unload();
    // Waiting comes last so that whatever the unloads above put in the queue has run before the
    // caller goes on.
    KXFileManager::defaultManager()->waitUntilIdle();
}

// A delegate that keeps an item loaded while the test runs; returns once the load it asks for
// (or the root's) has run, so no listing of the file manager's runs after it.
Ref<FakeDelegate> keepLoaded(const Ref<KXFile>& f) {
    // Callers keep the returned delegate in a local variable until the test ends. Tests that count
    // log lines or compare contents call this first, so that a queued listing cannot mix with the
    // one they run.
    auto d = FakeDelegate::make(st::Loaded);
    f->addDelegate(d);
    // An unload the root's listing queued before the delegate came still runs; a real delegate
    // asks again when told of it, as this wait does.
    EXPECT_TRUE(libtest::waitFor(
        [&] {
            if (f->status() == st::NotLoaded) f->updateStatus();
            return f->status() == st::Loaded;
        },
        20))
        << f->filePath();
    return d;
}

}  // namespace

TEST(KXWebFile, PathsChooseTheWebOrFlashKindAndName) {
    // The library's first listings (the "/Web" list names its "https://" item "New URL") land first.
    KXFileManager::defaultManager()->waitUntilIdle();
    struct Case {
        std::string path;
        const char* className;
        bool diskBased;
        const char* name;
    };
    const Case cases[] = {
        {"https://", "KXWebFile", false, "https://"},
        {"http://host/clip.swf", "KXWebFile", false, "http://host/clip"},  // the web kind comes first
        {"httpish-name", "KXWebFile", false, "httpish-name"},
        {at("Page.HTML"), "KXWebFile", true, "Page"},
        {at("Saved.WEBARCHIVE"), "KXWebFile", true, "Saved"},
        {"rtsp://host/show.swf", "KXFlashFile", false, "rtsp://host/show"},
        {at("movie.fla"), "KXFlashFile", true, "movie"},
        {at("Intro.SWF"), "KXFlashFile", true, "Intro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const KXFileClass* cls = KXFile::classForFileAtPath(c.path);
        // The class pointer is used on the next lines, so a path without a class has to end the
        // test here.
        ASSERT_TRUE(cls);
        EXPECT_EQ(cls->className, c.className);
        Ref<KXFile> f = cls->createWithPath(c.path);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->isDiskBased(), c.diskBased);
        EXPECT_EQ(f->fileName(), c.name);
    }
    // A disk path without an extension gives the web kind nothing to match, and an empty path must
    // be turned down rather than matched.
    EXPECT_FALSE(KXWebFile::canInitWithPath(at("noextension")));
    EXPECT_FALSE(KXFlashFile::canInitWithPath(""));
}

TEST(KXWebFile, LoadsGiveTheAddressOfLinksPagesArchivesAndAddresses) {
    plist(at("link.webloc"), "{\"URL\": \"https://example.org/page\"}");
    plist(at("nourl.webloc"), "{\"Other\": 1}");
    // The URL key is present here but its text is no address, which is a different case from the
    // missing key above. Both have to fall back to the link file itself.
    plist(at("script.webloc"), "{\"URL\": \"not a url\"}");
    plist(at("site.webarchive"),
          "{\"WebMainResource\": {\"WebResourceData\": b\"<html></html>\", \"WebResourceURL\": "
          "\"https://example.org/\"}}");
    write(at("broken.webarchive"), "this is no property list");
    write(at("page.html"), "<html><body>hello</body></html>");

    // The observer is registered for no particular object, so it also hears items that load on the
    // file manager's threads. The counter is therefore atomic, and each case compares the
    // difference across its own load instead of the total.
    std::atomic<int> finished{0};
    auto token = NotificationCenter::defaultCenter().addObserver("KXFileDidFinishLoadNotification", nullptr,
                                                                 [&](const Notification&) { ++finished; });

    struct Case {
        std::string path;
        std::string url;
        bool archive;
        bool diskBased;
        int posts;
    };
    // A link whose address was read stops being disk based, while one that falls back to its own
    // file stays so. Archives leave the address empty and, like remote addresses, post no end of
    // load; links and pages post exactly one.
    const Case cases[] = {
        {at("link.webloc"), "https://example.org/page", false, false, 1},
        {at("nourl.webloc"), "file://" + at("nourl.webloc"), false, true, 1},  // falls back to the file itself
        {at("script.webloc"), "file://" + at("script.webloc"), false, true, 1},
        {at("page.html"), "file://" + at("page.html"), false, true, 1},
        {at("site.webarchive"), "", true, true, 0},
        {at("broken.webarchive"), "", false, true, 0},
        {"https://example.org/x", "https://example.org/x", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto f = std::dynamic_pointer_cast<KXWebFile>(KXFileManager::fileAtPathOfType(c.path, kxfiletype::Web));
        ASSERT_TRUE(f);
        // Before any load the item already carries its path as the "url" attribute and a vertical
        // position of 1.0.
        EXPECT_EQ(f->attributeForKey("url"), Value(c.path));
        EXPECT_EQ(f->attributeForKey("vPos"), Value(1.0));
        // Taken right before the load so that posts from earlier cases do not count for this one.
        const int before = finished.load();
        f->threadedLoadMethod();
        EXPECT_EQ(f->URL(), c.url);
        EXPECT_EQ(!f->webArchive().isNull(), c.archive);
        EXPECT_EQ(f->isDiskBased(), c.diskBased);
        EXPECT_EQ(finished.load() - before, c.posts);
        // Unloading has to clear both results and the status, otherwise a later reader would see
        // the address of a load that no longer holds.
        f->unload();
        EXPECT_EQ(f->URL(), "");
        EXPECT_TRUE(f->webArchive().isNull());
        EXPECT_EQ(f->status(), st::NotLoaded);
    }
    // The observer refers to the local counter, so it is removed before that counter goes out of
    // scope.
    NotificationCenter::defaultCenter().removeObserver(token);
    KXFileManager::defaultManager()->waitUntilIdle();  // no load outlives the test
}

// Web and composition loads run in the background, and their thread is back to normal after.
TEST(KXSourceLoads, WebAndCompositionLoadsRunInTheBackground) {
    plist(at("bg.webloc"), "{\"URL\": \"https://example.org/bg\"}");
    plist(at("bg.qtz"), "{\"rootPatch\": {}}");
    struct Case {
        std::string path;
        int64_t type;
    };
    for (const Case& c : {Case{at("bg.webloc"), kxfiletype::Web}, Case{at("bg.qtz"), kxfiletype::QuartzComposer}}) {
        SCOPED_TRACE(c.path);
        Ref<KXFile> f = KXFileManager::fileAtPathOfType(c.path, c.type);
        ASSERT_TRUE(f);
        // An empty optional means the notification never came, which a plain integer could not
        // tell apart from a policy value.
        std::optional<int> during;
        // The observer runs inside the post, on the loading thread, and `sched_getscheduler(0)`
        // asks about the calling thread. That is how the policy during the load becomes visible
        // here.
        auto token = NotificationCenter::defaultCenter().addObserver(
            "KXFileDidFinishLoadNotification", f, [&](const Notification&) { during = sched_getscheduler(0); });
        std::optional<int> after;
        // The load gets a thread of its own, so a changed scheduling policy cannot leak into the
        // test's thread. Joining it before the checks also makes both values, written on that
        // thread, readable here without a lock.
        std::thread([&] {
            f->threadedLoadMethod();
            after = sched_getscheduler(0);
        }).join();
        NotificationCenter::defaultCenter().removeObserver(token);
        EXPECT_EQ(during, std::optional<int>(SCHED_BATCH));
        EXPECT_EQ(after, std::optional<int>(SCHED_OTHER));
        f->unload();
    }
    KXFileManager::defaultManager()->waitUntilIdle();
}

TEST(KXWebFile, ArchivesAndLinksAreReadOnlyUpToTheirCaps) {
    // One byte more than the cap allows. The answer is an empty address, the same as for the
    // missing file below, so callers need no separate case for a file that is too large.
    write(at("huge.webloc"), std::string(KXWebFile::kMaxWeblocBytes + 1, ' '));
    EXPECT_EQ(KXWebFile::URLForWeblocAtPath(at("huge.webloc")), "");
    EXPECT_TRUE(KXWebFile::webArchiveForPath(at("link.html")).isNull());  // another extension
    EXPECT_EQ(KXWebFile::URLForWeblocAtPath(at("missing.webloc")), "");
}

TEST(KXFlashFile, LoadsWithoutAThumbnailAndPostsItsEnd) {
    // Three bytes are enough for this test, since the load is expected to succeed and post its end
    // without a complete Flash document.
    write(at("show.swf"), "FWS");
    auto f = KXFileManager::fileAtPathOfType(at("show.swf"), kxfiletype::Flash);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->attributeForKey("uiBuilderQC"), Value::dictionary());
    int posts = 0;
    auto token = NotificationCenter::defaultCenter().addObserver("KXFileDidFinishLoadNotification", f,
                                                                 [&](const Notification&) { ++posts; });
    // The counter is a plain integer checked as soon as this call returns, so the load has to have
    // finished, and posted, by then.
    ASSERT_TRUE(f->loadIfNeeded());
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(f->copyLockRetainedIcon().empty());
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(KXWebBookmarksManager, ListsTheSameStartingPointsAtEveryLoad) {
    auto web = managerAt<KXWebBookmarksManager>("/Web", kxfiletype::WebBookmarksManager);
    ASSERT_TRUE(web);
    auto keeper = keepLoaded(web);
    // The item was already loaded while waiting for the keeper, so this is a repeated listing and
    // must still give three entries, not append to the earlier ones.
    list(web);
    auto first = web->contents();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(names(first), (std::vector<std::string>{"New URL", KXWebBookmarksManager::kSearchPages[0],
                                                      KXWebBookmarksManager::kSearchPages[1]}));
    EXPECT_EQ(first[0]->filePath(), "https://");
    EXPECT_EQ(std::dynamic_pointer_cast<KXWebFile>(first[0])->URL(), "");
    for (auto& f : first) EXPECT_EQ(f->delegateCount(), 0u);  // the list never asks them to load
    list(web);
    // The vectors hold shared references, so equality means the very same objects came back, not
    // new items with equal names. Users of an entry therefore keep a valid item across listings.
    EXPECT_EQ(web->contents(), first);
    EXPECT_EQ(web->fileName(), "Web");
    EXPECT_FALSE(web->isDiskBased());
    KXFileManager::defaultManager()->waitUntilIdle();  // no load outlives the test
}

TEST(KXTextFileManager, KeepsTwoInMemoryTextsAndResetsThemAtEveryLoad) {
    auto text = managerAt<KXTextFileManager>("/Text", kxfiletype::TextFileManager);
    ASSERT_TRUE(text);
    auto keeper = keepLoaded(text);
    list(text);
    auto items = text->contents();
    ASSERT_EQ(names(items), (std::vector<std::string>{"New Text", "Lorem Ipsum"}));
    for (auto& f : items) {
        EXPECT_FALSE(f->isDiskBased());
        // The manager asks for these items to be cached as well as loaded, the level at which
        // their text is held ready.
        EXPECT_EQ(text->statusForFile(f), st::LoadedAndCached);
    }
    EXPECT_EQ(items[1]->attributeForKey("TXTString"), Value(KXTextFile::loremIpsum()));
    // The typed text is replaced by an empty string at the next listing, although the item object
    // itself stays the same. Anything that must last beyond a listing cannot be kept in this item.
    items[0]->setAttribute(Value("typed"), "TXTString");
    list(text);
    EXPECT_EQ(text->contents(), items);
    EXPECT_EQ(items[0]->attributeForKey("TXTString"), Value(""));
    KXFileManager::defaultManager()->waitUntilIdle();  // no load outlives the test
}

TEST(KXISFGeneratorFile, HeadersGiveMetadataAndDescriptions) {
    struct Case {
        const char* text;
        std::vector<std::string> categories;
        const char* description;
    };
    // Only a JSON object in the leading comment counts as metadata. Categories have to be an
    // array: the plain string "Noise" gives no category and no description, and a top-level array
    // such as `[1, 2]` gives nothing either. None of these cases keeps the item from being
    // created.
    const Case cases[] = {
        {"/*{\"DESCRIPTION\": \"Waves\", \"CREDIT\": \"Me\", \"CATEGORIES\": [\"Noise\", \"Color\"]}*/\nvoid main(){}",
         {"Noise", "Color"},
         "Description: Waves\nCredit: Me\nCategories:\n  Noise\n  Color\n"},
        {"void main(){}", {}, ""},
        {"/* not json */ void main(){}", {}, ""},
        {"/*{\"CATEGORIES\": \"Noise\"}*/", {}, ""},
        {"/*[1, 2]*/", {}, ""},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The running number gives each case its own file, and the upper-case extension checks
        // that the kind is chosen regardless of letter case.
        const std::string path = at("meta" + std::to_string(i++) + ".FS");
        write(path, c.text);
        auto f = std::dynamic_pointer_cast<KXISFGeneratorFile>(KXFile::fileAtPath(path));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->categories(), c.categories);
        EXPECT_EQ(f->extendedFileDescription(), c.description);
        EXPECT_EQ(f->attributeForKey("uiBuilderISF"), Value::dictionary());
    }
    // An empty path answers with an empty dictionary, the same value as a file without a header,
    // so callers can look up keys without a check first.
    EXPECT_EQ(KXISFGeneratorFile::metadataForISFAtPath(""), Value::dictionary());
}

// A broken header of a megabyte, lines and control characters included, is logged as one short
// quoted line that says how long it was.
TEST(KXISFGeneratorFile, ABrokenHeaderIsLoggedOnOneShortLine) {
    // The opening quote of the value is never closed, so the JSON cannot parse however long the
    // text grows. The loop below passes 1,048,576 bytes, far beyond what may reach the log.
    std::string header = "{\"DESCRIPTION\": \"";
    while (header.size() < (1u << 20)) header += "line\n\t\x01\x1b[2J ";
    const std::string text = "/*" + header + "*/\nvoid main(){}";
    // Capturing starts before the call, so the one line it writes is among those collected.
    logging::Capture log;
    EXPECT_EQ(KXISFGeneratorFile::metadataForISFText(text, at("broken-header.fs")), Value::dictionary());
    std::vector<std::string> lines;
    for (const std::string& line : log.lines())
        if (line.find("couldn't make jsonObject") != std::string::npos) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u);
    // 200 bytes, each escaped to at most four, beside the message.
    const std::string shown = lines[0].substr(lines[0].find("string was "));
    // 200 bytes at four characters each make at most 800, which leaves 200 for the wording around
    // them.
    EXPECT_LT(shown.size(), 1000u) << shown.substr(0, 1000);
    // No raw control character may survive the quoting. A line break would split the entry, and
    // the escape sequence in the header would clear the terminal of someone reading the log.
    EXPECT_EQ(shown.find_first_of("\n\t\x01\x1b"), std::string::npos) << shown.substr(0, 1000);
    // The length reported is that of the text between the comment marks, without the marks
    // themselves, which is why it is compared with `header` and not with `text`.
    EXPECT_NE(shown.find("(the first 200 of " + std::to_string(header.size()) + " bytes)"), std::string::npos)
        << shown.substr(0, 1000);
}

TEST(KXISFGeneratorManager, SortsGeneratorsIntoCategoryCollections) {
    const std::string isf = useUserFolder("isfuser") + "/ISF";
    // The shared inputs contain no image, which is what makes these shaders generators. The
    // fragment has no outer braces, so each file can add its own categories to it.
    const std::string header = "\"INPUTS\": [{\"NAME\": \"level\", \"TYPE\": \"float\"}]";
    write(isf + "/waves.fs", "/*{" + header + ", \"CATEGORIES\": [\"Noise\", \"Color\"]}*/\nvoid main(){}");
    write(isf + "/deep/bars.fs", "/*{" + header + ", \"CATEGORIES\": [\"Color\"]}*/\nvoid main(){}");
    write(isf + "/plain.fs", "/*{" + header + "}*/\nvoid main(){}");
    // An input named "inputImage" of type image makes this a filter. It is left out of the
    // collections without a skip line in the log.
    write(isf + "/blur.fs", "/*{\"INPUTS\": [{\"NAME\": \"inputImage\", \"TYPE\": \"image\"}]}*/\nvoid main(){}");
    write(isf + "/broken.fs", "/*{ \"INPUTS\": [ }*/\nvoid main(){}");
    write(isf + "/bare.fs", "void main(){}");
    write(isf + "/two\nlines.fs", "/*{ \"INPUTS\": [ }*/\nvoid main(){}");
    // Hidden files are passed over before they are judged: this one has a valid header, yet it
    // appears neither in the collections nor in the log.
    write(isf + "/.hidden.fs", "/*{" + header + "}*/\nvoid main(){}");

    auto m = managerAt<KXISFGeneratorManager>("/ISFSources", kxfiletype::ISFGeneratorManager);
    ASSERT_TRUE(m);
    auto keeper = keepLoaded(m);
    // Capturing starts after the wait in `keepLoaded`, because an earlier listing of the same
    // folder could log the same skipped files and raise the count.
    logging::Capture log;
    list(m);
    int skipped = 0;
    for (const auto& line : log.lines())
        if (line.find("skipping ISF file") != std::string::npos) ++skipped;
    EXPECT_EQ(skipped, 3);  // the broken and the bare files, one line each
    EXPECT_TRUE(log.contains("broken.fs"));
    EXPECT_TRUE(log.contains("bare.fs"));
    EXPECT_TRUE(log.contains("\"" + isf + "/two\\nlines.fs\"")) << "a name is quoted on one line";

    auto lists = m->contents();
    // "All" comes first and the categories follow in sorted order, although the first shader names
    // Noise before Color. Shaders in subfolders are found too, and one without a category appears
    // in "All" alone.
    ASSERT_EQ(names(lists), (std::vector<std::string>{"All", "Color", "Noise"}));
    auto members = [](const Ref<KXFile>& c) { return names(c->contents()); };
    EXPECT_EQ(members(lists[0]), (std::vector<std::string>{"bars", "plain", "waves"}));
    EXPECT_EQ(members(lists[1]), (std::vector<std::string>{"bars", "waves"}));
    EXPECT_EQ(members(lists[2]), (std::vector<std::string>{"waves"}));
    EXPECT_EQ(lists[1]->extendedFileDescription(), "Format: ISF Collection\nCategory: Color\nContents: 2 Shaders\n");
    // The manager counts different shaders, not memberships: waves stands in three collections but
    // counts once, so the total is 3 and not 3 + 2 + 1.
    EXPECT_EQ(m->extendedFileDescription(),
              "Format: ISF Source Manager\nDescription: Shows detected ISF categories\nContents: 3 ISF shaders\n");
    for (auto& c : lists) {
        EXPECT_TRUE(c->isReadOnly());
        EXPECT_EQ(c->parent(), m);
    }
    auto waves = lists[2]->contents()[0];
    EXPECT_TRUE(waves->isBuiltInFile());
    auto localized = waves->localizedPaths();
    // The item may have several localized paths, so the test looks for this one among them. It is
    // built from the source's name and the file name without its extension.
    EXPECT_NE(std::find(localized.begin(), localized.end(), "ISFSources:/waves"), localized.end());

    // A listing never removes: a deleted shader stays; the collections stay the same objects.
    std::filesystem::remove(isf + "/waves.fs");
    list(m);
    EXPECT_EQ(m->contents(), lists);
    EXPECT_EQ(members(lists[2]), (std::vector<std::string>{"waves"}));
    KXFileManager::defaultManager()->waitUntilIdle();  // no load outlives the test
}

TEST(KXISFGeneratorManager, NoShaderAnywhereListsNothing) {
    // The user folder exists but has no "ISF" folder inside, so the scan must cope with the
    // missing directory.
    useUserFolder("isfempty");
    // A manager of its own: the registered one keeps what an earlier case listed (a listing
    // never removes).
    auto m = KXISFGeneratorManager::createWithPath("/ISFSources");
    ASSERT_TRUE(m);
    list(m);
    EXPECT_TRUE(m->contents().empty());
    EXPECT_EQ(m->extendedFileDescription(),
              "Format: ISF Source Manager\nDescription: Shows detected ISF categories\nContents: No ISF shaders "
              "detected\n");
    KXFileManager::defaultManager()->waitUntilIdle();  // no load outlives the test
}

TEST(KXCompositionSourceManagers, ListVisibleCompositionsOfTheUserFolder) {
    // The Vuo row is offered once a process found Vuo sources, and the folder keeps an earlier
    // run's compositions.
    if (KXVuoGeneratorManager::showVuoSources()) return testenv::expectPassesAfresh();
    const std::string user = useUserFolder("compuser");
    // Only the first two names should be listed. A name ending in "~" or starting with a dot is
    // passed over, even though each of these files holds the same valid composition.
    for (const char* name : {"Zed.qtz", "apple.QTZ", "backup~.qtz", ".hidden.qtz"})
        plist(user + "/qcSources/" + name, "{\"rootPatch\": {}}");
    // The extension fits but the contents do not parse, and for this source that is enough to keep
    // the file out of the list and the count.
    write(user + "/qcSources/garbage.qtz", "not a composition");
    // Composition modes (marked so, or by a top and a bottom image) and transitions are no
    // sources: neither listed nor counted.
    plist(user + "/qcSources/Blend.qtz",
          "{\"rootPatch\": {\"publishedInputPorts\": [{\"key\": \"topImage\", \"portClass\": \"QCGLImagePort\"}, "
          "{\"key\": \"bottomImage\", \"portClass\": \"QCGLImagePort\"}]}}");
    for (const char* kind : {"CompositionMode", "Transition"})
        plist(user + "/qcSources/" + kind + ".qtz",
              std::string("{\"protocols\": [\"com.apple.QuartzComposer.protocol.") + kind + "\"], \"rootPatch\": {}}");
    write(user + "/qcSources/notes.txt", "x");
    // The Vuo folder exists but is empty at the first listing, so the empty result comes from the
    // scan and not from a missing directory.
    std::filesystem::create_directories(user + "/vuoSources");

    auto qc = managerAt<KXQCSourceManager>("/QCSources", kxfiletype::QCSourceManager);
    ASSERT_TRUE(qc);
    auto k1 = keepLoaded(qc);
    list(qc);
    // Upper-case letters sort before lower-case ones, so "Zed" precedes "apple". These names keep
    // their extension, unlike those of the Vuo list further down.
    EXPECT_EQ(names(qc->contents()), (std::vector<std::string>{"Zed.qtz", "apple.QTZ"}));  // plain order
    EXPECT_EQ(qc->extendedFileDescription(),
              "Format: QuartzComposer source Manager\nDescription: Shows installed QuartzComposer based sources\n"
              "Contents: 2 QuartzComposer Sources\n");
    // The folder is watched (a listing before the user folder changed may have added another).
    ASSERT_FALSE(qc->foldersToWatch().empty());
    // The latest folder added is at the end, so the check looks there and is not disturbed by
    // folders watched from earlier listings.
    EXPECT_EQ(qc->foldersToWatch().back()->filePath(), user + "/qcSources");
    for (auto& f : qc->contents()) EXPECT_TRUE(f->isBuiltInFile());

    auto vuo = managerAt<KXVuoGeneratorManager>("/VuoSources", kxfiletype::VuoGeneratorManager);
    ASSERT_TRUE(vuo);
    auto k2 = keepLoaded(vuo);
    list(vuo);
    EXPECT_TRUE(vuo->contents().empty());
    // This answer belongs to the whole class, not to one manager. It is false up to here and turns
    // true once a listing finds a Vuo file, as checked further down.
    EXPECT_FALSE(KXVuoGeneratorManager::showVuoSources());
    EXPECT_EQ(vuo->extendedFileDescription(),
              "Format: Vuo Generators\nDescription: Shows a list of installed Vuo Generators\nContents: No active Vuo "
              "Generators detected\n");
    // As the Vuo editor writes them: an image generator and an image filter.
    const std::string published =
        "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<width>w|<height>h|<image>i\" "
        "_width_type=\"VuoInteger\" _height_type=\"VuoInteger\"%s];\nPublishedOutputs [type=\"vuo.out\" "
        "label=\"PublishedOutputs|<outputImage>o\" _outputImage_type=\"VuoImage\"];\n}\n";
    // Each call changes a copy, so the placeholder is still in the template for the next one. An
    // empty replacement leaves the image port without a type and gives a generator; the typed port
    // gives a filter.
    auto composition = [&](const char* imageInput) {
        std::string text = published;
        return text.replace(text.find("%s"), 2, imageInput);
    };
    write(user + "/vuoSources/b.vuo", composition(""));
    write(user + "/vuoSources/A.VUO", composition(" _image_type=\"VuoImage\""));
    write(user + "/vuoSources/c.vuo", "not a composition");
    list(vuo);
    // The listing goes by extension alone, so "c" appears although it holds no composition. Its
    // contents are judged only when the item loads.
    EXPECT_EQ(names(vuo->contents()), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_TRUE(KXVuoGeneratorManager::showVuoSources());
    // A generator loads without a warning; a filter is refused with one alert, and a file that
    // is no composition only with the log line.
    std::vector<std::string> alerts;
    // The presenter is in place before the queued loads are let through, so their alerts end up in
    // the vector instead of being shown.
    testenv::ScopedAlertPresenter presenter([&](const KXAlertRequest& r) {
        alerts.push_back(r.title + ": " + r.message);
        return KXAlertAnswer{};
    });
    KXFileManager::defaultManager()->waitUntilIdle();  // loads the listing queued end first
    dispatch::drainMainQueue();
    // The loads that the listing queued may have raised alerts for the same files; they are
    // dropped so that the loop counts only its own.
    alerts.clear();
    // The indexes follow the sorted list: 1 is the generator "b", 0 the filter "A" and 2 the
    // broken "c". The last one sets the warning and writes the log line but raises no alert.
    const struct {
        size_t index;
        bool warns;
        size_t alerts;
    } loads[] = {{1, false, 0}, {0, true, 1}, {2, true, 0}};
    for (const auto& load : loads) {
        auto item = std::dynamic_pointer_cast<KXVuoGeneratorFile>(vuo->contents()[load.index]);
        ASSERT_TRUE(item);
        logging::Capture log;
        list(item);
        // Alerts are delivered through the main queue, so without draining it the count below
        // would still be zero for the filter.
        dispatch::drainMainQueue();
        EXPECT_EQ(item->showWarning(), load.warns) << item->fileName();
        EXPECT_EQ(log.contains("did not match generator protocol - " + item->filePath()), load.warns)
            << item->fileName();
        ASSERT_EQ(alerts.size(), load.alerts) << item->fileName();
        if (!alerts.empty()) {
            EXPECT_EQ(alerts[0], "Problem loading composition: The Vuo composition you are trying to load (" +
                                     item->filePath() + ") doesn't support the Image Generator protocol!");
        }
        alerts.clear();
    }
    presenter.end();
    release(qc);
    release(vuo);
    KXFileManager::defaultManager()->waitUntilIdle();  // no load outlives the test
}

TEST(KXImageFile, CachedPicturesFollowTheSizeSettings) {
    const std::string path = at("photo.png");
    ASSERT_EQ(std::system(("convert -size 1000x500 xc:red '" + path + "' >/dev/null 2>&1").c_str()), 0);
    UserDefaults& d = UserDefaults::standard();
    d.setObject("FileMaxImageSizeMode", Value(int64_t(1)));
    d.setObject("FileMaxImageSize", Value(int64_t(400)));
    // Two separate items for one file are needed, because the test puts them into different states
    // and expects the settings change to treat them differently.
    auto cached = std::dynamic_pointer_cast<KXImageFile>(KXFile::fileAtPath(path));
    auto loaded = std::dynamic_pointer_cast<KXImageFile>(KXFile::fileAtPath(path));
    ASSERT_TRUE(cached && loaded);
    ASSERT_TRUE(cached->threadedCacheMethod());
    // In mode 1 the setting bounds the larger side, so 1000 x 500 pixels shrink to a width of 400.
    EXPECT_EQ(cached->imageRep()->width, 400);
    // Calling the cache method directly bypasses the queue, so the test sets the status itself.
    // The notification below relies on it to tell cached items from those that are merely loaded.
    cached->setStatus(st::LoadedAndCached);
    loaded->setStatus(st::Loaded);

    d.setObject("FileMaxImageSize", Value(int64_t(200)));
    // Changing the setting alone is not what is tested; the notification makes the items react. A
    // cached item drops its picture and its cached status, so the next caching uses the new size,
    // while a loaded item has nothing to drop and keeps its status.
    NotificationCenter::defaultCenter().post("KXImageFilePrefsChangedNotification");
    EXPECT_FALSE(cached->imageRep());
    EXPECT_NE(cached->status(), st::LoadedAndCached);
    EXPECT_EQ(loaded->status(), st::Loaded);
    ASSERT_TRUE(cached->threadedCacheMethod());
    EXPECT_EQ(cached->imageRep()->width, 200);

    // Mode 0: the canvas's larger side (the default canvas while none exists).
    d.setObject("FileMaxImageSizeMode", Value(int64_t(0)));
    const gfx::Size canvas = Canvas::defaultCanvasSize();
    const int side = int(std::max(canvas.width, canvas.height));
    auto rep = KXImageFile::imageRepForPath(path);
    ASSERT_TRUE(rep);
    // A picture is only ever made smaller, so a canvas side above 1000 leaves the width at 1000.
    EXPECT_EQ(rep->width, std::min(1000, side));
    // The settings are shared by the whole process, so both are removed for later tests. With
    // neither set, the bound is 4096.
    d.removeObjectForKey("FileMaxImageSizeMode");
    d.removeObjectForKey("FileMaxImageSize");
    EXPECT_EQ(KXImageFile::maxImageSide(), 4096);
}

TEST(KXFileKindPredicates, MatchTheKindsMetadataAndParse) {
    for (const auto& kind : KXFile::supportedKinds()) {
        std::vector<std::string> one{kind};
        EXPECT_TRUE(KXFile::searchPredicateForKinds(&one)) << kind;
    }
    // Builds the metadata of a file that has this one attribute, so each check shows which
    // attribute the predicate looks at.
    auto dict = [](const char* key, Value v) { return Value::Dictionary{{key, std::move(v)}}; };
    const std::vector<std::string> gifAndPDF{"GIF", "PDF"};
    auto p = KXFile::searchPredicateForKinds(&gifAndPDF);
    ASSERT_TRUE(p);
    // Several kinds are joined so that either one matches, and content types are compared without
    // regard to letter case.
    EXPECT_TRUE(p->evaluate(dict("kMDItemContentType", Value("com.adobe.pdf"))));
    EXPECT_TRUE(p->evaluate(dict("kMDItemContentType", Value("COM.CompuServe.GIF"))));
    EXPECT_FALSE(p->evaluate(dict("kMDItemContentType", Value("public.png"))));
    const std::vector<std::string> image{"Image"};
    auto still = KXFile::searchPredicateForKinds(&image);
    // For an attribute that holds an array, one matching element is enough: "public.image" matches
    // although "public.png" stands before it.
    EXPECT_TRUE(still->evaluate(
        dict("kMDItemContentTypeTree", Value(Value::Array{Value("public.png"), Value("public.image")}))));
    EXPECT_FALSE(still->evaluate(dict("kMDItemContentTypeTree", Value(Value::Array{Value("public.movie")}))));
    const std::vector<std::string> flash{"Flash"};
    EXPECT_TRUE(KXFile::searchPredicateForKinds(&flash)->evaluate(dict("kMDItemKind", Value("Adobe Flash Document"))));
    // A null list still gives a predicate that can be evaluated, but it does not match this PDF.
    // The same goes below for "Search", which has no file type of its own to match.
    EXPECT_FALSE(
        KXFile::searchPredicateForKinds(nullptr)->evaluate(dict("kMDItemContentType", Value("com.adobe.pdf"))));
    const std::vector<std::string> none{"Search"};
    EXPECT_FALSE(KXFile::searchPredicateForKinds(&none)->evaluate(Value::Dictionary{}));
}

TEST(KXImageFile, TheMetadataKindNamesTheFormat) {
    const std::string path = at("kind.png");
    ASSERT_EQ(std::system(("convert -size 30x20 xc:blue '" + path + "' >/dev/null 2>&1").c_str()), 0);
    Value::Dictionary md{{"kMDItemPath", Value(path)},
                         {"kMDItemDisplayName", Value("kind.png")},
                         {"kMDItemContentType", Value("public.png")},
                         {"kMDItemKind", Value("Portable Network Graphics image")}};
    auto f = KXImageFile::createWithMetadataItem(KXMetadataItem::createWithAttributes(md));
    ASSERT_TRUE(f);
    f->threadedLoadMethod();
    // The resolution comes from loading the file, while the format text is the kind taken from the
    // metadata.
    EXPECT_EQ(f->extendedFileDescription(), "Resolution: 30 x 20\nFormat: Portable Network Graphics image");
    auto plain = std::dynamic_pointer_cast<KXImageFile>(KXFile::fileAtPath(path));
    plain->threadedLoadMethod();
    // Without metadata the format text comes from elsewhere, so only the beginning is compared;
    // `rfind` with position 0 tests for a prefix.
    EXPECT_EQ(plain->extendedFileDescription().rfind("Resolution: 30 x 20\nFormat: ", 0), 0u);
}
