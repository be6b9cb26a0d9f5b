/*
 * Turns .cube text into a table of RGBA floats, uploads it as a 3-D texture, and keeps the
 * process-wide list of LUTs found in the LUT folders. A LUT goes from parse through store, which
 * expands a 1-D curve to a cube, to pushDataToTexture on the buffer pool's context. The list
 * starts as the identity LUT; a first load is queued on scanQueue, and folder changes schedule
 * further loads there after a delay. propLock_ guards a LUT's fields, listLock the list and
 * watchLock the folder watches. Textures are made and deleted outside listLock, and the context
 * lock is taken before propLock_, not inside it.
 */
#include "app/effects/luts/KXCubeLUT.h"

#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>

#include "app/effects/core/VidFXFileWatcher.h"
#include "platform/basics/ScanGuard.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ExitWait.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RegularFile.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/GLBinders.h"

namespace {

// A title is cut to its first bytes.
constexpr size_t kMostTitleBytes = 4096;

// Counting '\r' as a blank lets files with CRLF line ends parse like the others. '\n' is absent
// because parse has already split the text on it.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The first `most` tokens of the line: no line needs more, so a long one costs no more than a row.
std::vector<std::string_view> tokens(std::string_view line, size_t most) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size() && out.size() < most) {
        while (i < line.size() && isSpace(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !isSpace(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A finite decimal number, optionally signed ("+" too), exponent in either case.
std::optional<double> number(std::string_view token) {
    // from_chars does not take a leading '+', so one is removed here; a second one, as in "++1",
    // is refused on the next line.
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty() || token.front() == '+') return std::nullopt;
    // from_chars would accept words such as "inf" and "nan"; this filter refuses them before it
    // sees them.
    for (char c : token)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    // The end check refuses a token that is a number only at its start, such as "1.5-".
    if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A token meant as a number (a row's first value), so that a bad one is refused, not skipped.
bool looksNumeric(std::string_view token) {
    // The token must not be empty; parse skips blank lines before it asks.
    const char c = token.front();
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') return true;
    std::string lower;
    for (char ch : token.substr(0, 3)) lower += char(std::tolower(static_cast<unsigned char>(ch)));
    return lower == "nan" || lower == "inf";
}

std::optional<long long> integer(std::string_view token) {
    // The whole token has to be digits after the sign, so "33.0" is refused: reading stops at the
    // point, before the token's end.
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    long long v = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    if (token.empty() || ec != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return v;
}

// Counted in 64 bits. A 3-D size of 33 needs 33 * 33 * 33 = 35937 rows, a 1-D size of 33 just 33.
uint64_t entryCount(const CubeLUTTable& t) {
    const uint64_t n = uint64_t(t.size);
    return t.type == 2 ? n * n * n : n;
}

std::string lineText(size_t line) { return "line " + std::to_string(line); }

bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

}  // namespace

// Reads a header of keywords, then rows; the first numeric line ends the header for good, so a
// keyword after it refuses the file. Every refusal returns nullopt with its reason in error, if
// the caller gave one, and no partial table gets out.
std::optional<CubeLUTTable> CubeLUTTable::parse(std::string_view text, std::string* error) {
    CubeLUTTable t;
    std::array<double, 3> mins{0, 0, 0}, maxs{1, 1, 1};
    uint64_t expected = 0;
    bool inData = false;
    size_t lineNo = 0;
    t.entries.clear();

    auto bad = [&](std::string why) -> std::optional<CubeLUTTable> {
        fail(error, std::move(why));
        return std::nullopt;
    };

    size_t pos = 0;
    // The last line is read with or without a newline: when none is found, pos becomes size + 1
    // and ends the loop. Text that ends in a newline gives one more, empty line, which is skipped.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        // A row holds four numbers at most; a fifth token is enough to refuse it.
        std::vector<std::string_view> tok = tokens(line, 5);
        if (tok.empty() || tok.front().front() == '#') continue;

        const bool numeric = looksNumeric(tok.front());
        if (!inData && !numeric) {
            const std::string_view key = tok.front();
            if (key == "TITLE") {
                if (tok.size() < 2) continue;
                // The line was split into five tokens at most, too few for a long title, so it is
                // split again without that limit. Runs of blanks become one space, and quotes stay
                // part of the title.
                tok = tokens(line.substr(0, kMostTitleBytes), std::numeric_limits<size_t>::max());
                std::string title;
                for (size_t i = 1; i < tok.size(); ++i) {
                    if (i > 1) title += ' ';
                    title += tok[i];
                }
                t.title = title;
            } else if (key == "LUT_1D_SIZE" || key == "LUT_3D_SIZE") {
                const bool threeD = key == "LUT_3D_SIZE";
                std::optional<long long> n = tok.size() == 2 ? integer(tok[1]) : std::nullopt;
                if (!n) return bad(lineText(lineNo) + ": " + std::string(key) + " needs one whole number");
                const long long max = threeD ? kMax3DSize : kMax1DSize;
                // Checked as long long, before the narrowing to int. At least 2 entries are needed
                // because the interpolation works between neighbours and divides by the edge less
                // one.
                if (*n < 2 || *n > max)
                    return bad(lineText(lineNo) + ": " + std::string(key) + " " + std::to_string(*n) +
                               " is outside 2..." + std::to_string(max));
                if (t.type != 0) return bad(lineText(lineNo) + ": a second size line");
                t.type = threeD ? 2 : 1;
                t.size = int(*n);
            } else if (key == "DOMAIN_MIN" || key == "DOMAIN_MAX") {
                // A repeated line replaces the earlier values. The two ends are compared at the
                // first row, when both are known.
                std::array<double, 3>& dst = key == "DOMAIN_MIN" ? mins : maxs;
                if (tok.size() != 4) return bad(lineText(lineNo) + ": " + std::string(key) + " needs three numbers");
                for (int k = 0; k < 3; ++k) {
                    std::optional<double> v = number(tok[size_t(k) + 1]);
                    if (!v) return bad(lineText(lineNo) + ": " + std::string(key) + " needs three numbers");
                    dst[size_t(k)] = *v;
                }
            }
            // Other keywords are not used.
            continue;
        }
        if (!numeric) return bad(lineText(lineNo) + ": not a row of numbers");
        if (!inData) {
            inData = true;
            if (t.type == 0) return bad("no LUT_1D_SIZE or LUT_3D_SIZE before the first row");
            // The rows are divided by max - min, so equal ends would divide by zero. A minimum
            // above the maximum passes.
            for (int k = 0; k < 3; ++k)
                if (maxs[size_t(k)] == mins[size_t(k)]) return bad("DOMAIN_MAX equals DOMAIN_MIN");
            expected = entryCount(t);
            // The size is only a claim until the rows arrive, so at most 65536 rows are reserved
            // up front. A short file with a huge size line then costs little memory, and a real
            // one grows as it is read.
            t.entries.reserve(size_t(std::min<uint64_t>(expected, 1u << 16)) * 4);
        }
        if (tok.size() != 3 && tok.size() != 4) return bad(lineText(lineNo) + ": a row needs three or four numbers");
        // Tested before the row is added, so the table cannot grow past the size the header gave,
        // however long the file is.
        if (t.entries.size() / 4 >= expected)
            return bad("more than " + std::to_string(expected) + " rows (" + lineText(lineNo) + ")");
        for (size_t k = 0; k < 4; ++k) {
            // A row of three numbers gets alpha 1, which keeps the entries at four floats each.
            if (k == 3 && tok.size() == 3) {
                t.entries.push_back(1.0f);
                break;
            }
            std::optional<double> v = number(tok[k]);
            if (!v) return bad(lineText(lineNo) + ": \"" + std::string(tok[k]) + "\" is not a finite number");
            const double lo = k < 3 ? mins[k] : 0.0, hi = k < 3 ? maxs[k] : 1.0;
            const double mapped = (*v - lo) / (hi - lo);
            // Values outside 0...1 are kept; what is refused is a result that a float cannot hold,
            // since that conversion would be undefined.
            if (!std::isfinite(mapped) || std::fabs(mapped) > double(std::numeric_limits<float>::max()))
                return bad(lineText(lineNo) + ": \"" + std::string(tok[k]) + "\" is out of range");
            t.entries.push_back(float(mapped));
        }
    }
    if (t.type == 0) return bad("no LUT_1D_SIZE or LUT_3D_SIZE");
    // Computed again because expected is still 0 when the file had no rows. A 3-D size of 2
    // without rows then reports 0 rows where 8 are needed.
    expected = entryCount(t);
    if (t.entries.size() / 4 != expected)
        return bad(std::to_string(t.entries.size() / 4) + " rows where " + std::to_string(expected) + " are needed");
    t.mins = mins;
    t.maxs = maxs;
    return t;
}

std::vector<float> CubeLUTTable::cubeEntries(int* edge) const {
    if (type != 1) {
        if (edge) *edge = size;
        return entries;
    }
    // A curve longer than kMax1DCubeEdge is resampled to that edge, because the cube grows with
    // its third power. A shorter one keeps its own points, so its samples fall on the entries.
    const int m = std::min(size, kMax1DCubeEdge);
    if (edge) *edge = m;
    // Channel c of the 1-D curve at x in 0...1, linear between entries.
    auto curve = [&](int c, double x) {
        const double at = x * double(size - 1);
        // The clamp keeps i + 1 inside the table at x = 1. With size 4, at is 3, i becomes 2 and f
        // is 1, which gives entry 3 exactly; at x = 0.5, at is 1.5 and the result is the mean of
        // entries 1 and 2.
        const int i = std::clamp(int(std::floor(at)), 0, size - 2);
        const double f = at - i;
        return float(entries[size_t(i) * 4 + size_t(c)] * (1 - f) + entries[size_t(i + 1) * 4 + size_t(c)] * f);
    };
    std::vector<float> out(size_t(m) * size_t(m) * size_t(m) * 4);
    size_t o = 0;
    // Red runs fastest and blue slowest, the order in which glTexImage3D reads x, y and z. With m
    // = 3, the texel r = 1, g = 2, b = 0 is number 7 and starts at float 28. Each colour channel
    // depends on its own axis alone, and alpha is set to 1 whatever the rows held.
    for (int b = 0; b < m; ++b)
        for (int g = 0; g < m; ++g)
            for (int r = 0; r < m; ++r) {
                out[o++] = curve(0, double(r) / (m - 1));
                out[o++] = curve(1, double(g) / (m - 1));
                out[o++] = curve(2, double(b) / (m - 1));
                out[o++] = 1.0f;
            }
    return out;
}

// Null is returned here for an empty path. A file that cannot be read or parsed still gives an
// object, with its path but no table and no texture, so callers cannot take a non-null result as a
// usable LUT.
Ref<KXCubeLUT> KXCubeLUT::initCubeLUTFromPath(const std::string& path) {
    if (path.empty()) return nullptr;
    std::string error;
    const std::optional<std::string> text = regularfile::read(path, kMaxFileBytes, &error);
    if (!text) {
        KXLog("Err: Could not load %s", logging::escaped(error).c_str());
        Ref<KXCubeLUT> lut = makeObject<KXCubeLUT>();
        lut->path_ = path;
        return lut;
    }
    return initCubeLUTFromString(*text, path);
}

Ref<KXCubeLUT> KXCubeLUT::initCubeLUTFromString(std::string_view text, const std::optional<std::string>& path) {
    Ref<KXCubeLUT> lut = makeObject<KXCubeLUT>();
    lut->path_ = path;
    std::string error;
    std::optional<CubeLUTTable> table = CubeLUTTable::parse(text, &error);
    if (!table) {
        KXLog("\t\tERR: .cube refused, %s - %s", path ? logging::quoted(*path).c_str() : "(no file)",
              logging::escaped(error).c_str());
        return lut;
    }
    lut->store(std::move(*table));
    return lut;
}

Ref<KXCubeLUT> KXCubeLUT::initIdentityLUT() {
    CubeLUTTable t;
    t.type = 2;
    t.size = 3;
    t.title = "Identity";
    // Three points per axis at 0, 0.5 and 1, red fastest as in a parsed file. Linear filtering
    // between them gives back the input colour.
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r) t.entries.insert(t.entries.end(), {r * 0.5f, g * 0.5f, b * 0.5f, 1.0f});
    Ref<KXCubeLUT> lut = makeObject<KXCubeLUT>();
    lut->store(std::move(t));
    return lut;
}

// Fills the fields under one lock, so a reader of a single getter sees a finished value. The
// upload follows after propLock_ is released, because it takes the context lock first and
// propLock_ inside it; the reverse order here could deadlock.
void KXCubeLUT::store(CubeLUTTable table) {
    {
        std::lock_guard lock(propLock_);
        title_ = table.title;
        type_ = table.type;
        size_ = table.size;
        mins_ = table.mins;
        maxs_ = table.maxs;
        cubeData_ = table.cubeEntries(&textureEdge_);
    }
    pushDataToTexture();
}

void KXCubeLUT::pushDataToTexture() {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    // Without a pool or context the table stays readable through the getters, while cubeTexture
    // and textureEdge answer 0.
    if (!pool || !pool->context()) {
        KXLog("\t\terr: null ctx, %s", "-[KXCubeLUT _pushDataToTexture]");
        return;
    }
    // The pool's lock is its context's: current on this thread for the upload, then restored.
    gl::ContextLock current(pool->context());
    if (!current) {
        KXLog("\t\terr: null ctx, %s", "-[KXCubeLUT _pushDataToTexture]");
        return;
    }
    std::lock_guard lock(propLock_);
    if (cubeTexture_) glDeleteTextures(1, &cubeTexture_);
    cubeTexture_ = 0;
    const int n = textureEdge_;
    // glTexImage3D reads n * n * n * 4 floats from the vector, so a size that does not match must
    // stop here or GL would read past its end.
    if (n < 2 || cubeData_.size() != size_t(n) * size_t(n) * size_t(n) * 4) return;
    GLint max3D = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3D);
    if (n > max3D) {
        KXLog("\t\terr: %s - edge %d is above GL's 3-D limit %d", "-[KXCubeLUT _pushDataToTexture]", n, int(max3D));
        return;
    }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    {
        gl::ScopedTextureBinding bind(GL_TEXTURE_3D, tex);
        gl::ScopedUnpackState unpack(0, 4);
        // Only level 0 is uploaded. GL's default minifying filter expects mipmaps and would leave
        // the texture incomplete, hence GL_LINEAR for both. Clamping to the edge keeps coordinates
        // outside 0...1 on the border colour instead of wrapping to the opposite side.
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA32F, n, n, n, 0, GL_RGBA, GL_FLOAT, cubeData_.data());
    }
    if (glGetError() != GL_NO_ERROR) {
        KXLog("\t\terr: %s - GL refused the %d-cube", "-[KXCubeLUT _pushDataToTexture]", n);
        glDeleteTextures(1, &tex);
        tex = 0;
    }
    // A context that shares the texture can count on its contents only once these commands are
    // submitted, so they are flushed before the name is published.
    glFlush();
    cubeTexture_ = tex;
}

// The name is taken out under propLock_ and the lock released before the context is locked, which
// keeps the lock order of pushDataToTexture. A second call finds 0 and does nothing, so
// prepareToBeDeleted and the destructor can both call it.
void KXCubeLUT::deleteTexture() {
    GLuint tex = 0;
    {
        std::lock_guard lock(propLock_);
        tex = cubeTexture_;
        cubeTexture_ = 0;
    }
    if (!tex) return;
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool || !pool->context()) return;
    gl::ContextLock current(pool->context());
    if (!current) return;
    glDeleteTextures(1, &tex);
    glFlush();
}

