/*
 * Keeps a movie recorder's settings behind one mutex and turns them into snapshots, exporter
 * settings, an export folder and file names. The option setters write under attribLock_, release
 * it and then call changed(), which runs the handler. The mutex is not recursive, so no code
 * holding it may call an accessor or changed(). File naming stands apart and uses only its
 * arguments: uniquePath() tries names from fileName(), which cleans the tap name with
 * safeTapName().
 */
#include "app/plugins/recorder/VideoCaptureOptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>

#include "app/foundation/windows/WindowGeometry.h"
#include "app/render/services/RenderSettings.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

namespace {
// The default folder lives in the user defaults under this key and is not part of the snapshot,
// which carries only the custom folder.
constexpr const char* kDestinationKey = "KXCaptureDefaultDestination";

// A lone "/" is kept so that the root folder does not turn into an empty path: "/a//" gives "/a",
// "/" stays "/".
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}
}  // namespace

// Each stored default is checked for its type first, so a missing or wrongly typed entry falls
// back to TIFF, "jpeg" or linear PCM. The fields are set without the lock because the object has
// not been handed out yet.
Ref<VideoCaptureOptions> VideoCaptureOptions::make() {
    auto o = makeObject<VideoCaptureOptions>();
    UserDefaults& d = UserDefaults::standard();
    const Value img = d.objectForKey("KXAVFExportDefaultImgTypeIdentifier");
    o->imgCapFileType_ = img.isNumber() ? img.toInt() : 3;
    const Value codec = d.objectForKey("KXAVFExportDefaultVideoCodecIdentifier");
    o->vidCodecIdentifier_ = codec.isString() ? codec.toString() : std::string("jpeg");
    const Value audio = d.objectForKey("KXAVFExportDefaultAudioCodecIdentifier");
    o->audioFormat_ = audio.isNumber() ? uint32_t(audio.toInt()) : kLPCM;
    o->fps_ = initialFPSForCanvasFPS(RenderSettings::defaultCanvasFPS());
    return o;
}

// Halving keeps the throttle rate an even fraction of the canvas rate: 120 goes to 60 and then 30,
// 50 goes to 25, and 24 stays. Zero, negative and non-finite rates become 30 beforehand; infinity
// would otherwise keep the loop running forever.
double VideoCaptureOptions::initialFPSForCanvasFPS(double canvasFPS) {
    double fps = std::isfinite(canvasFPS) && canvasFPS > 0 ? canvasFPS : 30;
    while (fps > 30) fps /= 2;
    return fps;
}

// ---- snapshot

Value VideoCaptureOptions::createSnapshot() const {
    // One lock spans the whole dictionary, so a snapshot never mixes values from before and after
    // a concurrent edit.
    std::lock_guard guard(attribLock_);
    Value s = Value::dictionary();
    s.set("imgCapFileType", Value(imgCapFileType_));
    // An unset codec writes no key, and loadSnapshot() then leaves the codec of the receiving
    // object as it is.
    if (vidCodecIdentifier_) s.set("avfVidCodecIdentifier", Value(*vidCodecIdentifier_));
    s.set("alpha", Value(alpha_));
    s.set("avfVidQuality", Value(vidQuality_));
    s.set("throttleFPS", Value(throttleFPS_));
    // The rate is rounded to float precision, so 29.97 is saved as roundabout 29.9699993 and does
    // not reload as the identical double.
    s.set("fps", Value(double(float(fps_))));
    s.set("nativeRes", Value(nativeRes_));
    s.set("res", Value(windowgeom::stringFromSize(res_)));
    s.set("audio", Value(audio_));
    s.set("avfAudioFormat", Value(int64_t(audioFormat_)));
    s.set("addToPage", Value(addToPage_));
    s.set("addEmptyFXChain", Value(addEmptyFXChain_));
    s.set("addQuantized", Value(addQuantized_));
    s.set("ignoreWorkspacePresets", Value(ignoreWorkspacePresets_));
    s.set("doCustomExport", Value(doCustomExport_));
    if (customExportDir_) s.set("customExportDir", Value(*customExportDir_));
    return s;
}

