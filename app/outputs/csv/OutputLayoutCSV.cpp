/*
 * Converts between CSV text and output windows, in both directions. readFile() and readString()
 * make a parser and give it to readWith(), where a LayoutReader collects the fields of a line and,
 * at the line's end, turns them into a window restored from a snapshot. The first error sticks,
 * makes the parser stop and withholds the windows already made. In the other direction
 * layoutLine() formats a window, layoutText() joins the lines and writeFile() replaces the target
 * file in one step.
 */
#include "app/outputs/csv/OutputLayoutCSV.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "app/foundation/windows/WindowGeometry.h"
#include "app/outputs/csv/CSVParser.h"

namespace {
std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A double as read from the start of a text: leading blanks skipped, the longest numeric
// prefix taken, 0 without one (not-finite forms such as "inf" and "nan" are taken too, so
// the checks can refuse them).
double leadingDouble(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    // std::from_chars accepts a leading minus but no plus, so "+12" would read as 0 without this
    // step.
    if (first < last && *first == '+') ++first;
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range) return HUGE_VAL;
    return end == first ? 0 : value;
}

// Cuts the fraction off, so "1.9" gives 1. A value that is not finite or lies beyond 1e9 either
// way gives -1, which as a display index leads to display 0.
int64_t leadingInteger(const std::string& text) {
    const double v = leadingDouble(text);
    if (!std::isfinite(v) || v < -1e9 || v > 1e9) return -1;
    return int64_t(v);
}

bool allZero(const gfx::Rect& r) { return r == gfx::Rect(); }

class LayoutReader : public CSVParserDelegate {
public:
    explicit LayoutReader(const std::vector<gfx::Rect>& screens) : screens_(screens) {}

    // Sets the defaults a line falls back on: parserDidReadField() skips empty fields, so without
    // this reset a short line would inherit values from the line above.
    void parserDidBeginLine(size_t) override {
        parsedSrcName.reset();
        parsedSrcRect = parsedOutRect = gfx::Rect();
        parsedOutDisplay = 0;
        parsedOutOrigin = 0;
        parsedSrcSizingMode = 2;
        parsedCropWin = false;
    }

    void parserDidReadField(const std::string& field, size_t index) override {
        if (field.empty()) return;
        lineHasField_ = true;
        switch (index) {
            case 0: parsedSrcName = field; break;
            case 1: parsedSrcRect.origin.x = leadingDouble(field); break;
            case 2: parsedSrcRect.origin.y = leadingDouble(field); break;
            case 3: parsedSrcRect.size.width = leadingDouble(field); break;
            case 4: parsedSrcRect.size.height = leadingDouble(field); break;
            case 5: parsedOutDisplay = leadingInteger(field); break;
            case 6: parsedOutOrigin = upper(field) == "TL" ? 1 : 0; break;
            case 7: parsedOutRect.origin.x = leadingDouble(field); break;
            case 8: parsedOutRect.origin.y = leadingDouble(field); break;
            case 9: parsedOutRect.size.width = leadingDouble(field); break;
            case 10: parsedOutRect.size.height = leadingDouble(field); break;
            case 11: {
                const std::string word = upper(field);
                if (word == "FIT")
                    parsedSrcSizingMode = 0;
                else if (word == "FILL")
                    parsedSrcSizingMode = 1;
                else if (word == "STRETCH")
                    parsedSrcSizingMode = 2;
                else if (word == "COPY")
                    parsedSrcSizingMode = 3;
                break;
            }
            case 12: parsedCropWin = upper(field) == "CROP"; break;
            default: break;
        }
    }

    void parserDidEndLine(size_t line) override {
        if (std::exchange(lineHasField_, false)) ++linesWithFields;
        if (!error.empty() || !parsedSrcName) return;
        if (allZero(parsedSrcRect) && allZero(parsedOutRect)) return;  // a header or an empty row
        if (!CanvasWindowPtr::isUsableSourceRect(parsedSrcRect)) return fail(line, "the canvas region");
        const gfx::Rect raw = parsedOutRect;
        if (allZero(raw) || allZero(parsedSrcRect)) return;
        if (!CanvasWindowPtr::isUsableWindowFrame(raw)) return fail(line, "the window frame");

        // readWith() has refused an empty screen list, so index 0 exists when the given one is out
        // of range, such as 2 with two screens.
        const int64_t d = parsedOutDisplay < 0 || parsedOutDisplay >= int64_t(screens_.size()) ? 0 : parsedOutDisplay;
        const gfx::Rect df = screens_[size_t(d)];
        gfx::Rect frame = raw;
        // Turns a distance from the top into one from the bottom, while y is still relative to the
        // display: with a height of 1080, a window 300 high at 100 from the top gets y = 1080 -
        // 100 - 300 = 680.
        if (parsedOutOrigin == 1) frame.origin.y = df.height() - frame.y() - frame.height();
        frame.origin.x += df.x();
        frame.origin.y += df.y();
        // Both rectangles are in the shared screen space by now. On a display from x = 0 to 1920,
        // a window at 1800 with width 300 keeps a width of 120.
        if (parsedCropWin) frame = frame.intersection(df);
        if (allZero(frame)) return;  // cropped away: off its display
        // Checked again because cropping can leave a strip thinner than the minimum size.
        if (!CanvasWindowPtr::isUsableWindowFrame(frame)) return fail(line, "the cropped window frame");
        if (windows.size() >= OutputLayoutCSV::kMaxWindows) {
            error = "more than " + std::to_string(OutputLayoutCSV::kMaxWindows) + " output windows (line " +
                    std::to_string(line) + ")";
            return;
        }
        Value snap = Value::dictionary();
        snap.set("resizable", false);
        snap.set("source", *parsedSrcName);
        snap.set("canvSrc", windowgeom::stringFromRect(parsedSrcRect));
        snap.set("canvSizeMode", parsedSrcSizingMode);
        snap.set("dispFrame", windowgeom::stringFromRect(frame));
        auto window = CanvasWindowPtr::create();
        window->loadSnapshot(snap);
        windows.push_back(window);
    }