void KXCubeLUT::prepareToBeDeleted() {
    deleteTexture();
    Object::prepareToBeDeleted();
}

KXCubeLUT::~KXCubeLUT() { deleteTexture(); }

std::optional<std::string> KXCubeLUT::path() const {
    std::lock_guard lock(propLock_);
    return path_;
}
std::optional<std::string> KXCubeLUT::title() const {
    std::lock_guard lock(propLock_);
    return title_;
}
int KXCubeLUT::type() const {
    std::lock_guard lock(propLock_);
    return type_;
}
int KXCubeLUT::size() const {
    std::lock_guard lock(propLock_);
    return size_;
}
std::array<double, 3> KXCubeLUT::mins() const {
    std::lock_guard lock(propLock_);
    return mins_;
}
std::array<double, 3> KXCubeLUT::maxs() const {
    std::lock_guard lock(propLock_);
    return maxs_;
}
// Copies the whole cube on each call: an edge of 33 is 143748 floats, about 575 KB.
std::vector<float> KXCubeLUT::cubeData() const {
    std::lock_guard lock(propLock_);
    return cubeData_;
}
// The LUT keeps ownership: the name is good until the LUT is deleted or stores another table, so a
// user must hold a reference while drawing with it.
GLuint KXCubeLUT::cubeTexture() const {
    std::lock_guard lock(propLock_);
    return cubeTexture_;
}
// Answers 0 while there is no texture, even when the cube data is present.
int KXCubeLUT::textureEdge() const {
    std::lock_guard lock(propLock_);
    return cubeTexture_ ? textureEdge_ : 0;
}