// Missing keys are not all treated alike. The flags read through the helper, the codec, rate, size
// and audio format keep their current values, while the still type, quality and custom export
// settings go back to defaults. All fields change under one lock, followed by a single changed()
// call. A value that is not a dictionary changes nothing and notifies nobody.
void VideoCaptureOptions::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    {
        std::lock_guard guard(attribLock_);
        const Value& img = snap["imgCapFileType"];
        imgCapFileType_ = img.isNumber() ? img.toInt() : 3;
        if (snap["avfVidCodecIdentifier"].isString()) vidCodecIdentifier_ = snap["avfVidCodecIdentifier"].toString();
        // Fields are written directly here, because their setters would lock attribLock_ a second
        // time.
        auto flag = [&](const char* key, bool& field) {
            if (snap[key].isNumber()) field = snap[key].toBool();
        };
        flag("alpha", alpha_);
        flag("throttleFPS", throttleFPS_);
        flag("nativeRes", nativeRes_);
        flag("audio", audio_);
        flag("addToPage", addToPage_);
        flag("addEmptyFXChain", addEmptyFXChain_);
        flag("addQuantized", addQuantized_);
        flag("ignoreWorkspacePresets", ignoreWorkspacePresets_);
        // The current key holds a quality from 0 to 1 and is clamped. Without a finite number
        // there, the older key is read as an index into five steps, so 3 gives 0.76; an index
        // outside 0 to 4 leaves the quality alone. With neither key it becomes 0.76.
        if (const Value& q = snap["avfVidQuality"]; q.isNumber() && std::isfinite(q.toDouble()))
            vidQuality_ = std::clamp(q.toDouble(), 0.0, 1.0);
        else if (snap["vidQuality"].isNumber()) {
            static const double older[] = {0.0, 0.25, 0.5, 0.76, 1.0};
            const int64_t i = snap["vidQuality"].toInt();
            if (i >= 0 && i <= 4) vidQuality_ = older[i];
        } else
            vidQuality_ = 0.76;
        if (const Value& f = snap["fps"]; f.isNumber()) {
            // Same limits as setFPS(), repeated because that method takes the lock itself. The log
            // reads fps_ directly for the same reason.
            const double v = f.toDouble();
            if (std::isfinite(v) && v * 100 >= 1 && v <= 1000)
                fps_ = v;
            else
                KXLog("\t\terr: recorder rate %g out of range, kept %g", v, fps_);
        }
        if (snap["res"].isString()) {
            // The range is tested before rounding down, so 640.9 x 480.2 is stored as 640 x 480,
            // and a NaN fails the comparisons and is refused.
            const gfx::Size r = windowgeom::sizeFromString(snap["res"].toString());
            if (r.width >= 1 && r.height >= 1 && r.width <= kMaxSize && r.height <= kMaxSize)
                res_ = {std::floor(r.width), std::floor(r.height)};
            else
                KXLog("\t\terr: recorder size %s out of range, kept", snap["res"].toString().c_str());
        }
        if (snap["avfAudioFormat"].isNumber()) audioFormat_ = uint32_t(snap["avfAudioFormat"].toInt());
        // Both custom export values are overwritten even when absent, so a folder chosen earlier
        // does not survive loading a snapshot that has none.
        doCustomExport_ = snap["doCustomExport"].toBool(false);
        customExportDir_ = snap["customExportDir"].isString()
                               ? std::optional<std::string>(snap["customExportDir"].toString())
                               : std::nullopt;
    }
    changed();
}

// ---- accessors

#define JEXO_OPTION(Type, getter, setter, field)   \
    Type VideoCaptureOptions::getter() const {     \
        std::lock_guard guard(attribLock_);        \
        return field;                              \
    }                                              \
    void VideoCaptureOptions::setter(Type value) { \
        {                                          \
            std::lock_guard guard(attribLock_);    \
            if (field == value) return;            \
            field = value;                         \
        }                                          \
        changed();                                 \
    }

// These setters return early when the value is unchanged. The inspector depends on that: its
// refresh can call setAlpha(), and a notification for an equal value would request another refresh
// each time. Values are not range-checked here, so an unknown still type is only turned away by
// imageExtension().
JEXO_OPTION(int64_t, imgCapFileType, setImgCapFileType, imgCapFileType_)
JEXO_OPTION(bool, alpha, setAlpha, alpha_)
JEXO_OPTION(bool, throttleFPS, setThrottleFPS, throttleFPS_)
JEXO_OPTION(bool, nativeRes, setNativeRes, nativeRes_)
JEXO_OPTION(bool, audio, setAudio, audio_)
JEXO_OPTION(uint32_t, audioFormat, setAudioFormat, audioFormat_)
JEXO_OPTION(bool, addToPage, setAddToPage, addToPage_)
JEXO_OPTION(bool, addEmptyFXChain, setAddEmptyFXChain, addEmptyFXChain_)
JEXO_OPTION(bool, addQuantized, setAddQuantized, addQuantized_)
JEXO_OPTION(bool, ignoreWorkspacePresets, setIgnoreWorkspacePresets, ignoreWorkspacePresets_)
#undef JEXO_OPTION

std::optional<std::string> VideoCaptureOptions::vidCodecIdentifier() const {
    std::lock_guard guard(attribLock_);
    return vidCodecIdentifier_;
}