    void parserDidFailWithError(const std::string& e) override {
        if (error.empty()) error = e;
    }
    bool parserShouldStop() override { return !error.empty(); }

    std::vector<Ref<CanvasWindowPtr>> windows;
    std::string error;
    size_t linesWithFields = 0;

private:
    void fail(size_t line, const char* what) {
        error = "line " + std::to_string(line) + ": " + what + " needs finite numbers and sizes from 1 to " +
                std::to_string(int(CanvasWindowPtr::kMaxWindowDimension));
    }

    const std::vector<gfx::Rect>& screens_;
    std::optional<std::string> parsedSrcName;
    gfx::Rect parsedSrcRect, parsedOutRect;
    int64_t parsedOutDisplay = 0;
    int64_t parsedOutOrigin = 0;
    int64_t parsedSrcSizingMode = 2;
    bool parsedCropWin = false;
    bool lineHasField_ = false;
};

OutputLayoutCSV::Result readWith(const Ref<CSVParser>& parser, const std::vector<gfx::Rect>& screens) {
    OutputLayoutCSV::Result result;
    if (!parser) {
        result.error = "The CSV file you selected could not be loaded, sorry!";
        return result;
    }
    if (screens.empty()) {
        result.error = "there is no screen to place output windows on";
        return result;
    }
    // The parser keeps a bare pointer to this local reader, so parse() has to finish within this
    // function. Its result is not needed, as a failure reaches the reader's error through
    // parserDidFailWithError().
    LayoutReader reader(screens);
    parser->setDelegate(&reader);
    parser->setRecognizesComments(true);
    // Without this a quoted number would start with a quote character and read as 0.
    parser->setSanitizesFields(true);
    parser->parse();
    result.linesWithFields = reader.linesWithFields;
    if (!reader.error.empty())
        result.error = reader.error;
    else
        result.windows = std::move(reader.windows);
    return result;
}
}  // namespace

OutputLayoutCSV::Result OutputLayoutCSV::readFile(const std::string& path, const std::vector<gfx::Rect>& screens) {
    return readWith(CSVParser::initWithContentsOfCSVFile(path, ','), screens);
}

OutputLayoutCSV::Result OutputLayoutCSV::readString(const std::string& text, const std::vector<gfx::Rect>& screens) {
    return readWith(CSVParser::initWithString(text, ','), screens);
}

// Writes the frame against display 0 from the bottom, so a window on another screen has
// coordinates beyond that display; NOCROP keeps it from being clipped when read back. The quote
// put before the name also stops a name beginning with '#' from being taken for a comment.
std::string OutputLayoutCSV::layoutLine(const CanvasWindowPtr& window) {
    std::string name;
    for (char c : window.sourceOrMainOutput()) {
        if (c == '"') name += '"';
        name += c;
    }
    static constexpr const char* kModes[] = {"FIT", "FILL", "STRETCH", "COPY"};
    const int64_t mode = window.canvasSizingMode();
    const char* word = mode >= 1 && mode <= 3 ? kModes[mode] : "FIT";
    const gfx::Rect s = window.sourceRect(), f = window.displayFrame();
    // Fractions are cut towards zero; values that are not finite or reach 2e9 become 0, which
    // keeps the conversion within the range of int.
    auto i = [](double v) { return std::isfinite(v) && std::abs(v) < 2e9 ? int(v) : 0; };
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, ",%d,%d,%d,%d,0,BL,%d,%d,%d,%d,", i(s.x()), i(s.y()), i(s.width()),
                  i(s.height()), i(f.x()), i(f.y()), i(f.width()), i(f.height()));
    return "\"" + name + "\"" + numbers + word + ",NOCROP\n";
}

std::string OutputLayoutCSV::layoutText(const std::vector<Ref<CanvasWindowPtr>>& windows) {
    std::string text;
    for (const auto& w : windows)
        if (w) text += layoutLine(*w);
    return text;
}

bool OutputLayoutCSV::writeFile(const std::string& path, const std::string& text, std::string* error) {
    // Kept in the target's directory so that rename() stays within one file system, where it
    // replaces the target in one step; the process id keeps two running programs from sharing the
    // file.
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    auto failed = [&](const char* step) {
        // The message is built before unlink(), which may change errno.
        if (error) *error = std::string(step) + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    };
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = std::string("create: ") + std::strerror(errno);
        return false;
    }
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return failed("write");
        }
        written += size_t(n);
    }
    // The data has to reach the disk before the rename, or a crash could leave the target name
    // pointing at an incomplete file.
    if (::fsync(fd) != 0) {
        ::close(fd);
        return failed("sync");
    }
    if (::close(fd) != 0) return failed("close");
    if (::rename(temporary.c_str(), path.c_str()) != 0) return failed("rename");
    return true;
}
