/*
 * Crops grabbed window pixels to the input's margins and size limit, publishes them on its tap,
 * and keeps those settings in a process-wide memory keyed by in-app name. The margin and limit
 * setters clamp, store, call remember() and refresh the controller; the render thread takes copies
 * of the settings in grabOnRenderThread. remember() changes only the memory, and saveToAppSupport
 * is what writes it to the file. The marginLock_ and the memory's lock are taken one after the
 * other, never nested, so they have no order to keep.
 */
#include "app/video_io/WindowInput.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "app/video_io/ProjVideoInputs.h"
#include "app/video_io/WindowInputController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

namespace {
// The position memory: entries by in-app name, read from the file at first use.
struct Memory {
    // Guards both fields below; loadLocked expects its caller to hold it.
    std::mutex lock;
    bool loaded = false;
    Value entries = Value::dictionary();
};
// A function-local static is built on the first call, so the memory is ready however early the
// first caller runs.
Memory& memory() {
    static Memory m;
    return m;
}
// The flag is set before the read, so a missing or unreadable file counts as an empty memory and
// is not tried again on each look-up.
void loadLocked(Memory& m) {
    if (m.loaded) return;
    m.loaded = true;
    std::optional<Value> read = plist::readFile(WindowInput::memoryPath());
    m.entries = read && read->isDictionary() ? *read : Value::dictionary();
}
}  // namespace

// Cleaning runs on the joined text, so a "/" in either part is replaced: "Editor" and "a/b" give
// "Editor-a-b".
std::string WindowInput::baseName(const std::string& application, const std::string& title) {
    return ProjVideoInputs::cleanedDeviceName(application + "-" + title);
}

// The name must be set before takeRemembered, which looks the entry up by JEXOName().
Ref<WindowInput> WindowInput::initWithWindow(const x11windows::TopWindow& window) {
    Ref<WindowInput> input = makeObject<WindowInput>(window);
    input->setInitialName(ProjVideoInputs::createUniqueNameForDeviceName(baseName(window.application, window.title)));
    input->takeRemembered();
    return input;
}

Ref<LiveInputTab> WindowInput::makeController() {
    return WindowInputController::initWithWindowInput(std::static_pointer_cast<WindowInput>(selfRef<Object>()));
}

// ----- the position memory

std::string WindowInput::memoryPath() { return paths::userFolder() + "/SavedWindowServerPos"; }

// Clearing the flag makes loadLocked read again; changes remembered since the last save are
// dropped with the old entries.
void WindowInput::loadFromAppSupport() {
    Memory& m = memory();
    std::lock_guard guard(m.lock);
    m.loaded = false;
    loadLocked(m);
}

// The lastEnableDate is not looked at, so a dated entry with default settings counts as default
// too.
bool WindowInput::isDefaultSnap(const Value& entry) {
    if (!entry.isDictionary()) return false;
    for (const char* key : {"lPad", "rPad", "tPad", "bPad"})
        if (!entry[key].isNumber() || entry[key].toDouble(1) != 0) return false;
    if (!(entry["limitSizeFlag"].isBool() || entry["limitSizeFlag"].isNumber()) ||
        !entry["limitSizeFlag"].toBool(false) || !entry["limitSize"].isString())
        return false;
    // The limit starts at 0 x 0 rather than the default size, so a "limitSize" that cannot be
    // parsed leaves 0 x 0 and the entry does not pass for a default one.
    Margins m;
    Limit l{true, 0, 0};
    readEntry(entry, m, l);
    return l.width == Limit{}.width && l.height == Limit{}.height;
}

// Each pass runs only if the one before left more than kMaxRemembered entries, so 501 entries with
// a single default one lose just that one.
void WindowInput::pruneMemory(Value::Dictionary& entries) {
    auto eraseIf = [&](auto&& drop) {
        for (auto it = entries.begin(); it != entries.end();) it = drop(it->second) ? entries.erase(it) : std::next(it);
    };
    if (entries.size() > kMaxRemembered) eraseIf([](const Value& e) { return isDefaultSnap(e); });
    if (entries.size() > kMaxRemembered) eraseIf([](const Value& e) { return !e["lastEnableDate"].isDate(); });
    if (entries.size() > kMaxRemembered) {
        // Every entry still here has a date, as the second pass dropped the others. The dates are
        // sorted oldest first: with 600 of them the cut-off is at index 200, and the 399 later
        // ones stay.
        std::vector<double> dates;
        for (const auto& [name, e] : entries)
            if (e["lastEnableDate"].isDate()) dates.push_back(e["lastEnableDate"].asDate().secondsSinceReferenceDate);
        std::sort(dates.begin(), dates.end());
        // Keeps the entries enabled after the cut-off: 399 with distinct dates, fewer with ties.
        const double cutOff = dates.size() >= 400 ? dates[dates.size() - 400] : -INFINITY;
        eraseIf([&](const Value& e) {
            return !e["lastEnableDate"].isDate() || e["lastEnableDate"].asDate().secondsSinceReferenceDate <= cutOff;
        });
    }
}

