/*
 * Turns PDF files into timed page sequences, and plain-text or RTF files into UTF-8 strings, as
 * library items. Loading a PDF derives frame rate, duration and size from its pages and takes the
 * icon from the thumbnail cache or from the first page. Loading a text leaves its contents for
 * later: the first stringValue() reads the file, and the bytes pass through a size cut, decoding,
 * RTF stripping and a second size cut. Page count, load error and text are guarded by a mutex in
 * the item, which is not held during file work.
 */
#include "app/library/kinds/KXPDFFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/library/items/KXFileKinds.h"
#include "app/library/kinds/KXImageFile.h"
#include "app/library/kinds/KXSourceManager.h"
#include "app/library/thumbnails/KXThumbnailCache.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/UTF8.h"
#include "platform/image/PDFDocument.h"
#include "platform/metadata/KXMetadataItem.h"

namespace {

// The length of the longest prefix of at most `limit` bytes that does not end inside a UTF-8
// sequence.
size_t utf8Prefix(std::string_view s, size_t limit) {
    if (s.size() <= limit) return s.size();
    // s[limit] is the first byte left out. If it is a continuation byte, cutting there would split
    // a character, so i walks back to the lead byte: for 61 C3 A9 and a limit of 2 the result is
    // 1.
    size_t i = limit;
    while (i > 0 && limit - i < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    // Still on a continuation byte after three steps back means this is no UTF-8 sequence, so the
    // cut stays at the limit. Raw file bytes come here before their encoding is known.
    return (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 ? limit : i;
}

// Latin-1 codes equal the first 256 Unicode code points, so two bytes are enough: 0xE9 becomes C3
// A9.
void appendLatin1(std::string& out, unsigned char c) {
    if (c < 0x80) {
        out += char(c);
    } else {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    }
}

// UTF-16 after its byte-order mark as UTF-8: a lone surrogate becomes U+FFFD; an odd last byte
// or a first half of a pair at the very end (a text cut short) is left out.
std::string utf16ToUTF8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    const size_t units = bytes.size() / 2;
    auto unit = [&](size_t i) {
        const auto a = static_cast<unsigned char>(bytes[2 * i]), b = static_cast<unsigned char>(bytes[2 * i + 1]);
        return uint32_t(bigEndian ? a << 8 | b : b << 8 | a);
    };
    for (size_t i = 0; i < units; ++i) {
        const uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00) {
            if (i + 1 == units) break;
            const uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra ++i passes the
                // second half, which would otherwise come round again as a lone surrogate.
                utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        utf8::append(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The characters of an RTF document: control words dropped, \par and \line as new lines,
// \'hh as a Latin-1 character, destinations ({\* ...}, font and colour tables, info) skipped.
std::string rtfCharacters(std::string_view s) {
    std::string out;
    // One flag per open group, plus a bottom one for text outside any group. A nested group copies
    // its parent's flag, so it is skipped with its parent, and closing it brings back the parent's
    // state.
    std::vector<bool> skipping{false};
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '{') {
            skipping.push_back(skipping.back());
        } else if (c == '}') {
            // The bottom flag stays even with too many closing braces, because back() needs a
            // non-empty vector.
            if (skipping.size() > 1) skipping.pop_back();
        } else if (c == '\\' && i + 1 < s.size()) {
            const char n = s[i + 1];
            if (n == '\\' || n == '{' || n == '}') {
                if (!skipping.back()) out += n;
                ++i;
            } else if (n == '*') {
                skipping.back() = true;
                ++i;
            } else if (n == '\'') {
                // \'hh; a malformed one is dropped and what follows read as text.
                const int hi = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
                const int lo = i + 3 < s.size() ? hexDigit(s[i + 3]) : -1;
                if (hi >= 0 && lo >= 0) {
                    if (!skipping.back()) appendLatin1(out, static_cast<unsigned char>(hi * 16 + lo));
                    i += 3;
                } else {
                    ++i;
                }
            } else if (!std::isalpha(static_cast<unsigned char>(n))) {
                // Another control symbol: the backslash goes, the character stays (it may start a
                // multi-byte character).
            } else {
                // A control word is letters, then an optional number, then at most one space that
                // belongs to it. In \fs24 Hi the word is fs, the number and the space are dropped,
                // and the text goes on at H.
                size_t j = i + 1;
                while (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
                std::string word(s.substr(i + 1, j - i - 1));
                while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '-')) ++j;
                if (j < s.size() && s[j] == ' ') ++j;
                // The whole word is compared, so \pard does not count as \par.
                if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info")
                    skipping.back() = true;
                else if ((word == "par" || word == "line") && !skipping.back())
                    out += '\n';
                i = j - 1;
            }
        } else if (c != '\r' && c != '\n' && !skipping.back()) {
            // Line breaks in the RTF source are layout and not text. A backslash as the very last
            // character also arrives here and is kept.
            out += c;
        }
    }
    return out;
}

}  // namespace

// PDF documents.

KXFileClass KXPDFFile::fileClass() {
    KXFileClass c;
    c.className = "KXPDFFile";
    c.kind = "PDF";
    c.type = kxfiletype::PDF;
    c.supportedFileExtensions = {"pdf"};
    c.supportedUTIs = {"com.adobe.pdf"};
    c.mdSearchKindString = "(kMDItemContentType = \"com.adobe.pdf\"cd)";
    // A content type, when there is one, decides alone; the path's ending counts just for items
    // without that attribute.
    c.canInitWithMetadataItem = [](const KXMetadataItem& item) {
        if (!item.valueForAttribute("kMDItemContentType").toString().empty())
            return librarysources::attributeContainsAny(item, "kMDItemContentType", {"com.adobe.pdf"});
        const std::string& p = item.path();
        return p.size() > 4 && p.compare(p.size() - 4, 4, ".pdf") == 0;
    };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return createWithMetadataItem(item);
    };
    return c;
}