// The file name wins over the title: "/x/Warm.cube" shows as "Warm" whatever its TITLE line says.
// The title serves LUTs without a path, such as the identity.
std::optional<std::string> KXCubeLUT::displayName() const {
    std::lock_guard lock(propLock_);
    if (path_) return std::filesystem::path(*path_).stem().string();
    return title_;
}

// Compares file names without folder or extension, not contents: "a/Warm.cube" equals
// "b/Warm.cube", and two LUTs without a path are equal. path() releases its lock on return, so the
// two objects' locks are not held together.
bool KXCubeLUT::isEqualTo(const KXCubeLUT& other) const {
    auto stem = [](const std::optional<std::string>& p) -> std::optional<std::string> {
        if (!p) return std::nullopt;
        return std::filesystem::path(*p).stem().string();
    };
    return stem(path()) == stem(other.path());
}

namespace {
std::mutex listLock;
std::atomic<bool> listLoaded{false};
std::atomic<bool> firstLoadAsked{false};
std::vector<Ref<KXCubeLUT>>& list() {
    static std::vector<Ref<KXCubeLUT>> luts;
    return luts;
}
}  // namespace

const Ref<dispatch::Queue>& KXCubeLUT::scanQueue() {
    // Never torn down: a load may still be queued while the process exits.
    static auto* queue = new Ref<dispatch::Queue>(dispatch::Queue::createSerial("LUTFolderScan"));
    return *queue;
}