// The load comes first so that a save before any look-up writes back what the file held instead of
// an empty dictionary. The lock is held through the write, so remember() on another thread waits
// for it.
bool WindowInput::saveToAppSupport() {
    Memory& m = memory();
    std::lock_guard guard(m.lock);
    loadLocked(m);
    if (m.entries.isDictionary()) {
        Value::Dictionary entries = m.entries.asDictionary();
        const size_t before = entries.size();
        pruneMemory(entries);
        if (entries.size() != before) m.entries = Value(std::move(entries));
    }
    const std::string path = memoryPath();
    std::string error;
    // A failure to make the folder is not reported here, because the write below then fails and
    // logs its own error.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    if (!plist::writeFile(path, m.entries, plist::Format::XML, &error)) {
        KXLog("\t\tERR: %s, %s at %s", path.c_str(), error.c_str(), "+[WindowInput saveToAppSupport]");
        return false;
    }
    return true;
}

// Returns a null-like value for an unknown name, which readEntry turns down as no dictionary. The
// result is built before the guard lets go of the lock.
Value WindowInput::memoryEntry(const std::string& name) {
    Memory& m = memory();
    std::lock_guard guard(m.lock);
    loadLocked(m);
    const Value& entries = m.entries;  // a look-up that adds nothing
    return entries[name];
}

// Fills in only what the entry holds in a usable form, so callers preset m and l with the values
// they want for the rest.
bool WindowInput::readEntry(const Value& entry, Margins& m, Limit& l) {
    if (!entry.isDictionary()) return false;
    auto pad = [&](const char* key, int& side) {
        const Value& v = entry[key];
        // The inner clamp comes before the cast because converting a double beyond int's range is
        // undefined. So 1e12 becomes 1e9 and then kMaxSize, and -5 becomes 0.
        if (v.isNumber() && std::isfinite(v.toDouble(0)))
            side = std::clamp(int(std::clamp(v.toDouble(0), -1e9, 1e9)), 0, kMaxSize);
    };
    pad("lPad", m.left);
    pad("rPad", m.right);
    pad("tPad", m.top);
    pad("bPad", m.bottom);
    if (entry["limitSizeFlag"].isBool() || entry["limitSizeFlag"].isNumber())
        l.on = entry["limitSizeFlag"].toBool(true);
    if (entry["limitSize"].isString()) {
        double w = 0, h = 0;
        // Both numbers must parse and be finite or the size is left alone. "{640, 480}" gives 640
        // x 480, and "{0, 480}" gives 1 x 480.
        if (std::sscanf(entry["limitSize"].asString().c_str(), " {%lf , %lf}", &w, &h) == 2 && std::isfinite(w) &&
            std::isfinite(h)) {
            l.width = int(std::clamp(w, 1.0, double(kMaxSize)));
            l.height = int(std::clamp(h, 1.0, double(kMaxSize)));
        }
    }
    return true;
}

// Margins, limit and date are copied before the memory's lock is taken, which keeps the two locks
// apart. Must not be called with marginLock_ held, as margins() locks it.
void WindowInput::remember() const {
    const std::string name = JEXOName();
    if (name.empty() || deleted()) return;
    const Margins mg = margins();
    const Limit l = limit();
    const std::optional<Value::Date> enabled = lastEnableDate_.get();
    Memory& m = memory();
    std::lock_guard guard(m.lock);
    loadLocked(m);
    Value::Dictionary entries = m.entries.isDictionary() ? m.entries.asDictionary() : Value::Dictionary{};
    // Default settings with no enabling date erase the entry, so setting everything back to
    // default on a never enabled input also forgets what was stored earlier.
    if (mg.top == 0 && mg.left == 0 && mg.bottom == 0 && mg.right == 0 && l == Limit{} && !enabled) {
        entries.erase(name);
    } else {
        // This text must stay in the form that readEntry's sscanf pattern reads.
        char size[64];
        std::snprintf(size, sizeof size, "{%d, %d}", l.width, l.height);
        entries[name] = Value::dictionary({{"lPad", int64_t(mg.left)},
                                           {"rPad", int64_t(mg.right)},
                                           {"tPad", int64_t(mg.top)},
                                           {"bPad", int64_t(mg.bottom)},
                                           {"limitSizeFlag", l.on},
                                           {"limitSize", std::string(size)}});
        if (enabled) entries[name].set("lastEnableDate", *enabled);
    }
    m.entries = Value(std::move(entries));
}