Ref<KXPDFFile> KXPDFFile::createWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    return makeKind<KXPDFFile>("KXPDFFile", [&](KXPDFFile& f) { f.initWithPath(path); });
}

Ref<KXPDFFile> KXPDFFile::createWithMetadataItem(const Ref<KXMetadataItem>& item) {
    if (!item) return nullptr;
    return makeKind<KXPDFFile>("KXPDFFile", [&](KXPDFFile& f) { f.initWithMetadataItem(item); });
}

void KXPDFFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::PDF);
    setSizingMode(-1);
    setAttribute(Value::dictionary(), "movRange");
}

// Works out the item's values from the file. A document that cannot be opened does not stop the
// method: the item ends with 0 pages, 0 s, a 1 x 1 size and an error text, and a cached icon may
// still be used.
void KXPDFFile::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    const std::string path = filePath();
    if (path.empty()) return;
    std::string error;
    std::unique_ptr<image::PDFDocument> doc = image::PDFDocument::open(path, &error);
    int pages = doc ? doc->pageCount() : 0;
    if (!doc) KXLog("\t\terr: couldn't open pdf %s: %s", path.c_str(), error.c_str());
    if (pages > kMaxPages) {
        KXLog("\t\terr: pdf %s has %d pages, showing the first %d", path.c_str(), pages, kMaxPages);
        // The cap has to come before the duration is worked out: 1000 pages at 1/8 s give 125 s,
        // the longest a PDF can last.
        pages = kMaxPages;
    }
    gfx::Size size{1, 1};
    if (pages > 0) {
        gfx::Size points = doc->pageSize(0);
        double larger = std::max(points.width, points.height);
        // Pages are shrunk to kMaxSide but not enlarged. One twice as long as kMaxSide gets scale
        // 0.5 on both sides, which keeps its shape.
        double scale = larger > KXImageFile::kMaxSide ? KXImageFile::kMaxSide / larger : 1.0;
        size = gfx::Size{std::max(1.0, std::round(points.width * scale)),
                         std::max(1.0, std::round(points.height * scale))};
    }
    {
        // The lock covers just these two fields. It is released before the setters below, so code
        // they reach can call pageCount() without a deadlock.
        std::lock_guard lock(pagesLock_);
        pageCount_ = pages;
        loadError_ = doc ? std::string() : error;
    }
    // One page is one frame: 1 / 0.125 gives 8 frames a second, and 20 pages last 2.5 s.
    setFps(1.0 / kPageDuration);
    setDurationInSeconds(pages * kPageDuration);
    setSize(size);

    Value::Data icon = KXThumbnailCache::globalCache()->cachedThumbForPath(path);
    if (icon.empty() && pages > 0) {
        image::ImageData page;
        image::ReadLimits limits;
        limits.maxDimension = KXImageFile::kThumbnailSide;
        if (doc->renderPage(0, gfx::Size{double(KXImageFile::kThumbnailSide), double(KXImageFile::kThumbnailSide)},
                            limits, &page, &error)) {
            icon = KXImageFile::thumbnailBytes(page);
            // Empty bytes are not cached, so a failed conversion does not block a later attempt.
            if (!icon.empty()) KXThumbnailCache::globalCache()->cacheThumbForPath(icon, path);
        }
    }
    if (!icon.empty())
        setIcon(icon);
    else
        KXLog("\t\terr: quicklook icon failed");
}

