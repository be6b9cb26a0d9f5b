// Image, GIF, PDF and text items on files ImageMagick and rsvg-convert made at test time, and
// on files that declare more than may be decoded.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "LibraryTestSupport.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXImageFile.h"
#include "app/library/kinds/KXPDFFile.h"
#include "platform/foundation/Log.h"
#include "platform/image/ImageReader.h"
#include "tests/support/TestEnvironment.h"

using libtest::FakeDelegate;
namespace st = kxfilestatus;

namespace {

// Made on the first call and shared by all tests in this file, so a later test that writes the
// same name replaces the earlier file.
std::string folder() {
    static const std::string made = testenv::makeTempFolder("stills");
    return made;
}

std::string at(const std::string& name) { return folder() + "/" + name; }

// Commands run inside the test folder, so plain file names are enough. The output redirection is
// appended to the end of the command; a command that redirects its own output must therefore stand
// in parentheses, or the appended one would take its place.
bool run(const std::string& command) {
    return std::system(("cd '" + folder() + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
}

void write(const std::string& name, const std::string& bytes) { std::ofstream(at(name), std::ios::binary) << bytes; }

std::string read(const std::string& name) {
    std::string bytes, error;
    // The limit of `1 << 26` is 64 MiB, well above the files read here. A failed read is reported
    // and gives whatever was read, possibly nothing.
    EXPECT_TRUE(image::ImageReader::readWholeFile(at(name), 1 << 26, &bytes, &error)) << error;
    return bytes;
}

// The width and height of an item's icon, 0 x 0 without one.
std::pair<int, int> iconSize(const Ref<KXFile>& f) {
    Value::Data icon = f->copyLockRetainedIcon();
    image::ImageInfo info;
    std::string error;
    // The icon is an encoded picture, so reading its header is enough to learn its size.
    if (!image::ImageReader::readInfo(std::string(icon.begin(), icon.end()), &info, &error)) return {0, 0};
    return {info.width, info.height};
}

template <class T>
Ref<T> item(const std::string& name) {
    // The library picks the class from the path, so the cast checks that choice as well. Tests
    // that already know the kind use `createWithPath` instead.
    auto f = std::dynamic_pointer_cast<T>(KXFile::fileAtPath(at(name)));
    EXPECT_TRUE(f) << name << " is not the expected kind";
    return f;
}

// A PNG with a sound header that declares side x side pixels and holds one.
std::string pngDeclaring(uint32_t side) {
    EXPECT_TRUE(run("convert -size 1x1 xc:red one.png"));
    std::string bytes = read("one.png");
    // Width and height are stored in four bytes each, highest byte first, at offsets 16 and 20.
    // For 50000, which is 0xC350, the bytes are 00 00 C3 50.
    for (int i = 0; i < 4; ++i) bytes[size_t(16 + i)] = bytes[size_t(20 + i)] = char(uint8_t(side >> (24 - 8 * i)));
    uint32_t crc = 0xFFFFFFFFu;
    // The checksum covers the chunk's type and its data, bytes 12 to 28, but not its length. It
    // has to be computed again after the change; otherwise a reader could refuse the file for its
    // checksum and the size limit would go untested.
    for (size_t i = 12; i < 29; ++i) {
        crc ^= uint8_t(bytes[i]);
        // One bit is handled per round. `0u - (crc & 1u)` is all ones when the lowest bit is set
        // and zero otherwise, so the constant is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) bytes[size_t(29 + i)] = char(uint8_t(crc >> (24 - 8 * i)));
    return bytes;
}

// A GIF of `frames` one-pixel frames on a side x side screen, each shown for 0.1 s.
std::string gifWithFrames(int frames, uint16_t side) {
    std::string g = "GIF89a";
    // The screen size is written low byte first: 1024 is 0x0400 and becomes 00 04.
    g += char(side & 0xFF), g += char(side >> 8), g += char(side & 0xFF), g += char(side >> 8);
    g += std::string("\x80\x00\x00", 3) + std::string("\xFF\x00\x00\x00\x00\xFF", 6);
    // The length is passed explicitly because the bytes contain zeros, at the first of which the
    // string would otherwise end.
    const std::string frame(
        "\x21\xF9\x04\x00\x0A\x00\x00\x00"
        "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00"
        "\x02\x02\x44\x01\x00",
        23);
    for (int i = 0; i < frames; ++i) g += frame;
    return g + ";";
}

}  // namespace

TEST(KXImageFile, StillsGiveTheirSizeAndAFittedThumbnail) {
    struct Case {
        const char* command;
        const char* file;
        int width, height, thumbW, thumbH;
    };
    // The larger side is brought down to 256 and the other follows: 300 x 100 gives 100 * 256 /
    // 300 = 85.3, stored as 85. A picture already within the bound, like 64 x 48, is not enlarged.
    const Case cases[] = {
        {"convert -size 300x100 xc:red", "wide.png", 300, 100, 256, 85},
        {"convert -size 64x48 xc:blue -quality 90", "small.jpg", 64, 48, 64, 48},
        {"convert -size 500x500 xc:green", "square.tiff", 500, 500, 256, 256},
        {"convert -size 100x400 xc:yellow", "tall.webp", 100, 400, 64, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(run(std::string(c.command) + " " + c.file));
        auto f = item<KXImageFile>(c.file);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->kind(), "Image");
        f->threadedLoadMethod();
        EXPECT_EQ(f->loadError(), "");
        EXPECT_EQ(f->size(), (gfx::Size{double(c.width), double(c.height)}));
        EXPECT_EQ(f->fileDescription(), "Size: " + std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(iconSize(f), std::make_pair(c.thumbW, c.thumbH));
        // Loading makes the thumbnail and reads the size but does not keep the full picture; that
        // is left to caching.
        EXPECT_FALSE(f->imageRep());
    }
}

TEST(KXImageFile, CachedPictureIsBoundedAndDroppedWithTheCache) {
    ASSERT_TRUE(run("convert -size 400x300 xc:'#ff0000' photo.png"));
    // The bound applies to the larger side, so 400 x 300 becomes 200 x 150. A bound above the
    // picture's size, as with 1000 below, leaves it unchanged, and a bound of 0 gives no picture
    // at all.
    auto half = KXImageFile::imageRepForPath(at("photo.png"), 200);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->width, 200);
    EXPECT_EQ(half->height, 150);
    EXPECT_EQ(half->rgba[0], 255);
    EXPECT_EQ(half->rgba[3], 255);
    EXPECT_EQ(KXImageFile::imageRepForPath(at("photo.png"), 1000)->width, 400);
    EXPECT_FALSE(KXImageFile::imageRepForPath(at("photo.png"), 0));
    EXPECT_FALSE(KXImageFile::imageRepForPath(at("missing.png"), 100));

    // Through the queue, as a layer that wants the picture cached.
    auto f = std::dynamic_pointer_cast<KXImageFile>(KXFileManager::fileAtPath(at("photo.png")));
    ASSERT_TRUE(f);
    // A delegate that asks for the cached state is what makes the queue both load and cache the
    // item, so the test only has to wait for the status.
    auto user = FakeDelegate::make(st::LoadedAndCached, "Layer 1");
    f->addDelegate(user);
    ASSERT_TRUE(libtest::waitFor([&] { return f->status() == st::LoadedAndCached; }));
    ASSERT_TRUE(f->imageRep());
    EXPECT_EQ(f->imageRep()->width, 400);
    // The picture goes even though the delegate is still attached, so users must be ready for a
    // null picture after the cache is cleared.
    f->clearCache();
    EXPECT_FALSE(f->imageRep());
    f->removeDelegate(user);
}

TEST(KXImageFile, OversizedDeclarationsAreRefusedBeforeDecoding) {
    // 16385 is one more than the side of 16384 that the next test declares as allowed, so it
    // checks the edge of the limit; 50000 lies far beyond it.
    for (uint32_t side : {50000u, 16385u}) {
        SCOPED_TRACE(side);
        write("huge.png", pngDeclaring(side));
        auto f = KXImageFile::createWithPath(at("huge.png"));
        f->threadedLoadMethod();
        EXPECT_NE(f->loadError().find("exceeds"), std::string::npos) << f->loadError();
        // The refused size must not reach the item, so it is compared with an item that was never
        // loaded and whose file need not exist.
        EXPECT_EQ(f->size(), KXImageFile::createWithPath(at("other.png"))->size());
        EXPECT_TRUE(f->copyLockRetainedIcon().empty());
        EXPECT_FALSE(f->threadedCacheMethod());
        EXPECT_FALSE(KXImageFile::imageRepForPath(at("huge.png"), 100));
    }
}

TEST(KXImageFile, APictureWhoseDataFallsShortIsLoggedWithItsFile) {
    // 16384 x 16384 declared, well within the limits, over 28 bytes of image data.
    ASSERT_TRUE(
        run("python3 -c \"import struct, zlib\n"
            "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
            "head = chunk(b'IHDR', struct.pack('>IIBBBBB', 16384, 16384, 8, 6, 0, 0, 0))\n"
            "open('short.png', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + head + struct.pack('>I', 64) + b'IDAT' + "
            "zlib.compress(bytes(100000))[:28])\""));
    auto f = KXImageFile::createWithPath(at("short.png"));
    logging::Capture log;
    f->threadedLoadMethod();
    // The data chunk announces 64 bytes but the file ends after 28. The message counts the bytes
    // really present, and it has to appear exactly once.
    EXPECT_EQ(log.count(at("short.png") + ": png: 28 bytes of image data cannot hold"), 1u);
    EXPECT_TRUE(f->copyLockRetainedIcon().empty());
}

TEST(KXGIFFile, FramesDelaysAndSizeOfAnAnimation) {
    ASSERT_TRUE(
        run("convert -dispose none -delay 20 -size 30x20 xc:red -delay 0 \\( -size 4x4 xc:blue -repage +2+2 \\) "
            "-delay 5 \\( -size 2x2 xc:lime -repage +0+6 \\) anim.gif && cp anim.gif UPPER.GIF"));
    for (const char* name : {"anim.gif", "UPPER.GIF"}) {
        SCOPED_TRACE(name);
        auto f = item<KXGIFFile>(name);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->kind(), "GIF");
        f->threadedLoadMethod();
        // Delays are given in hundredths of a second, so 20 and 5 become 0.2 and 0.05. A delay of
        // 0 is played as 0.1. The sum is 0.35 s, and the rate is the average over three frames,
        // about 8.57 a second.
        EXPECT_EQ(f->frameDelays(), (std::vector<double>{0.2, 0.1, 0.05}));
        EXPECT_NEAR(f->durationInSeconds(), 0.35, 1e-9);
        EXPECT_NEAR(f->fps(), 3 / 0.35, 1e-9);
        // The size is that of the whole animation, although the second and third frames cover only
        // 4 x 4 and 2 x 2 pixels.
        EXPECT_EQ(f->size(), (gfx::Size{30, 20}));
        EXPECT_EQ(f->sizingMode(), -1);
        EXPECT_EQ(iconSize(f), std::make_pair(30, 20));
        EXPECT_TRUE(f->threadedCacheMethod());
        f->unload();
        EXPECT_EQ(f->frameCount(), 0u);
    }
}

TEST(KXGIFFile, ManyFramesStayWithinTheMemoryBound) {
    // 100 000 frames on a 1024 x 1024 screen would compose to 400 GB.
    write("many.gif", gifWithFrames(100000, 1024));
    auto f = KXGIFFile::createWithPath(at("many.gif"));
    f->threadedLoadMethod();
    // An animation beyond the bound is not refused: it shrinks to a single frame and keeps its
    // declared size.
    EXPECT_EQ(f->frameCount(), 1u);
    EXPECT_EQ(f->size(), (gfx::Size{1024, 1024}));
    // The same frames on a small screen fit and are all kept.
    write("tiny.gif", gifWithFrames(2000, 2));
    auto g = KXGIFFile::createWithPath(at("tiny.gif"));
    g->threadedLoadMethod();
    // At four bytes a pixel, 2000 frames of 2 x 2 need only 32,000 bytes, so none is dropped, and
    // 2000 * 0.1 s gives the 200 s below.
    EXPECT_EQ(g->frameCount(), 2000u);
    EXPECT_NEAR(g->durationInSeconds(), 200, 1e-6);
}

TEST(KXPDFFile, PagesPlayAtEightAFrameAndBrokenFilesAreEmpty) {
    for (const char* c : {"red", "blue", "lime"})
        std::ofstream(at(std::string(c) + ".svg"))
            << "<svg xmlns='http://www.w3.org/2000/svg' width='200pt' height='100pt' viewBox='0 0 200 100'>"
               "<rect width='200' height='100' fill='"
            << c << "'/></svg>";
    ASSERT_TRUE(run("rsvg-convert -f pdf -o three.pdf red.svg blue.svg lime.svg"));
    auto f = item<KXPDFFile>("three.pdf");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind(), "PDF");
    f->threadedLoadMethod();
    EXPECT_EQ(f->pageCount(), 3);
    // Each page lasts an eighth of a second, so three pages give 3 / 8 = 0.375.
    EXPECT_DOUBLE_EQ(f->durationInSeconds(), 0.375);
    EXPECT_DOUBLE_EQ(f->fps(), 8);
    EXPECT_NEAR(f->size().width, 200, 1);
    EXPECT_NEAR(f->size().height, 100, 1);
    // A 200 x 100 page is enlarged to fill the 256 bound, unlike a small still picture, which
    // keeps its size.
    EXPECT_EQ(iconSize(f), std::make_pair(256, 128));

    // A file with only the opening marker and an empty file behave alike: an error text, no pages
    // and no duration, while the rate stays 8 and the size is 1 x 1 instead of zero.
    for (const std::string& bytes : {std::string("%PDF-1.4\nnot really"), std::string()}) {
        write("broken.pdf", bytes);
        auto b = KXPDFFile::createWithPath(at("broken.pdf"));
        b->threadedLoadMethod();
        EXPECT_EQ(b->pageCount(), 0);
        EXPECT_FALSE(b->loadError().empty());
        EXPECT_DOUBLE_EQ(b->durationInSeconds(), 0);
        EXPECT_DOUBLE_EQ(b->fps(), 8);
        EXPECT_EQ(b->size(), (gfx::Size{1, 1}));
    }
}

TEST(KXTextFile, TextsInAnyEncodingAreReadBounded) {
    struct Case {
        const char* file;
        std::string bytes, text;
    };
    // Bytes that are not valid UTF-8 are read as an 8-bit encoding, one character a byte, so 0xE9
    // becomes the two bytes C3 A9. Byte-order marks are not part of the text. Strings with zero
    // bytes inside carry an explicit length.
    const Case cases[] = {
        {"utf8.txt", "h\xC3\xA9llo \xE2\x9C\x93\n", "h\xC3\xA9llo \xE2\x9C\x93\n"},
        {"bom.txt", "\xEF\xBB\xBFplain", "plain"},
        {"latin1.txt", "caf\xE9", "caf\xC3\xA9"},
        // UTF-16 with its byte-order mark in either order: a pair makes one character, a lone
        // half U+FFFD, and an odd last byte is dropped.
        {"utf16le.txt", std::string("\xFF\xFEh\0\xE9\0\x13\x27\x3C\xD8\x9B\xDF\x00\xD8!\0\n", 17),
         "h\xC3\xA9\xE2\x9C\x93\xF0\x9F\x8E\x9B\xEF\xBF\xBD!"},
        {"utf16be.txt", std::string("\xFE\xFF\0h\0\xE9\x27\x13\xD8\x3C\xDF\x9B", 12),
         "h\xC3\xA9\xE2\x9C\x93\xF0\x9F\x8E\x9B"},
        {"binary.TXT", std::string("\x00\xFF\x80\x01", 4), std::string("\x00\xC3\xBF\xC2\x80\x01", 6)},
        {"styled.rtf", "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 Caf\\'e9 \\{x\\}\\par done}",
         "Caf\xC3\xA9 {x}\ndone"},
        // Malformed escapes, one before an 8-bit character that becomes two bytes.
        {"escapes.rtf",
         "{\\rtf1 a\\\xE9"
         "b\\'zz\\'4}",
         "a\xC3\xA9"
         "bzz4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        write(c.file, c.bytes);
        auto f = item<KXTextFile>(c.file);
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->isDiskBased());
        EXPECT_TRUE(f->threadedCacheMethod());
        EXPECT_EQ(f->stringValue(), c.text);
    }
    // printf writes the legacy 8-bit encoding.
    ASSERT_TRUE(run("(printf 'gr\\374n' > legacy.txt)"));
    // Octal 374 is the byte 0xFC, which becomes C3 BC in UTF-8.
    EXPECT_EQ(item<KXTextFile>("legacy.txt")->stringValue(), "gr\xC3\xBCn");
    // iconv writes UTF-16 with a byte-order mark.
    ASSERT_TRUE(run("(printf 'gr\\303\\274n \\360\\237\\216\\233' | iconv -f UTF-8 -t UTF-16 > iconv16.txt)"));
    EXPECT_EQ(item<KXTextFile>("iconv16.txt")->stringValue(), "gr\xC3\xBCn \xF0\x9F\x8E\x9B");

    // A text longer than the cap keeps its start, never cut inside a character; an 8-bit text
    // that grows as UTF-8 is held to the same cap.
    std::string marks;
    while (marks.size() < KXTextFile::kMaxTextBytes + 10) marks += "\xE2\x9C\x93";
    write("big.txt", marks);
    // These bytes fit the cap when read, but each one doubles as UTF-8, so the text would end up
    // near twice the cap if only the file's size were limited.
    write("big8.txt", std::string(KXTextFile::kMaxTextBytes - 1, '\xE9'));
    for (const char* name : {"big.txt", "big8.txt"}) {
        SCOPED_TRACE(name);
        auto text = KXTextFile::createWithPath(at(name))->stringValue();
        ASSERT_TRUE(text);
        EXPECT_LE(text->size(), KXTextFile::kMaxTextBytes);
        // Cutting back to a whole character may cost at most three bytes, so a text that is much
        // shorter than the cap is wrong too.
        EXPECT_GT(text->size(), KXTextFile::kMaxTextBytes - 4);
        EXPECT_EQ(text->substr(text->size() - 2), name == std::string("big.txt") ? "\x9C\x93" : "\xC3\xA9");
        // The characters take three bytes in one file and two in the other, so a remainder would
        // mean a character was cut in half.
        EXPECT_EQ(text->size() % (name == std::string("big.txt") ? 3 : 2), 0u);
    }

    // A missing file gives no value, which differs from an empty text.
    EXPECT_FALSE(KXTextFile::createWithPath(at("none.txt"))->stringValue());
}

TEST(KXTextFile, DiskTextsDropTheirCacheAndMemoryTextsKeepIt) {
    write("note.txt", "first");
    auto disk = item<KXTextFile>("note.txt");
    ASSERT_EQ(disk->stringValue(), "first");
    write("note.txt", "second");
    // The first read is kept, so a change on disk goes unnoticed until the cache is cleared.
    EXPECT_EQ(disk->stringValue(), "first");
    disk->clearCache();
    EXPECT_EQ(disk->stringValue(), "second");

    auto memory = KXTextFile::createWithPath("jexo:/Text/New Text");
    ASSERT_TRUE(memory);
    EXPECT_FALSE(memory->isDiskBased());
    EXPECT_EQ(memory->stringValue(), "");
    memory->setStringValue(std::string("typed"));
    // A text in memory has no file to be read again from, so clearing the cache must leave it
    // alone or the typed text would be lost.
    memory->clearCache();
    EXPECT_EQ(memory->stringValue(), "typed");
    EXPECT_TRUE(memory->threadedCacheMethod());

    EXPECT_EQ(KXTextFile::loremIpsum().size(), 1123u);
    EXPECT_EQ(KXTextFile::loremIpsum().rfind("Lorem ipsum dolor sit amet, consectetur adipiscing elit.", 0), 0u);
}