bool KXCubeLUT::listLoadedFromDisk() { return listLoaded.load(); }

void KXCubeLUT::forgetList() {
    std::vector<Ref<KXCubeLUT>> old;  // released after the lock: the last release deletes a texture
    std::lock_guard lock(listLock);
    old.swap(list());
    // Clearing both flags lets the next cubeLUTArray queue a first load again.
    listLoaded.store(false);
    firstLoadAsked.store(false);
}

std::vector<Ref<KXCubeLUT>> KXCubeLUT::cubeLUTArray() {
    // exchange lets one of several asking threads queue the load; the rest go on to the list as it
    // stands.
    if (!listLoaded.load() && !firstLoadAsked.exchange(true)) {
        // The exit waits for the load from when it is queued; the files are read there, never
        // on the asking thread, and kCubeLUTReloadNotification tells when the list is in.
        auto reading = std::make_shared<const exitwait::Hold>();
        scanQueue()->async([reading] {
            if (!scanguard::stopped() && loadList(lutFolders(), true) && !scanguard::stopped())
                KXLog("\tthe LUT folders are read");
        });
    }
    {
        std::lock_guard lock(listLock);
        if (!list().empty()) return list();
    }
    // Until the first load is in, the list is the identity LUT alone.
    Ref<KXCubeLUT> identity = initIdentityLUT();
    std::lock_guard lock(listLock);
    if (list().empty()) list().push_back(identity);
    return list();
}