void KXPDFFile::unload() {
    KXFile::unload();
    std::lock_guard lock(pagesLock_);
    pageCount_ = 0;
}

int KXPDFFile::pageCount() const {
    std::lock_guard lock(pagesLock_);
    return pageCount_;
}

std::string KXPDFFile::loadError() const {
    std::lock_guard lock(pagesLock_);
    return loadError_;
}

// Texts.

KXFileClass KXTextFile::fileClass() {
    KXFileClass c;
    c.className = "KXTextFile";
    c.kind = "Text";
    c.type = kxfiletype::Text;
    c.supportedFileExtensions = {"txt", "rtf"};
    c.supportedUTIs = {"public.plain-text", "public.rtf"};
    c.mdSearchKindString = "((kMDItemContentType = \"public.plain-text\"cd)||(kMDItemContentType = \"public.rtf\"cd))";
    c.canInitWithMetadataItem = [](const KXMetadataItem& item) {
        return librarysources::attributeContainsAny(item, "kMDItemContentType", {"public.plain-text", "public.rtf"});
    };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return createWithMetadataItem(item);
    };
    return c;
}

Ref<KXTextFile> KXTextFile::createWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    return makeKind<KXTextFile>("KXTextFile", [&](KXTextFile& f) {
        f.initWithPath(path);
        // An in-memory text starts as an empty string and not as nullopt: loadStringFromFilePath()
        // returns at once for it, so stringValue() would find nothing and threadedCacheMethod()
        // would report failure.
        if (!f.isDiskBased()) f.stringValue_ = std::string();
    });
}

Ref<KXTextFile> KXTextFile::createWithMetadataItem(const Ref<KXMetadataItem>& item) {
    if (!item) return nullptr;
    return makeKind<KXTextFile>("KXTextFile", [&](KXTextFile& f) {
        f.initWithMetadataItem(item);
        if (!f.isDiskBased()) f.stringValue_ = std::string();
    });
}

std::string KXTextFile::loremIpsum() {
    return "Lorem ipsum dolor sit amet, consectetur adipiscing elit. Sed non risus. Suspendisse lectus tortor, "
           "dignissim sit amet, adipiscing nec, ultricies sed, dolor. Cras elementum ultrices diam. Maecenas ligula "
           "massa, varius a, semper congue, euismod non, mi. Proin porttitor, orci nec nonummy molestie, enim est "
           "eleifend mi, non fermentum diam nisl sit amet erat. Duis semper. Duis arcu massa, scelerisque vitae, "
           "consequat in, pretium a, enim. Pellentesque congue. Ut in risus volutpat libero pharetra tempor. Cras "
           "vestibulum bibendum augue. Praesent egestas leo in pede. Praesent blandit odio eu enim. Pellentesque sed "
           "dui ut augue blandit sodales. Sed dignissim lacinia nunc. Curabitur tortor. Pellentesque nibh. Aenean "
           "quam. In scelerisque sem at dolore. Maecenas mattis. Sed convallis tristique sem. Proin ut ligula vel "
           "nunc egestas porttitor. Morbi lectus risus, iaculis vel, suscipit quis, luctus non, massa. Fusce ac "
           "turpis quis ligula lacinia aliquet. Mauris ipsum. Nulla metus metus, ullamcorper vel, tincidunt sed, "
           "euismod in, nibh. Vestibulum ante ipsum primis in faucibus orci luctus et ultrices posuere cubilia "
           "Curae;";
}

bool KXTextFile::isValidUTF8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The number of continuation bytes the lead byte asks for; 9 marks a byte that cannot
        // lead. C0 and C1 would start overlong forms, and F5 upwards would pass U+10FFFF.
        const size_t extra = c < 0x80                ? 0
                             : c >= 0xC2 && c < 0xE0 ? 1
                             : c >= 0xE0 && c < 0xF0 ? 2
                             : c >= 0xF0 && c < 0xF5 ? 3
                                                     : 9;
        // For a multi-byte sequence this asks whether its last byte lies inside the text: C3 alone
        // gives 0 + 1 >= 1 and is refused. For ASCII the added 1 makes the test pass.
        if (extra == 9 || i + extra >= s.size() + (extra == 0)) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// The order of the tests matters. FF and FE do not occur in UTF-8, so without the earlier mark
