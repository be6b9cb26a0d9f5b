// Readers on files made by ImageMagick and rsvg-convert at test time.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>

#include "platform/image/ImageReader.h"
#include "platform/image/PDFDocument.h"
#include "tests/support/TestEnvironment.h"

using image::ImageData;
using image::ImageFrame;
using image::ImageReader;
using image::ReadLimits;

namespace {

// The folder is made on the first call and the same path comes back after that, so all tests in
// one process share it. File names must therefore differ between tests unless a file is meant to
// be reused.
std::string folder() {
    static const std::string made = testenv::makeTempFolder("img");
    return made;
}

// Runs a shell command in the test folder; false when the tool failed.
bool run(const std::string& command) {
    // True needs both the change of folder and the command to exit with zero. The path stands in
    // single quotes, so it may hold spaces but no single quote.
    return std::system(("cd '" + folder() + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// Reads at most 64 MiB (1 << 26). A failed read is an EXPECT because ASSERT cannot be used in a
// function that returns a value; the test is marked failed and carries on with whatever bytes
// there are.
std::string bytesOf(const std::string& name) {
    std::string bytes, error;
    EXPECT_TRUE(ImageReader::readWholeFile(folder() + "/" + name, 1 << 26, &bytes, &error)) << error;
    return bytes;
}

struct Pixel {
    int r, g, b, a;
};

// Rows follow each other without padding, four bytes a pixel: (14, 8) in a 16-wide picture starts
// at (8 * 16 + 14) * 4 = 568. Nothing checks the range, so x and y must lie inside a valid
// picture.
Pixel at(const ImageData& img, int x, int y) {
    const uint8_t* p = &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Each channel, alpha included, must be within the tolerance by itself; 0 asks for an exact match.
bool near(Pixel p, Pixel q, int tolerance) {
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance &&
           std::abs(p.a - q.a) <= tolerance;
}

struct FormatCase {
    const char* file;
    const char* format;
    int tolerance;  // lossy formats shift colours a little
};

// The file's extension tells convert which encoder to use, while the second column is the name the
// reader must give, so "still.jpg" pairs with "jpeg" and "still.tif" with "tiff".
const FormatCase kFormats[] = {
    {"still.png", "png", 0}, {"still.jpg", "jpeg", 40},  {"still.tif", "tiff", 0},
    {"still.gif", "gif", 0}, {"still.webp", "webp", 40},
};

// 16 x 10: red on the left half, blue on the right, rows from the top.
void makeStills() {
    // The static's initialiser runs once per process, so every test can call this first and still
    // work when run alone. A failed conversion is reported in whichever test made the first call.
    static bool made = [] {
        for (const FormatCase& c : kFormats)
            EXPECT_TRUE(run(
                std::string("convert -size 8x10 xc:'#ff0000' -size 8x10 xc:'#0000ff' +append -quality 95 ") + c.file))
                << c.file;
        return true;
    }();
    (void)made;
}

}  // namespace

TEST(ImageReader, ReadsEveryFormatFromItsOwnBytes) {
    makeStills();
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.file);
        const std::string bytes = bytesOf(c.file);
        // Only the bytes are handed over, so the format has to come from the content and not from
        // the extension.
        EXPECT_EQ(ImageReader::formatOfBytes(bytes), c.format);
        image::ImageInfo info;
        std::string error;
        ASSERT_TRUE(ImageReader::readInfo(bytes, &info, &error)) << error;
        EXPECT_EQ(info.width, 16);
        EXPECT_EQ(info.height, 10);
        ImageData img;
        ASSERT_TRUE(ImageReader::read(bytes, ReadLimits{}, &img, &error)) << error;
        ASSERT_TRUE(img.valid());
        EXPECT_EQ(img.width, 16);
        EXPECT_EQ(img.height, 10);
        // Both points sit one pixel in from opposite corners, far from the seam at x = 8 where
        // lossy formats blend the colours. A picture mirrored left to right would swap red and
        // blue and fail even at tolerance 40.
        EXPECT_TRUE(near(at(img, 1, 1), {255, 0, 0, 255}, c.tolerance));
        EXPECT_TRUE(near(at(img, 14, 8), {0, 0, 255, 255}, c.tolerance));
    }
}

TEST(ImageReader, RefusesSidesAboveTheLimitBeforeDecoding) {
    makeStills();
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.file);
        const std::string bytes = bytesOf(c.file);
        ImageData img;
        std::string error;
        // 15 is one less than the width, and the height of 10 would pass. The byte limit of 1 GiB
        // plays no part, as the picture takes 16 * 10 * 4 = 640 bytes.
        EXPECT_FALSE(ImageReader::read(bytes, ReadLimits{15, size_t(1) << 30}, &img, &error));
        EXPECT_NE(error.find("exceeds"), std::string::npos) << error;
        EXPECT_FALSE(img.valid());
        // The limit is inclusive: a side of exactly 16 is read.
        EXPECT_TRUE(ImageReader::read(bytes, ReadLimits{16, size_t(1) << 30}, &img, &error)) << error;
    }
}