std::vector<std::string> KXCubeLUT::cubeFilesInFolders(const std::vector<std::string>& folders,
                                                       const std::function<bool()>& stopped) {
    namespace fs = std::filesystem;
    // The set sorts by full path and drops duplicates when a folder is given twice. The order of
    // the folders is therefore lost, and equal file names from two folders both stay.
    std::set<std::string> kept;
    for (const std::string& folder : folders) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) continue;
        // Looks at the folder itself, not its subfolders. An error while stepping ends this folder
        // and the scan goes on with the next.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (stopped && stopped()) return {};
            const fs::path& path = it->path();
            const std::string name = path.filename().string();
            std::string ext = path.extension().string();
            // The extension is compared in lower case, so "X.CUBE" counts too; names that begin
            // with a dot are left out.
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            if (name.empty() || name.front() == '.' || ext != ".cube") continue;
            kept.insert(path.string());
        }
    }
    return {kept.begin(), kept.end()};
}

std::vector<std::string> KXCubeLUT::lutFolders() {
    std::vector<std::string> folders{paths::userFolder() + "/LUTs"};
    for (const std::string& system : paths::systemFolders()) folders.push_back(system + "/LUTs");
    return folders;
}

namespace {
// The watches of the folders the list was last loaded from, and the pending debounced reload
// (a reload runs when the generation it was scheduled with is still the latest).
std::mutex watchLock;
std::vector<std::string> watchedFolders;
std::vector<std::unique_ptr<VidFXFileWatcher>>& watchers() {
    static auto& w = *new std::vector<std::unique_ptr<VidFXFileWatcher>>;  // threads may outlive exit
    return w;
}
std::atomic<uint64_t> reloadGeneration{0};

// Replaces the former watches as a whole. A folder that gives no watcher still stays in
// watchedFolders, so a reload triggered by another folder reads it and tries to watch it again.
// The callback just hands over to the main thread and takes no lock here.
void watchFolders(const std::vector<std::string>& folders) {
    std::lock_guard lock(watchLock);
    watchedFolders = folders;
    watchers().clear();
    for (const std::string& folder : folders)
        if (auto w = VidFXFileWatcher::watchFolder(folder, [](const std::string&) {
                dispatch::async(dispatch::main(), [] { KXCubeLUT::folderChanged(); });
            }))
            watchers().push_back(std::move(w));
}
}  // namespace