// test a UTF-16 text would be taken for Latin-1, which comes last because it accepts any bytes.
std::string KXTextFile::decodeText(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::string text;
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        text = utf16ToUTF8(bytes.substr(2), bytes[0] == '\xFE');
    } else if (isValidUTF8(bytes)) {
        text.assign(bytes);
    } else {
        text.reserve(bytes.size());
        for (char c : bytes) appendLatin1(text, static_cast<unsigned char>(c));
    }
    // Tested on the decoded text, so RTF is also recognised in UTF-16 or after a byte-order mark.
    if (text.rfind("{\\rtf", 0) == 0) return rtfCharacters(text);
    return text;
}

void KXTextFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::Text);
    setExtendedFileDescription("Format: Text");
    for (const char* key : {"uiBuilderQC", "uiBuilderVUO", "TXTStyleControl",
                            "kKXMediaPlayerQCLocalPresetItemAttribute", "vuoLclPrestAttrib", "TXTFileElement"})
        setAttribute(Value::dictionary(), key);
}

void KXTextFile::threadedLoadMethod() { KXFile::threadedLoadMethod(); }

// Caching is done by asking for the text. An empty string counts as success, nullopt as failure.
bool KXTextFile::threadedCacheMethod() { return stringValue().has_value(); }

// Replaces the text held before. A failed read stores nullopt, so the next stringValue() tries the
// file again. An in-memory text has no file to read and is left as it is.
void KXTextFile::loadStringFromFilePath() {
    if (!isDiskBased()) return;
    const std::string path = filePath();
    std::optional<std::string> text;
    std::string error;
    // One byte more than the cap tells a file of exactly 4,194,304 bytes from a longer one.
    // utf8Prefix() also looks at that byte to see whether the cut splits a character.
    if (std::optional<std::string> read = regularfile::readStart(path, kMaxTextBytes + 1, &error)) {
        std::string& bytes = *read;
        bool cut = bytes.size() > kMaxTextBytes;
        if (cut) bytes.resize(utf8Prefix(bytes, kMaxTextBytes));
        text = decodeText(bytes);
        // 8-bit texts grow when they become UTF-8: the cap holds for the text, not the file.
        if (text && text->size() > kMaxTextBytes) {
            // 3,000,000 bytes of 0xE9 pass the first cut, become 6,000,000 bytes of UTF-8 and are
            // shortened to 4,194,304 here.
            text->resize(utf8Prefix(*text, kMaxTextBytes));
            cut = true;
        }
        if (cut) KXLog("\t\terr: text %s is longer than %zu bytes, keeping the start", path.c_str(), kMaxTextBytes);
    }
    if (!text) KXLog("\t\terr: couldn't read text %s: %s", path.c_str(), error.empty() ? "not text" : error.c_str());
    std::lock_guard lock(textLock_);
    stringValue_ = std::move(text);
}

// The lock is let go before loading because loadStringFromFilePath() takes the same mutex, which
// is not recursive. Two threads may therefore both read the file, and the later result stays.
std::optional<std::string> KXTextFile::stringValue() {
    {
        std::lock_guard lock(textLock_);
        if (stringValue_) return stringValue_;
    }
    loadStringFromFilePath();
    std::lock_guard lock(textLock_);
    return stringValue_;
}

void KXTextFile::setStringValue(std::optional<std::string> s) {
    std::lock_guard lock(textLock_);
    stringValue_ = std::move(s);
}

// A text from disk can be read again, so it is dropped; an in-memory one could not be restored and
// is kept. unload() follows the same rule.
void KXTextFile::clearCache() {
    KXFile::clearCache();
    if (isDiskBased()) setStringValue(std::nullopt);
}

void KXTextFile::unload() {
    KXFile::unload();
    if (isDiskBased()) setStringValue(std::nullopt);
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXPDFFile, "KXFile", nullptr,
                   (kxkinds::entry(KXPDFFile::fileClass(), 80,
                                   kxkinds::anyOf("kMDItemContentType", {"com.adobe.pdf"}))))
JEXO_REGISTER_KIND(KXTextFile, "KXFile", nullptr,
                   (kxkinds::entry(KXTextFile::fileClass(), 100,
                                   kxkinds::anyOf("kMDItemContentType", {"public.plain-text", "public.rtf"}))))