TEST(ImageReader, DamagedInputFailsOrGivesAWholePicture) {
    makeStills();
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.file);
        const std::string bytes = bytesOf(c.file);
        // The cuts fall inside the first few bytes, halfway, and just short of the end. A decoder
        // may still make a picture of the last ones, so both outcomes are accepted, but success
        // must give a valid picture and failure must give a reason.
        for (size_t cut : {size_t(4), size_t(12), bytes.size() / 2, bytes.size() - 3}) {
            ImageData img;
            std::string error;
            if (ImageReader::read(bytes.substr(0, cut), ReadLimits{}, &img, &error))
                EXPECT_TRUE(img.valid());
            else
                EXPECT_FALSE(error.empty());
        }
    }
    ImageData img;
    std::string error;
    EXPECT_FALSE(ImageReader::read("not an image at all", ReadLimits{}, &img, &error));
    EXPECT_EQ(error, "unknown image format");
}

TEST(ImageReader, HugeDeclaredSizeIsRefusedFromTheHeader) {
    // A PNG header that claims 100000 x 100000 pixels, with no pixel data behind it.
    ASSERT_TRUE(run("convert -size 1x1 xc:red tiny.png"));
    std::string bytes = bytesOf("tiny.png");
    ASSERT_GT(bytes.size(), 24u);
    // 100000 is 0x000186A0, written with the high byte first as PNG stores it. Width takes bytes
    // 16 to 19 and height bytes 20 to 23.
    const uint8_t side[4] = {0x00, 0x01, 0x86, 0xA0};
    bytes.replace(16, 4, reinterpret_cast<const char*>(side), 4);
    bytes.replace(20, 4, reinterpret_cast<const char*>(side), 4);
    // The header chunk's CRC over its type and data, so that the header itself is sound.
    uint32_t crc = 0xFFFFFFFFu;
    // Bytes 12 to 28 are the four of the chunk type and the thirteen of the header data; the
    // length before them is not part of the CRC.
    for (size_t i = 12; i < 29; ++i) {
        crc ^= uint8_t(bytes[i]);
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    // The CRC is stored high byte first: i = 0 shifts by 24 into byte 29, i = 3 by 0 into byte 32.
    for (int i = 0; i < 4; ++i) bytes[size_t(29 + i)] = char(uint8_t(crc >> (24 - 8 * i)));
    image::ImageInfo info;
    std::string error;
    // readInfo takes no limits and reports the claimed size; refusing it is left to read.
    ASSERT_TRUE(ImageReader::readInfo(bytes, &info, &error)) << error;
    EXPECT_EQ(info.width, 100000);
    ImageData img;
    EXPECT_FALSE(ImageReader::read(bytes, ReadLimits{}, &img, &error));
    EXPECT_NE(error.find("exceeds"), std::string::npos) << error;
    EXPECT_FALSE(img.valid());
}

TEST(ImageReader, PNGDataTooShortForItsHeaderIsRefusedBeforeAllocating) {
    // 16384 x 16384 RGBA declared over an image-data chunk that claims 64 bytes and holds 28.
    ASSERT_TRUE(
        run("python3 -c \"import struct, zlib, sys\n"
            "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
            "head = chunk(b'IHDR', struct.pack('>IIBBBBB', 16384, 16384, 8, 6, 0, 0, 0))\n"
            "data = zlib.compress(bytes(100000))[:28]\n"
            "open('short.png', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + head + struct.pack('>I', 64) + b'IDAT' + "
            "data)\""));
    const std::string bytes = bytesOf("short.png");
    // 8 bytes of signature, 25 of header chunk, 8 of length and type, and the 28 of data; the last
    // chunk has no CRC.
    ASSERT_EQ(bytes.size(), 69u);
    image::ImageInfo info;
    std::string error;
    ASSERT_TRUE(ImageReader::readInfo(bytes, &info, &error)) << error;
    EXPECT_EQ(info.width, 16384);
    ImageData img;
    // 16384 * 16384 * 4 is 1 GiB, within both limits given here, so only the shortage of data can
    // refuse the picture.
    EXPECT_FALSE(ImageReader::read(bytes, ReadLimits{16384, size_t(2) << 30}, &img, &error));
    // The message counts the 28 bytes present, not the 64 claimed. Deflate expands by about 1032
    // to one at best, so a gigabyte of pixels needs about a megabyte of data.
    EXPECT_EQ(error, "png: 28 bytes of image data cannot hold the 16384x16384 pixels the header declares");

    // A picture that deflate packs tightly still reads.
    ASSERT_TRUE(run("convert -size 2000x2000 xc:black -define png:compression-level=9 flat.png"));
    EXPECT_TRUE(ImageReader::read(bytesOf("flat.png"), ReadLimits{}, &img, &error)) << error;
    EXPECT_EQ(img.width, 2000);
}

TEST(ImageReader, PNGChunkLongerThanTheFileIsRefusedBeforeAllocating) {
    // ImageMagick's picture with a comment, then the same cut after its header with a text chunk
    // that declares a gigabyte over three bytes.
    ASSERT_TRUE(run("convert -size 4x2 xc:red -set comment 'a comment of some length' comment.png"));
    ImageData img;
    std::string error;
    const std::string whole = bytesOf("comment.png");
    // Makes sure the good picture really carries a text chunk, so that reading it shows such
    // chunks are accepted when their length is true.
    ASSERT_NE(whole.find("tEXt"), std::string::npos);
    ASSERT_TRUE(ImageReader::read(whole, ReadLimits{}, &img, &error)) << error;
    EXPECT_EQ(img.width, 4);

    std::string cut = whole.substr(0, 8 + 25);
    // The length of 11 must be given, since the string holds a zero byte and would otherwise end
    // there. 0x3b9aca00 is 1000000000, and 33 + 11 gives the 44 bytes named in the error.
    cut += std::string("\x3b\x9a\xca\x00tEXtabc", 11);
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    image::ImageInfo info;
    EXPECT_FALSE(ImageReader::readInfo(cut, &info, &error));
    EXPECT_EQ(error, "png: a chunk declares 1000000000 bytes, more than the 44-byte file holds");
    EXPECT_FALSE(ImageReader::read(cut, ReadLimits{}, &img, &error));
    EXPECT_EQ(error, "png: a chunk declares 1000000000 bytes, more than the 44-byte file holds");
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is the peak of the process and never falls, so the difference is how far the two
    // calls raised it. On Linux it counts kilobytes, which makes the bound 64 MiB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes of peak memory for a few bytes";
}

TEST(ImageReader, GIFFramesComposeWithTheirOwnSizesAndDelays) {
    // Frame 0: 8x8 red for 0.2 s; frame 1: a 4x4 blue patch at (2, 2) with no delay; frame 2:
    // a 2x2 green patch at (0, 6) for 0.05 s.
    ASSERT_TRUE(
        run("convert -dispose none -delay 20 -size 8x8 xc:red "
            "-delay 0 \\( -size 4x4 xc:blue -repage +2+2 \\) "
            "-delay 5 \\( -size 2x2 xc:lime -repage +0+6 \\) anim.gif"));
    std::vector<ImageFrame> frames;
    std::string error;
    ASSERT_TRUE(ImageReader::readGIFFrames(bytesOf("anim.gif"), ReadLimits{}, &frames, &error)) << error;
    ASSERT_EQ(frames.size(), 3u);
    // Every frame comes back on the full 8x8 canvas, though the patches are only 4x4 and 2x2.
    for (const ImageFrame& f : frames) {
        EXPECT_EQ(f.image.width, 8);
        EXPECT_EQ(f.image.height, 8);
        EXPECT_TRUE(f.image.valid());
    }
    EXPECT_DOUBLE_EQ(frames[0].delay, 0.2);
    EXPECT_DOUBLE_EQ(frames[1].delay, ImageReader::kMinFrameDelay);
    EXPECT_DOUBLE_EQ(frames[2].delay, 0.05);
    EXPECT_TRUE(near(at(frames[0].image, 3, 3), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(at(frames[1].image, 3, 3), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(near(at(frames[1].image, 0, 0), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(at(frames[2].image, 0, 7), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(near(at(frames[2].image, 3, 3), {0, 0, 255, 255}, 0));

    // The memory bound counts every composed frame.
    EXPECT_FALSE(ImageReader::readGIFFrames(bytesOf("anim.gif"), ReadLimits{16384, 8 * 8 * 4 * 2}, &frames, &error));
    // One frame takes 8 * 8 * 4 = 256 bytes, so the bound of 512 has room for two of the three.
    // The frames left from the successful call must be gone too, not just the new ones withheld.
    EXPECT_TRUE(frames.empty());
}

TEST(PDFDocument, RendersEachPageFittedAndBounded) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // converter runs.
    std::ofstream(folder() + "/red.svg")
        << "<svg xmlns='http://www.w3.org/2000/svg' width='200pt' height='100pt' viewBox='0 0 200 100'>"
           "<rect width='200' height='100' fill='#ff0000'/></svg>";
    std::ofstream(folder() + "/blue.svg")
        << "<svg xmlns='http://www.w3.org/2000/svg' width='100pt' height='100pt' viewBox='0 0 100 100'>"
           "<rect width='100' height='100' fill='#0000ff'/></svg>";
    // Each input becomes a page in the order given: page 0 is red and page 1 blue.
    ASSERT_TRUE(run("rsvg-convert -f pdf -o two.pdf red.svg blue.svg"));
    std::string error;
    auto doc = image::PDFDocument::open(folder() + "/two.pdf", &error);
    ASSERT_TRUE(doc) << error;
    ASSERT_EQ(doc->pageCount(), 2);
    EXPECT_NEAR(doc->pageSize(0).width, 200, 0.5);
    EXPECT_NEAR(doc->pageSize(0).height, 100, 0.5);
    // A page past the end has an empty size.
    EXPECT_EQ(doc->pageSize(2), gfx::Size{});

    // The page keeps its shape and takes the smaller scale: 200x100 in 100x100 scales by 0.5 to
    // 100x50, and 100x100 in 64x32 by 0.32 to 32x32. In the last case maxSide of 40 sets the
    // scale, giving 40x20.
    struct Case {
        int page;
        gfx::Size fit;
        int maxSide;
        int width, height;
        Pixel colour;
    } cases[] = {
        {0, {100, 100}, 16384, 100, 50, {255, 0, 0, 255}},
        {1, {64, 32}, 16384, 32, 32, {0, 0, 255, 255}},
        {0, {1e9, 1e9}, 40, 40, 20, {255, 0, 0, 255}},  // the limit bounds an absurd canvas
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        ImageData img;
        ASSERT_TRUE(doc->renderPage(c.page, c.fit, ReadLimits{c.maxSide, size_t(1) << 30}, &img, &error)) << error;
        EXPECT_NEAR(img.width, c.width, 1);
        EXPECT_NEAR(img.height, c.height, 1);
        EXPECT_TRUE(near(at(img, img.width / 2, img.height / 2), c.colour, 2));
    }
    ImageData img;
    // NaN needs its own case because every ordered comparison with it is false, so a check such as
    // "width <= 0" would let it pass.
    for (gfx::Size bad : {gfx::Size{0, 10}, gfx::Size{-5, 10}, gfx::Size{std::nan(""), 10}})
        EXPECT_FALSE(doc->renderPage(0, bad, ReadLimits{}, &img, &error));
    EXPECT_FALSE(doc->renderPage(-1, {10, 10}, ReadLimits{}, &img, &error));
    EXPECT_FALSE(doc->renderPage(2, {10, 10}, ReadLimits{}, &img, &error));

    EXPECT_FALSE(image::PDFDocument::openData("%PDF-1.4 truncated", &error));
    EXPECT_FALSE(image::PDFDocument::openData("hello", &error));
}

TEST(PDFDocument, APageCountThatLiesCountsThePagesThatOpen) {
    // One red page under a page tree whose /Count says a thousand million.
    std::ofstream(folder() + "/lie.py") << R"PY(
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1000000000 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>"]
content = b"1 0 0 rg 0 0 200 100 re f"
objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
out, offsets = b"%PDF-1.4\n", []
for i, o in enumerate(objs):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open("lie.pdf", "wb").write(out)
)PY";
    // The script works out the table's offsets from the bytes it has written, so /Count is the
    // only thing wrong with the file.
    ASSERT_TRUE(run("python3 lie.py"));
    std::string error;
    auto doc = image::PDFDocument::open(folder() + "/lie.pdf", &error);
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(doc->pageCount(), 1);
    EXPECT_NEAR(doc->pageSize(0).width, 200, 0.5);
    ImageData img;
    ASSERT_TRUE(doc->renderPage(0, {100, 100}, ReadLimits{}, &img, &error)) << error;
    EXPECT_TRUE(near(at(img, img.width / 2, img.height / 2), {255, 0, 0, 255}, 2));
    // Page 1 lies within the claimed count but not the real one, so it is refused.
    EXPECT_FALSE(doc->renderPage(1, {100, 100}, ReadLimits{}, &img, &error));
}

TEST(PDFDocument, ObjectNumbersPastTheFilesSizeAreRefusedWithoutSizingATableForThem) {
    // One page, then the same with an object numbered past the file's size and a table that
    // points nowhere, which has poppler rebuild the table from the objects it finds.
    std::ofstream(folder() + "/far.py") << R"PY(
def pdf(name, header=b"", broken=False):
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"]
    out, offsets = b"%PDF-1.5\n", []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    out += header
    xref = len(out)
    n = len(objs) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % n + b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (n, 7 if broken else xref)
    open(name, "wb").write(out)
pdf("near.pdf")
pdf("header.pdf", header=b"21908371 0 obj\n50\nendobj\n", broken=True)
)PY";
    ASSERT_TRUE(run("python3 far.py"));
    std::string error;
    // This local hides the colour helper near() for the rest of the test.
    auto near = image::PDFDocument::open(folder() + "/near.pdf", &error);
    ASSERT_TRUE(near) << error;
    EXPECT_EQ(near->pageCount(), 1);
    // Measured after the good file was opened, so what the library needs for its first document is
    // already in the peak.
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_FALSE(image::PDFDocument::open(folder() + "/header.pdf", &error));
    // The exact text shows that the object number caused the refusal, not the broken table, which
    // poppler can rebuild.
    EXPECT_EQ(error, "pdf: the document names objects past its own size");
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes of peak memory for a few bytes";
}