void KXCubeLUT::folderChanged() {
    // Each change raises the generation, so a burst ends in one reload: of changes 1, 2 and 3
    // within the delay, the first two find 3 as the latest and return.
    const uint64_t generation = reloadGeneration.fetch_add(1) + 1;
    // The folders are read off the main thread, one reload at a time; the exit waits for a
    // reload from when it is scheduled (it reads the list and the watches).
    auto reading = std::make_shared<const exitwait::Hold>();
    dispatch::after(kReloadDelay, scanQueue(), [generation, reading] {
        if (reloadGeneration.load() != generation) return;
        // Copied out because loadLUTsFromDisk comes back to watchFolders, which takes watchLock
        // itself and would deadlock if it were still held.
        std::vector<std::string> folders;
        {
            std::lock_guard lock(watchLock);
            folders = watchedFolders;
        }
        loadLUTsFromDisk(folders);
    });
}

// Without folders the standard ones are read; given ones also become the watched ones. An empty
// vector leaves the identity alone. A list already loaded is replaced.
void KXCubeLUT::loadLUTsFromDisk(const std::optional<std::vector<std::string>>& folders) {
    loadList(folders ? *folders : lutFolders(), false);
}

bool KXCubeLUT::loadList(const std::vector<std::string>& searched, bool unlessLoaded) {
    if (unlessLoaded && listLoaded.load()) return false;
    std::vector<Ref<KXCubeLUT>> fresh{initIdentityLUT()};
    // Watched before the scan, so a file added while the scan runs still triggers a reload; the
    // other way round it could be missed.
    watchFolders(searched);
    for (const std::string& path : cubeFilesInFolders(searched, scanguard::stopped)) {
        // A quit ends the scan; a file whose reading crashed a run stays out while unchanged.
        if (scanguard::stopped()) break;
        if (scanguard::skips(path)) continue;
        // Lives to the end of this pass, so it covers the parse and the texture upload as well as
        // the read.
        const scanguard::Reading reading(path);
        if (Ref<KXCubeLUT> lut = initCubeLUTFromPath(path)) fresh.push_back(lut);
    }
    {
        std::lock_guard lock(listLock);
        // A load that began meanwhile put its list in place: the first load leaves it.
        if (unlessLoaded && listLoaded.load()) return false;
        // The old LUTs move into fresh, which is released after listLock, since a last release
        // deletes a texture and may wait for the context. The flag is set under the same lock, so
        // it agrees with the list.
        list().swap(fresh);
        listLoaded.store(true);
    }
    // The effects refill their pop-ups from it.
    dispatch::asyncMainOrNow([] { NotificationCenter::defaultCenter().post(kCubeLUTReloadNotification); });
    return true;
}