// Unlike the generated setters, this notifies even when the codec is the same. An empty optional
// is accepted and reaches the exporter settings as an empty string.
void VideoCaptureOptions::setVidCodecIdentifier(const std::optional<std::string>& codec) {
    {
        std::lock_guard guard(attribLock_);
        vidCodecIdentifier_ = codec;
    }
    changed();
}

double VideoCaptureOptions::vidQuality() const {
    std::lock_guard guard(attribLock_);
    return vidQuality_;
}

void VideoCaptureOptions::setVidQuality(double quality) {
    // Tested before clamping because std::clamp passes a NaN through. Infinity is ignored too,
    // while a finite 1.7 is stored as 1.
    if (!std::isfinite(quality)) return;
    {
        std::lock_guard guard(attribLock_);
        vidQuality_ = std::clamp(quality, 0.0, 1.0);
    }
    changed();
}

double VideoCaptureOptions::fps() const {
    std::lock_guard guard(attribLock_);
    return fps_;
}

bool VideoCaptureOptions::setFPS(double fps) {
    if (!std::isfinite(fps) || fps * 100 < 1 || fps > 1000) {
        // this->fps() takes the lock, so this check has to run before the lock below.
        KXLog("\t\terr: recorder rate %g out of range, kept %g", fps, this->fps());
        return false;
    }
    {
        std::lock_guard guard(attribLock_);
        fps_ = fps;
    }
    changed();
    return true;
}

gfx::Size VideoCaptureOptions::res() const {
    std::lock_guard guard(attribLock_);
    return res_;
}

bool VideoCaptureOptions::setRes(gfx::Size size) {
    // Written as a negated list of passing tests so that a NaN, which fails every comparison, is
    // refused.
    if (!(size.width >= 1 && size.height >= 1 && size.width <= kMaxSize && size.height <= kMaxSize)) {
        KXLog("\t\terr: recorder size %g x %g out of range, kept", size.width, size.height);
        return false;
    }
    {
        std::lock_guard guard(attribLock_);
        // Sizes are kept as whole numbers; the lower limit of 1 guarantees that rounding down
        // never gives 0.
        res_ = {std::floor(size.width), std::floor(size.height)};
    }
    changed();
    return true;
}

bool VideoCaptureOptions::doCustomExport() const {
    std::lock_guard guard(attribLock_);
    return doCustomExport_;
}

void VideoCaptureOptions::setDoCustomExport(bool flag) {
    // Read before locking, so the user defaults are not accessed while other threads may be
    // waiting for the options.
    const std::string fallback = UserDefaults::standard().stringForKey(kDestinationKey);
    {
        std::lock_guard guard(attribLock_);
        if (doCustomExport_ == flag) return;
        doCustomExport_ = flag;
        // Only an unset folder is filled in. Switching the option off keeps the folder, so
        // switching it on again returns to the same one.
        if (flag && !customExportDir_ && !fallback.empty()) customExportDir_ = fallback;
    }
    changed();
}

std::optional<std::string> VideoCaptureOptions::customExportDir() const {
    std::lock_guard guard(attribLock_);
    return customExportDir_;
}

void VideoCaptureOptions::setCustomExportDir(const std::optional<std::string>& dir) {
    {
        std::lock_guard guard(attribLock_);
        customExportDir_ = dir;
    }
    changed();
}

void VideoCaptureOptions::setChangeHandler(std::function<void()> handler) {
    std::lock_guard guard(attribLock_);
    changeHandler_ = std::move(handler);
}

bool VideoCaptureOptions::inspected() const {
    std::lock_guard guard(attribLock_);
    return inspected_;
}

// Inspection state does not go through changed() and is not written to the snapshot.
void VideoCaptureOptions::setInspected(bool flag) {
    std::lock_guard guard(attribLock_);
    inspected_ = flag;
}

Ref<Object> VideoCaptureOptions::plugin() const {
    std::lock_guard guard(attribLock_);
    // Gives null once the recorder is gone, so callers have to test the result.
    return plugin_.lock();
}

void VideoCaptureOptions::setPlugin(const Ref<Object>& plugin) {
    std::lock_guard guard(attribLock_);
    plugin_ = plugin;
}

// The handler is copied under the lock and called after its release, so it may use the accessors
// or replace itself. A copy already taken can still run once after setChangeHandler() has
// installed another.
void VideoCaptureOptions::changed() {
    std::function<void()> handler;
    {
        std::lock_guard guard(attribLock_);
        handler = changeHandler_;
    }
    if (handler) handler();
}

// ---- settings and folders