// Writes the fields directly instead of through the setters, so taking an entry neither stores it
// again nor refreshes a controller. Without a dictionary entry the defaults stay.
void WindowInput::takeRemembered() {
    Margins m;
    Limit l;
    const Value entry = memoryEntry(JEXOName());
    if (!readEntry(entry, m, l)) return;
    if (entry["lastEnableDate"].isDate()) lastEnableDate_.set(entry["lastEnableDate"].asDate());
    std::lock_guard guard(marginLock_);
    margins_ = m;
    limit_ = l;
}

// The date is set before remember() so that the entry carries it; from then on even default
// settings are kept. There is no source to open here, since the pictures come from
// grabOnRenderThread.
bool WindowInput::startSource(const Ref<KXTapSend>&) {
    lastEnableDate_.set(Value::Date::now());
    remember();
    return true;
}

WindowInput::WindowInput(const x11windows::TopWindow& window)
    : LiveInput(window.title),
      window_(window),
      title_(window.title),
      frame_(Frame{window.x, window.y, window.width, window.height, window.visible}) {}

bool WindowInput::takeFrame(const Frame& f) {
    if (frame_.get() == f) return false;
    frame_.set(f);
    refreshController();
    return true;
}

// The early return matters because a rename asks for a unique name again. Settings stay as they
// are; no entry is taken for the new name.
bool WindowInput::titleChanged(const std::string& title) {
    if (title == title_.get()) return false;
    remember();  // under the old name
    title_.set(title);
    setJEXOName(ProjVideoInputs::createUniqueNameForDeviceName(baseName(application(), title)));
    return true;
}

WindowInput::Margins WindowInput::margins() const {
    std::lock_guard guard(marginLock_);
    return margins_;
}

void WindowInput::setMargins(Margins m) {
    if (deleted()) return;
    {
        // The inner scope ends the lock before remember(), which locks marginLock_ again through
        // margins(); a std::mutex held twice by one thread would deadlock.
        std::lock_guard guard(marginLock_);
        margins_ = {std::clamp(m.top, 0, kMaxSize), std::clamp(m.left, 0, kMaxSize), std::clamp(m.bottom, 0, kMaxSize),
                    std::clamp(m.right, 0, kMaxSize)};
    }
    remember();
    refreshController();
}

// A side other than 't', 'l' or 'b' means right. The other three margins are written back as read,
// and setMargins does the clamping.
void WindowInput::setMargin(char side, int value) {
    Margins m = margins();
    (side == 't' ? m.top : side == 'l' ? m.left : side == 'b' ? m.bottom : m.right) = value;
    setMargins(m);
}

WindowInput::Limit WindowInput::limit() const {
    std::lock_guard guard(marginLock_);
    return limit_;
}

void WindowInput::setLimit(Limit l) {
    if (deleted()) return;
    // A request for 0 x 20000 is stored as 1 x 16384 and logged.
    const Limit clamped{l.on, std::clamp(l.width, 1, kMaxSize), std::clamp(l.height, 1, kMaxSize)};
    if (clamped != l)
        KXLog("\t\terr: %s, size limit %d x %d clamped to %d x %d", description().c_str(), l.width, l.height,
              clamped.width, clamped.height);
    {
        std::lock_guard guard(marginLock_);
        limit_ = clamped;
    }
    remember();
    refreshController();
}

int WindowInput::maxSize() const {
    const Limit l = limit();
    return std::max(l.width, l.height);
}

void WindowInput::setMaxSize(int size) { setLimit({true, size, size}); }

void WindowInput::setForceEnabled(bool on) {
    if (deleted()) return;
    forceEnabled_.store(on);
    if (on)
        start();
    else
        stop();
}

// Infinite and NaN rates become 0, which is unthrottled, and 500 becomes 240. NaN differs from any
// number, so it is logged too.
void WindowInput::setThrottlerFPS(double fps) {
    if (deleted()) return;
    const double clamped = std::isfinite(fps) ? std::clamp(fps, 0.0, 240.0) : 0.0;
    if (clamped != fps) KXLog("\t\terr: %s, rate %g clamped to %g", description().c_str(), fps, clamped);
    fps_.store(clamped);
    refreshController();
}

