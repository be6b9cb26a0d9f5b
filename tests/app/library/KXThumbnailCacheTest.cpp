/*
 * Exercises a thumbnail cache on disk through fresh temporary folders, so no test depends on
 * another's files. A thumbnail is stored under a key together with a modification date, and a
 * lookup returns its bytes while that date still matches. The later tests build a second cache on
 * a folder already filled, to see what loading keeps, and overwrite one entry from another thread
 * while it is being read.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "app/library/thumbnails/KXThumbnailCache.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TestEnvironment.h"

namespace {
bool exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}
// The stream is a temporary, destroyed at the end of its statement, so the text is written and the
// file closed before the path is returned.
std::string touch(const std::string& path, const std::string& text = "x") {
    std::ofstream(path) << text;
    return path;
}
const Value::Data kJpeg{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
}  // namespace

TEST(KXThumbnailCacheTest, FileNamesAreTheUpperCaseMD5OfTheKey) {
    EXPECT_EQ(KXThumbnailCache::filenameForString("abc"), "900150983CD24FB0D6963F7D28E17F72.jpg");
    EXPECT_EQ(KXThumbnailCache::filenameForString(""), "D41D8CD98F00B204E9800998ECF8427E.jpg");
    EXPECT_NE(KXThumbnailCache::filenameForString("/a/B.mov"), KXThumbnailCache::filenameForString("/a/b.mov"));
}

TEST(KXThumbnailCacheTest, ThumbnailsAreValidOnlyForTheirModificationDate) {
    std::string folder = testenv::makeTempFolder("thumbs");
    auto cache = KXThumbnailCache::initWithFolder(folder);
    std::string src = touch(folder + "/movie.mov");
    EXPECT_TRUE(cache->cachedThumbForPath(folder + "/none.mov").empty());
    cache->cacheThumbForPath(kJpeg, folder + "/none.mov");  // no file: nothing stored
    EXPECT_EQ(cache->count(), 0u);
    cache->cacheThumbForPath(kJpeg, src);
    EXPECT_EQ(cache->cachedThumbForPath(src), kJpeg);
    // No temporaries are left beside the thumbnail.
    int files = 0;
    // Names that begin with a dot are not counted, which leaves out the "." and ".." entries that
    // readdir also returns.
    if (DIR* d = ::opendir(cache->thumbFolder().c_str())) {
        while (dirent* e = ::readdir(d)) files += e->d_name[0] != '.';
        ::closedir(d);
    }
    EXPECT_EQ(files, 1);
    // Sets the source's times to 100000 seconds after the epoch, far from the date it had when the
    // thumbnail was stored, so the lookup must miss.
    struct utimbuf t {
        100000, 100000
    };
    ::utime(src.c_str(), &t);
    EXPECT_TRUE(cache->cachedThumbForPath(src).empty());
}

TEST(KXThumbnailCacheTest, LoadingPrunesEntriesAndFilesThatDoNotMatch) {
    std::string folder = testenv::makeTempFolder("prune");
    std::string src = touch(folder + "/kept.mov");
    {
        auto cache = KXThumbnailCache::initWithFolder(folder);
        cache->cacheThumbForPath(kJpeg, src);
        // The date is passed in, so this key needs no source file. Its thumbnail is unlinked after
        // save(), which leaves an entry without a file.
        cache->cacheThumbForPathWithModificationDate(kJpeg, "lost key", 5.0);
        cache->save();
        ::unlink((cache->thumbFolder() + "/" + *KXThumbnailCache::filenameForString("lost key")).c_str());
        touch(cache->thumbFolder() + "/ORPHAN.JPG");
        touch(cache->thumbFolder() + "/other.Jpg");
        touch(cache->thumbFolder() + "/notes.txt");
    }
    auto cache = KXThumbnailCache::initWithFolder(folder);
    // Two entries were stored; "lost key" is dropped for want of its file, which leaves the one
    // for kept.mov.
    EXPECT_EQ(cache->count(), 1u);
    EXPECT_EQ(cache->cachedThumbForPath(src), kJpeg);
    EXPECT_FALSE(exists(cache->thumbFolder() + "/ORPHAN.JPG"));
    EXPECT_TRUE(exists(cache->thumbFolder() + "/other.Jpg"));
    EXPECT_TRUE(exists(cache->thumbFolder() + "/notes.txt"));

    // Only a legacy index: dates are read from it.
    std::string legacy = testenv::makeTempFolder("legacy");
    auto seed = KXThumbnailCache::initWithFolder(legacy);
    seed->cacheThumbForPathWithModificationDate(kJpeg, "gen", 12.0);
    plist::writeFile(seed->legacyIndexPath(), Value::dictionary({{"gen", Value(Value::Date{12.0})}}));
    auto fromLegacy = KXThumbnailCache::initWithFolder(legacy);
    EXPECT_EQ(fromLegacy->cachedThumbForPathWithModificationDate("gen", 12.0), kJpeg);
}

// A thumbnail is replaced whole: a reader at the same time gets the old picture or the new one,
// never a file cut short or mixed.
TEST(KXThumbnailCacheTest, ReadersNeverSeeAThumbnailHalfWritten) {
    std::string folder = testenv::makeTempFolder("thumbs");
    auto cache = KXThumbnailCache::initWithFolder(folder);
    std::string src = touch(folder + "/movie.mov");
    // The two differ in length and in fill byte, so a shortened or mixed read equals neither.
    Value::Data first(256 * 1024, 0x11), second(192 * 1024, 0x22);
    for (Value::Data* d : {&first, &second}) std::copy(kJpeg.begin(), kJpeg.end(), d->begin());
    // Stored before the writer starts: an empty result would count as torn too.
    cache->cacheThumbForPath(first, src);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Even rounds store second and odd ones first, so round 0 already changes the stored
        // picture.
        for (int i = 0; !stop.load(); ++i) cache->cacheThumbForPath(i % 2 ? first : second, src);
    });
    int torn = 0;
    for (int i = 0; i < 2000; ++i) {
        const Value::Data got = cache->cachedThumbForPath(src);
        if (got != first && got != second) ++torn;
    }
    // Must come before join(), since the writer loops until it sees the flag.
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0) << "reads of 2000 saw a thumbnail half written";
}