MovieVideoSettings VideoCaptureOptions::createVideoExportSettings() const {
    std::lock_guard guard(attribLock_);
    MovieVideoSettings s;
    s.codec = vidCodecIdentifier_.value_or("");
    s.quality = vidQuality_;
    return s;
}

MovieAudioSettings VideoCaptureOptions::createAudioExportSettings() const {
    std::lock_guard guard(attribLock_);
    MovieAudioSettings s;
    s.format = audioFormat_;
    return s;
}

bool VideoCaptureOptions::dirIsUsable(const std::optional<std::string>& dir) {
    if (!dir || dir->empty()) return false;
    // The single "/" at the end makes stat follow a link to a folder and fail on a plain file.
    const std::string path = withoutTrailingSlash(paths::expandTilde(*dir)) + "/";
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

bool VideoCaptureOptions::exportDirIsUsable() const {
    const std::string d = UserDefaults::standard().stringForKey(kDestinationKey);
    // An empty default means that no folder is set, which dirIsUsable() reports as false.
    return dirIsUsable(d.empty() ? std::nullopt : std::optional<std::string>(d));
}

bool VideoCaptureOptions::customExportDirIsUsable() const { return dirIsUsable(customExportDir()); }

bool VideoCaptureOptions::chosenExportDirIsUsable() const {
    return doCustomExport() ? customExportDirIsUsable() : exportDirIsUsable();
}

std::string VideoCaptureOptions::exportDir() const {
    std::optional<std::string> dir;
    {
        std::lock_guard guard(attribLock_);
        // The custom folder counts only when the option is on and a folder is set; otherwise the
        // user default is used.
        if (doCustomExport_ && customExportDir_) dir = customExportDir_;
    }
    if (!dir) dir = UserDefaults::standard().stringForKey(kDestinationKey);
    if (dir->empty()) return {};
    std::string path = withoutTrailingSlash(paths::expandTilde(*dir));
    // The result is always absolute or empty: "Movies" becomes "/Movies".
    if (path.empty() || path[0] != '/') path = "/" + path;
    return path;
}

// ---- file names

std::string recordingnames::safeTapName(const std::string& tapName) {
    std::string out;
    for (char c : tapName) {
        // Quotes vanish while separators leave a mark: Kick/"A" becomes Kick_A. Multi-byte UTF-8
        // characters pass unchanged, since none of their bytes equals an ASCII character.
        if (c == '\'' || c == '"' || c == '`') continue;
        out += (c == '/' || c == '\0') ? '_' : c;
    }
    // The search also finds nothing in an empty string, so "" becomes "_" and ".." becomes "_..",
    // which no longer names the parent folder.
    if (out.find_first_not_of('.') == std::string::npos) out = "_" + out;
    return out;
}

std::string recordingnames::fileName(std::time_t when, const std::string& tapName, const std::string& extension,
                                     int counter) {
    std::tm local{};
    // The _r form fills the caller's own struct, so concurrent calls do not share a static buffer.
    localtime_r(&when, &local);
    char date[32], time[32];
    std::strftime(date, sizeof date, "%y.%m.%d", &local);
    std::strftime(time, sizeof time, "%H.%M.%S", &local);
    std::string name = std::string(date) + "-" + safeTapName(tapName) + "-" + time;
    if (counter > 0) {
        char n[16];
        // Two digits are a minimum: 2 gives "-02" and 123 gives "-123". The buffer has room for
        // the largest int.
        std::snprintf(n, sizeof n, "-%02d", counter);
        name += n;
    }
    return name + extension;
}

// The time stays fixed over all attempts, so only the counter tells the names apart. Nothing is
// created or reserved: two calls with equal arguments return the same path until a file exists
// there.
std::optional<std::string> recordingnames::uniquePath(const std::string& folder, const std::string& tapName,
                                                      const std::string& extension, std::time_t when) {
    if (folder.empty() || tapName.empty()) return std::nullopt;
    for (int counter = 0; counter < 10000; ++counter) {
        const std::string path = folder + "/" + fileName(when, tapName, extension, counter);
        struct stat st {};
        // lstat does not follow links, so a link whose target is missing still counts as a taken
        // name.
        if (::lstat(path.c_str(), &st) != 0) return path;
    }
    return std::nullopt;
}

// The numbers are those of the inspector's still type menu. Callers need to handle an empty
// result, since the option itself accepts any integer.
std::optional<std::string> recordingnames::imageExtension(int64_t type) {
    switch (type) {
        case 1: return std::string(".jpg");
        case 2: return std::string(".png");
        case 3: return std::string(".tiff");
        case 0:
            KXLog("\t\tERR: image capture filetype unknown in %s", "-[VideoCapture createUniqueImagePath]");
            return std::nullopt;
        default: return std::nullopt;
    }
}