Value WindowInput::createSnapshot() const {
    Value snap = LiveInput::createSnapshot();
    snap.set("fps", throttlerFPS());
    return snap;
}

void WindowInput::loadSnapshot(const Value& snapshot) {
    if (deleted() || !snapshot.isDictionary()) return;
    // The rate is restored before the base class loads its part, so it is already in force if that
    // starts the input.
    setThrottlerFPS(snapshot["fps"].isNumber() ? snapshot["fps"].toDouble(0) : 0.0);
    LiveInput::loadSnapshot(snapshot);
}

Ref<KXTapSend> WindowInput::makeTap(const std::string& name) {
    return KXTapSend::initWithNameWindowPtr(name, selfRef<Object>());
}

// For 800 x 600 with left 100, right 50, top 20, bottom 30 and a 640 x 480 limit, x is 100 and y
// is 30; the margins leave 650 x 550 and the limit makes it 640 x 480. Margins wider than the
// picture give an empty crop, not a negative one.
WindowInput::Crop WindowInput::cropRect(int width, int height, const Margins& m, const Limit& limit) {
    Crop c;
    width = std::max(width, 0);
    height = std::max(height, 0);
    c.x = std::clamp(m.left, 0, width);
    c.y = std::clamp(m.bottom, 0, height);
    c.width = std::clamp(width - m.left - m.right, 0, width - c.x);
    c.height = std::clamp(height - m.bottom - m.top, 0, height - c.y);
    if (limit.on) {
        c.width = std::min(c.width, std::max(limit.width, 0));
        c.height = std::min(c.height, std::max(limit.height, 0));
    }
    return c;
}

// Expects rows packed without padding, at least width x height x 4 bytes. The width and height are
// replaced only after the copy, because the old width is the source's row length.
std::vector<uint8_t> WindowInput::cropAndLimit(const std::vector<uint8_t>& bgra, int& width, int& height,
                                               const Margins& m, const Limit& limit) {
    const Crop c = cropRect(width, height, m, limit);
    std::vector<uint8_t> out(size_t(c.width) * size_t(c.height) * 4);
    // Turns the bottom-based y into a first row from the top: a 480-high crop at y 30 of 600 rows
    // starts at row 90. What the limit removes therefore comes off the top.
    const int top = height - c.y - c.height;  // rows run from the top
    for (int y = 0; y < c.height; ++y)
        std::copy_n(bgra.data() + (size_t(top + y) * size_t(width) + size_t(c.x)) * 4, size_t(c.width) * 4,
                    out.data() + size_t(y) * size_t(c.width) * 4);
    width = c.width;
    height = c.height;
    return out;
}

bool WindowInput::grabOnRenderThread(x11windows::WindowGrabber& grabber) {
    Ref<KXTapSend> tap = sTap();
    if (deleted() || !isRunning() || !tap) return false;
    if (const double fps = fps_.load(); fps > 0) {
        // A frame slot early by less than an eighth of a frame still counts.
        const auto now = std::chrono::steady_clock::now();
        // At 30 a second the least gap is about 29.3 ms instead of 33.3, so a canvas frame that
        // comes slightly early is not skipped. The time is noted before the grab, so failed grabs
        // are throttled as well.
        if (std::chrono::duration<double>(now - lastGrab_).count() < 0.88 / fps) return false;
        lastGrab_ = now;
    }
    std::vector<uint8_t> bgra;
    int w = 0, h = 0;
    std::string error;
    const bool grabbed = grabber.grab(window_.number, bgra, w, h, error);
    if (!grabbed || w <= 0 || h <= 0) {
        // Receivers see no picture rather than the last one; said once until a grab succeeds.
        if (!grabFailed_)
            KXLog(grabbed ? "\t\terr: img dims are too small in %s, freeing/bailing"
                          : "\t\terr: img nil in %s, freeing/bailing",
                  "-[WindowInput render]");
        grabFailed_ = true;
        tap->setBuffer(nullptr);
        publishedW_.store(0);
        publishedH_.store(0);
        return false;
    }
    grabFailed_ = false;
    // From here w and h are the cropped size, not the window's.
    const std::vector<uint8_t> out = cropAndLimit(bgra, w, h, margins(), limit());
    if (w <= 1 || h <= 1) return false;  // the tap keeps its last picture
    Ref<KXBuffer> buffer = bufferForBGRA(out.data(), w, h, size_t(w) * 4);
    if (!buffer) return false;
    publishedW_.store(w);
    publishedH_.store(h);
    tap->setBuffer(buffer);
    return true;
}
