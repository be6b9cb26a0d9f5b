/*
 * Reads a movie or sound file for the library, makes its thumbnail and keeps a pre-rolled player
 * ready for its clips. threadedLoadMethod opens the file, records its duration, size, rate, codecs
 * and chapters, and closes it again; the asset object stays as the sign that the item was read.
 * threadedCacheMethod then gets a player holder, finishCacheMethod prepares it once it is ready,
 * and trySetPreloadDelegate gives it to one owner at a time. holderLock_ guards the asset, the
 * holder and the details read from the file. clearCache drops the player alone, unload the asset
 * as well.
 */
#include "app/library/kinds/KXAVFFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXSourceManager.h"
#include "app/library/thumbnails/KXJPEG.h"
#include "app/library/thumbnails/KXThumbnailCache.h"
#include "platform/basics/ScanGuard.h"
#include "platform/basics/ThreadPriority.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ExitWait.h"
#include "platform/foundation/Log.h"
#include "platform/media/MediaAsset.h"
#include "platform/metadata/KXMetadataItem.h"

Hook<KXAVFFile::HolderRef()> KXAVFFile::playerHolderFactory("KXAVFFile::playerHolderFactory");
// A rate of 0 makes finishCacheMethod leave the holder's sample rate alone.
Hook<double()> KXAVFFile::defaultOutputSampleRate("KXAVFFile::defaultOutputSampleRate", 0.0);

namespace {

struct CodecRow {
    const char* code;
    const char* name;
};

// Compared without regard to case, first match wins.
constexpr CodecRow kVideoCodecs[] = {
    {"hap1", "HAP"},
    {"Hap5", "HAP Alpha"},
    {"HapY", "HAP Q"},
    {"HapM", "HAP Q Alpha"},
    {"1", "1-bit"},
    {"2", "2-bit"},
    {"2vuy", "Component Y'CbCr 8-bit 4:2:2 ordered Cb Y'0 Cr Y'1"},
    {"4", "4-bit"},
    {"8", "8-bit"},
    {"8BPS", "Planar RGB"},
    {"16", "16-bit"},
    {"24", "24-bit"},
    {"24BG", "24-bit BGR"},
    {"32", "32-bit"},
    {"33", "1-bit grayscale"},
    {"34", "2-bit grayscale"},
    {"36", "4-bit grayscale"},
    {"40", "8-bit grayscale"},
    {"5551", "16-bit RGB 5551"},
    {"a2vy", "Component Y'CbCr 8-bit 4:2:2 with alpha"},
    {"ABGR", "32-bit ABGR"},
    {"ai5p", "AVC-Intra 50M 720p"},
    {"ai5q", "AVC-Intra 50M 720p"},
    {"ai52", "AVC-Intra 50M 1080p"},
    {"ai53", "AVC-Intra 50M 1080p"},
    {"ai55", "AVC-Intra 50M 1080i"},
    {"ai56", "AVC-Intra 50M 1080i"},
    {"ai1p", "AVC-Intra 100M 720p"},
    {"ai1q", "AVC-Intra 100M 720p"},
    {"ai12", "AVC-Intra 100M 1080p"},
    {"ai13", "AVC-Intra 100M 1080p"},
    {"ai15", "AVC-Intra 100M 1080i"},
    {"ai16", "AVC-Intra 100M 1080i"},
    {"ACTL", "ACTL"},
    {"ap4h", "Apple ProRes 4444"},
    {"ap4x", "Apple ProRes 4444 (XQ)"},
    {"apch", "Apple ProRes 422 (HQ)"},
    {"apcn", "Apple ProRes 422"},
    {"apco", "Apple ProRes 422 (Proxy)"},
    {"apcs", "Apple ProRes 422 (LT)"},
    {"avc1", "H.264"},
    {"AVdn", "Avid DNxHD"},
    {"AVRn", "Avid Motion JPEG"},
    {"AVDJ", "Avid Motion JPEG"},
    {"ADJV", "Avid Motion JPEG"},
    {"avr", "AVR JPEG"},
    {"b16g", "16-bit grayscale"},
    {"b32a", "32-bit grayscale with alpha"},
    {"b48r", "48-bit RGB"},
    {"b64a", "64-bit ARGB"},
    {"B565", "16-bit RGB 565 big-endian"},
    {"BGRA", "32-bit BGRA"},
    {"cvid", "Cinepak"},
    {"dmb1", "OpenDML JPEG"},
    {"drmi", "Protected video"},
    {"dv1p", "DVCPRO50 PAL"},
    {"dv1n", "DVCPRO50 NTSC"},
    {"dv5n", "DVCPRO50 NTSC"},
    {"dv5p", "DVCPRO50 PAL"},
    {"dvc", "DV NTSC"},
    {"dvcp", "DV PAL"},
    {"dvh2", "DVCPRO HD 1080p25"},
    {"dvh3", "DVCPRO HD 1080p30"},
    {"dvh5", "DVCPRO HD 1080i50"},
    {"dvh6", "DVCPRO HD 1080i60"},
    {"dvhp", "DVCPRO HD 720p60"},
    {"dvhq", "DVCPRO HD 720p50"},
    {"dvp", "DV NTSC"},
    {"dvpp", "DVCPRO PAL"},
    {"flv", "Flash Video"},
    {"gif", "GIF"},
    {"h261", "H.261"},
    {"h263", "H.263"},
    {"h264", "H.264"},
    {"hdv1", "HDV 720p30"},
    {"hdv2", "HDV 1080i60"},
    {"hdv3", "HDV 1080i50"},
    {"hdv4", "HDV 720p24"},
    {"hdv5", "HDV 720p25"},
    {"hdv6", "HDV 1080p24"},
    {"hdv7", "HDV 1080p25"},
    {"hdv8", "HDV 1080p30"},
    {"hdv9", "HDV 720p60"},
    {"hdva", "HDV 720p50"},
    {"icod", "Apple Intermediate Codec"},
    {"IV41", "Indeo 4.1"},
    {"IV50", "Indeo 5.0"},
    {"jpeg", "Photo - JPEG"},
    {"Jvt3", "JVT"},
    {"L555", "16-bit RGB 555 little-endian"},
    {"L565", "16-bit RGB 565 little-endian"},
    {"mjp2", "JPEG 2000"},
    {"mjpa", "Motion JPEG A"},
    {"mjpb", "Motion JPEG B"},
    {"mpg4", "MPEG-4 Video"},
    {"mp1v", "MPEG-1 Video"},
    {"mp2v", "MPEG-2 Video"},
    {"mp4v", "MPEG-4 Video"},
    {"mplo", "Implode"},
    {"png", "PNG"},
    {"pxlt", "Pixlet"},
    {"r210", "10-bit RGB"},
    {"r408", "Component Y'CbCrA 8-bit 4:4:4:4 rendering"},
    {"RGBA", "32-bit RGBA"},
    {"rle", "Animation"},
    {"rpza", "Video"},
    {"s263", "H.263"},
    {"smc", "Graphics"},
    {"theo", "Theora"},
    {"v210", "Component Y'CbCr 10-bit 4:2:2"},
    {"v216", "Component Y'CbCr 16-bit 4:2:2"},
    {"v264", "H.264"},
    {"v308", "Component Y'CbCr 8-bit 4:4:4"},
    {"v408", "Component Y'CbCrA 8-bit 4:4:4:4"},
    {"v410", "Component Y'CbCr 10-bit 4:4:4"},
    {"VP30", "On2 VP3 Video 3.2"},
    {"VP31", "On2 VP3 Video 3.2"},
    {"VP50", "On2 VP5"},
    {"VP60", "On2 VP6"},
    {"VP70", "On2 VP7"},
    {"wmv1", "Windows Media Video 7"},
    {"wmv2", "Windows Media Video 8"},
    {"wmv3", "Windows Media Video 9"},
    {"x264", "H.264"},
    {"xd5a", "XDCAM HD422 1080i60"},
    {"xd59", "XDCAM HD422 1080i50"},
    {"xdv1", "XDCAM EX 720p30"},
    {"xdv2", "XDCAM HD 1080i60"},
    {"xdv3", "XDCAM HD 1080i50"},
    {"xdv4", "XDCAM EX 720p24"},
    {"xdv5", "XDCAM EX 720p25"},
    {"xdv6", "XDCAM HD 1080p24"},
    {"xdv7", "XDCAM HD 1080p25"},
    {"xdv8", "XDCAM HD 1080p30"},
    {"xdv9", "XDCAM EX 720p60"},
    {"xdva", "XDCAM EX 720p50"},
    {"xplo", "Implode"},
    {"y420", "YUV420"},
    {"yuvs", "Component Y'CbCr 8-bit 4:2:2 ordered Y'0 Cb Y'1 Cr"},
    {"zygo", "ZyGoVideo"},
};

// The codes must agree with what audioCode returns, including the leading dot of .mp3 and .mp2. A
// code changed on one side alone shows up as "Unrecognized (...)".
constexpr CodecRow kAudioCodecs[] = {
    {"lpcm", "Linear PCM"},
    {"ac-3", "AC-3"},
    {"cac3", "AC-3 for transport"},
    {"ima4", "Apple IMA 4:1"},
    {"aac", "MPEG-4 Low Complexity AAC"},
    {"celp", "MPEG-4 CELP"},
    {"hvxc", "MPEG-4 HVXC"},
    {"twvq", "MPEG-4 TwinVQ"},
    {"MAC3", "MACE 3:1"},
    {"MAC6", "MACE 6:1"},
    {"ulaw", "\u00b5Law 2:1"},
    {"alaw", "aLaw 2:1"},
    {"QDMC", "QDesign music"},
    {"QDM2", "QDesign2 music"},
    {"Qclp", "QUALCOMM PureVoice"},
    {".mp1", "MPEG-1/2, Layer 1"},
    {".mp2", "MPEG-1/2 Layer 2"},
    {".mp3", "MPEG-1/2, Layer 3"},
    {"time", "Timecode"},
    {"midi", "MIDI"},
    {"apvs", "Float32 Value Stream"},
    {"alac", "Apple Lossless"},
    {"aach", "MPEG-4 High Efficiency AAC"},
    {"aacl", "MPEG-4 AAC Low Delay"},
    {"aace", "MPEG-4 AAC Enhanced Low Delay"},
    {"aacf", "MPEG-4 AAC, SBR"},
    {"aacp", "MPEG-4 High Efficiency AAC"},
    {"aacs", "MPEG-4 Spatial Audio"},
    {"samr", "AMR Narrow Band"},
    {"sawb", "AMR Wide Band"},
    {"AUDB", "Audible Audio Book"},
    {"ilbc", "iLBC Narrow Band"},
    {"aes3", "AES3-2003"},
    {"ec-3", "Enhanced AC-3"},
    {"flac", "Free Lossless"},
    {"opus", "Opus"},
};

// Matches whole strings, so the code "2" does not match "2vuy". The casts matter because tolower
// is undefined for negative values, which a char above 127 has where char is signed.
bool equalsIgnoringCase(const std::string& a, const char* b) {
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

// N is deduced from the table, so rows can be added without an end marker or a count. An unknown
// code stays visible in the result: "abcd" gives "Unrecognized (abcd)".
template <size_t N>
std::string lookupCodec(const CodecRow (&rows)[N], const std::string& code) {
    for (const auto& r : rows)
        if (equalsIgnoringCase(code, r.code)) return r.name;
    return "Unrecognized (" + code + ")";
}

// The code the codec goes by in the tables (an MP4 names AAC by its sample entry, mp4a).
std::string audioCode(const media::TrackInfo& t) {
    // The codec name is tried before the file's own tag, the reverse of videoCode. An AAC track
    // tagged mp4a therefore becomes "aac", which the table has, where mp4a would not be found.
    const std::string& c = t.codecName;
    if (c == "pcm_mulaw") return "ulaw";
    if (c == "pcm_alaw") return "alaw";
    // This prefix also matches pcm_mulaw and pcm_alaw, so their tests have to come first. Other
    // PCM forms end here: pcm_s16le becomes lpcm and is shown as "Linear PCM".
    if (c.rfind("pcm_", 0) == 0) return "lpcm";
    if (c == "aac") return "aac";
    if (c == "mp3") return ".mp3";
    if (c == "mp2") return ".mp2";
    if (c == "ac3") return "ac-3";
    if (c == "eac3") return "ec-3";
    if (c == "flac") return "flac";
    if (c == "opus") return "opus";
    if (c == "alac") return "alac";
    if (c == "pcm_alaw") return "alaw";
    return t.fourCC.empty() ? c : t.fourCC;
}

// The tag comes first because it tells variants apart that share a codec name, such as the HAP
// rows. Without a tag, "hap" becomes Hap1, which matches the row hap1 because case is ignored. If
// both are empty the result is empty, and videoCodecName turns that into "Uncompressed".
std::string videoCode(const media::TrackInfo& t) {
    if (!t.fourCC.empty()) return t.fourCC;
    if (t.codecName == "h264") return "avc1";
    if (t.codecName == "hap") return "Hap1";
    return t.codecName;
}

// Formats hours, minutes, seconds and frames, with the frame rate rounded to a whole number and 30
// used when none is known. For 3661.5 seconds at 29.97 fps the rate is 30, total is 3661 and the
// half second left is 15 frames: "01:01:01:15".
std::string smpte(double seconds, double fps) {
    // NaN, infinity and negative times become 0 before the cast to long, which is undefined for
    // values that long cannot hold.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    int frameRate = fps > 0 ? int(std::lround(fps)) : 30;
    long total = long(seconds);
    int frames = int((seconds - double(total)) * frameRate);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld:%02d", total / 3600, (total / 60) % 60, total % 60, frames);
    return buf;
}

}  // namespace

std::string KXAVFFile::videoCodecName(const std::string& fourCC) {
    // An empty code has a meaning for video only; audioCodecName has no such case and answers
    // "Unrecognized ()".
    if (fourCC.empty()) return "Uncompressed";
    return lookupCodec(kVideoCodecs, fourCC);
}

std::string KXAVFFile::audioCodecName(const std::string& fourCC) { return lookupCodec(kAudioCodecs, fourCC); }

KXFileClass KXAVFFile::fileClass() {
    KXFileClass c;
    c.className = "KXAVFFile";
    c.kind = "Movie";
    c.type = kxfiletype::Movie;
    c.supportedFileExtensions = {"mov", "mp4", "m4v", "avi", "mp3", "wav", "aif", "aiff"};
    c.supportedUTIs = {"com.apple.quicktime-movie",
                       "com.microsoft.waveform-audio",
                       "public.mp3",
                       "public.mpeg-4",
                       "com.apple.protected-mpeg-4-video",
                       "public.aifc-audio"};
    c.mdSearchKindString =
        "((kMDItemContentType = \"com.apple.quicktime-movie\"cd)||(kMDItemContentType = "
        "\"com.apple.protected-mpeg-4-video\"cd)||(kMDItemContentType = \"public.mpeg-4\"cd)||(kMDItemContentType = "
        "\"public.aifc-audio\"cd))";
    // The lambda below outlives this function, so it captures its own copy of the list and not a
    // reference to the local c.
    auto exts = c.supportedFileExtensions;
    c.canInitWithMetadataItem = [exts](const KXMetadataItem& item) {
        // A content type, when the item has one, decides alone: a file named .mov with some other
        // type is refused. The extension counts only when the type is empty.
        if (!item.valueForAttribute("kMDItemContentType").toString().empty())
            return librarysources::attributeContainsAny(
                item, "kMDItemContentType",
                {"com.apple.quicktime-movie", "public.mp3", "com.microsoft.waveform-audio",
                 "com.apple.protected-mpeg-4-video", "public.mpeg-4"});
        // A throwaway class with nothing but the extensions set, so that the path is tested by the
        // same acceptsPath as elsewhere.
        KXFileClass probe;
        probe.supportedFileExtensions = exts;
        return probe.acceptsPath(item.path());
    };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return createWithMetadataItem(item);
    };
    return c;
}

Ref<KXAVFFile> KXAVFFile::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXAVFFile initWithPath:]");
        return nullptr;
    }
    return makeKind<KXAVFFile>("KXAVFFile", [&](KXAVFFile& f) { f.initWithPath(path); });
}

Ref<KXAVFFile> KXAVFFile::createWithMetadataItem(const Ref<KXMetadataItem>& item) {
    if (!item) return nullptr;
    return makeKind<KXAVFFile>("KXAVFFile", [&](KXAVFFile& f) { f.initWithMetadataItem(item); });
}

void KXAVFFile::generalInit() {
    // The base goes first so that the values set below are the ones that stand.
    KXFile::generalInit();
    setType(kxfiletype::Movie);
    setSizingMode(-1);
    // Starts with neither "start" nor "duration". finishCacheMethod reads the movRange of each
    // clip, not this one.
    setAttribute(Value::dictionary(), "movRange");
}

void KXAVFFile::threadedLoadMethod() {
    threadpriority::background();
    KXFile::threadedLoadMethod();
    // Cleared before the file is opened, so an iconWanted call during the read just leaves its
    // flag for the end of this method and queues no work.
    probed_.store(false);
    std::string path = filePath();
    std::string error;
    Ref<media::MediaAsset> asset = media::MediaAsset::open(path, &error);
    {
        std::lock_guard lock(holderLock_);
        avAsset_ = asset;
        // A failed open always leaves some text here, even when the reader gave none, and a good
        // one clears the text of an earlier failure.
        loadError_ = asset ? std::string() : (error.empty() ? std::string("the file could not be read") : error);
    }
    if (!asset) {
        // A file that cannot be read still runs to the end of the method: probed_ gets set, a
        // cached thumbnail may still be used and the thread priority is restored.
        setDurationInSeconds(0);
        KXLog("\t\terr: couldn't read movie %s: %s", path.c_str(), loadError().c_str());
        setExtendedFileDescription("Error: " + loadError());
    } else {
        double duration = asset->durationInSeconds();
        setDurationInSeconds(duration);
        double rate = asset->nominalFrameRate();
        std::vector<std::string> codecs;
        gfx::Size size{0, 0};
        if (const media::TrackInfo* v = asset->videoTrack()) {
            size = gfx::Size{double(v->width), double(v->height)};
            codecs.push_back(videoCodecName(videoCode(*v)));
            // The video track's own rate wins over the asset's nominal rate when it is known.
            // Without a video track the nominal rate stays, size remains 0 x 0 in the text and
            // setSize is not called.
            if (v->frameRate > 0) rate = v->frameRate;
            setSize(size);
        }
        // Adds one entry per decodable audio track, so a movie with two AAC tracks lists the codec
        // twice. Tracks that cannot be decoded are left out.
        for (const auto& t : asset->tracks())
            if (t.kind == media::TrackInfo::Kind::audio && t.decodable) codecs.push_back(audioCodecName(audioCode(t)));
        setFps(rate);
        {
            std::lock_guard lock(holderLock_);
            videoCodec_ = asset->videoCodecName();
            audioChannels_ = asset->audioChannelCount();
        }
        char line[128];
        std::string text = "Duration: " + smpte(duration, rate);
        std::snprintf(line, sizeof line, "\nResolution: %d x %d", int(size.width), int(size.height));
        text += line;
        std::snprintf(line, sizeof line, "\nFPS: %0.2f", rate);
        text += line;
        // Codec names go straight into the string because line is a fixed buffer, where snprintf
        // would cut off a long text.
        if (!codecs.empty()) {
            text += "\nCodecs:";
            for (auto& c : codecs) text += "\n  " + c;
        }
        setExtendedFileDescription(text);
        if (!asset->chapters().empty()) {
            Value::Array chapters;
            for (const auto& ch : asset->chapters())
                chapters.push_back(
                    Value::dictionary({{"title", Value(ch.title.empty() ? std::string("New Chapter") : ch.title)},
                                       {"time", Value(ch.time)}}));
            setAttribute(Value(std::move(chapters)), "chapters");
        }
        std::snprintf(line, sizeof line, "Duration: %f, FPS: %f", duration, rate);
        setFileDescription(line);
    }
    // A view that asked before the file was read gets its thumbnail from the open file now; one
    // that asks later has it made then (iconWanted).
    probed_.store(true);
    // probed_ is set before iconWanted_ is read, and iconWanted sets and reads them the other way
    // round, so at least one side sees both flags and no request is lost. If both do, the exchange
    // lets one of them make the thumbnail. It stands last in the condition so that iconTaken_ is
    // not used up when nothing is made.
    if (iconWanted_.load() && !scanguard::stopped() && !iconTaken_.exchange(true)) makeIcon(asset);
    // Players open the file for themselves; an item kept in a library of thousands holds no file.
    if (asset) {
        // makeIcon holds this lock for its whole run, so the file is not closed under a decode.
        // The call above has returned by now and released it.
        std::lock_guard make(iconMakeLock_);
        asset->closeFile();
    }
    threadpriority::normal();
}

namespace {
// Counts attempts to decode a frame over all movies in the process, failed ones included.
// Thumbnails found in the cache do not add to it.
std::atomic<uint64_t> thumbnailDecodeCount{0};
}

uint64_t KXAVFFile::thumbnailDecodes() { return thumbnailDecodeCount.load(); }

// Remembers the request and, if the file has been read, queues the thumbnail at once. Repeated
// calls queue nothing more until unload clears iconTaken_. The request itself outlasts unload, so
// the next load tries for a thumbnail without being asked.
void KXAVFFile::iconWanted() {
    iconWanted_.store(true);
    if (probed_.load() && !iconTaken_.exchange(true)) makeIconLater();
}

const Ref<dispatch::Queue>& KXAVFFile::thumbnailQueue() {
    // Never torn down: a block may still be queued while the process exits.
    static auto* queue = new Ref<dispatch::Queue>(dispatch::Queue::createSerial("MovieThumbnails"));
    return *queue;
}

void KXAVFFile::makeIconLater() {
    // A weak reference, so that a long queue does not keep items alive that the library has
    // dropped. The block gives up if the item is gone by its turn.
    WeakRef<KXAVFFile> weak = weakSelf<KXAVFFile>();
    // The exit waits for a thumbnail from when it is queued (it reads the thumbnail cache and the
    // decoders' statics); a quit makes no more of them.
    auto making = std::make_shared<const exitwait::Hold>();
    thumbnailQueue()->async([weak, making] {
        if (scanguard::stopped()) return;
        Ref<KXAVFFile> self = weak.lock();
        if (!self || self->isDeleted()) return;
        threadpriority::background();
        self->makeIcon(nullptr);
        threadpriority::normal();
        // The view that asked got its answer long before this point, so the delegates are told
        // that there is now something to draw.
        if (!self->copyLockRetainedIcon().empty()) self->notifyDelegatesFileDidChange();
    });
}

// Tries the icon already set, then the thumbnail cache, and decodes a frame only when both are
// empty. The load passes in its open asset; the thumbnail queue passes null, and the file is
// opened again if the item was read and has video. Without either, as after unload, only the cache
// can supply an icon.
void KXAVFFile::makeIcon(Ref<media::MediaAsset> asset) {
    std::lock_guard make(iconMakeLock_);
    if (!copyLockRetainedIcon().empty()) return;
    Value::Data icon = KXThumbnailCache::globalCache()->cachedThumbForPath(filePath());
    if (Ref<media::MediaAsset> read = avAsset(); icon.empty() && !asset && read && read->hasVideo())
        asset = media::MediaAsset::open(filePath());
    if (icon.empty() && asset && asset->hasVideo()) {
        // HAP movies are sampled half a second in, or at 0 when shorter than that: 0.4 seconds
        // long gives 0, 0.5 or more gives 0.5. Other codecs use the first frame.
        double at = asset->isHap() ? (asset->durationInSeconds() < 0.5 ? 0.0 : 0.5) : 0.0;
        std::string error;
        thumbnailDecodeCount.fetch_add(1);
        // The size test below divides instead of multiplying, so huge dimensions cannot overflow
        // it. A 256 x 144 frame needs 147456 bytes, and 147456 / 4 / 256 is 144, which just
        // passes.
        media::RGBAImage frame = asset->copyFrameAtTime(at, 256, &error);
        // The frame must hold width × height × 4 bytes before it is read.
        if (frame.width <= 0 || frame.height <= 0 ||
            frame.pixels.size() / 4 / size_t(frame.width) < size_t(frame.height)) {
            KXLog("\t\terr: couldn't make bitmap rep, %s, asset was %s", "-[KXAVFFile threadedLoadMethod]",
                  filePath().c_str());
        } else {
            icon = kxjpeg::encodeRGBA(frame.pixels.data(), frame.pixels.size(), frame.width, frame.height);
            if (!icon.empty()) KXThumbnailCache::globalCache()->cacheThumbForPath(icon, filePath());
        }
    }
    if (!icon.empty()) setIcon(icon);
}

bool KXAVFFile::threadedCacheMethod() {
    // Needs the asset of a successful load; false tells the caller that no caching was begun.
    if (isDeleted() || deletedByForce() || !avAsset()) return false;
    HolderRef holder = playerHolderFactory();
    {
        std::lock_guard lock(holderLock_);
        playerHolder_ = holder;
        preloadDelegate_.reset();
        preloadFailAttempts_ = 0;
    }
    // Called on the local reference without holderLock_, so a slow open does not block the
    // accessors, and a clearCache meanwhile cannot free the holder.
    if (holder) holder->loadAsset(filePath());
    // The player may not be ready yet. This thread does not wait for it but passes the item to the
    // manager; true therefore means started, not finished.
    if (!finishCacheMethod()) KXFileManager::defaultManager()->fileNeedsToFinishCaching(selfRef<KXFile>());
    return true;
}

// Runs under the holder lock against a holder taken from the item, so clearCache, unload or a
// new cache step cannot free it meanwhile; once a movie source owns the holder the item stops
// pre-rolling it.
bool KXAVFFile::finishCacheMethod() {
    std::unique_lock lock(holderLock_);
    HolderRef holder = playerHolder_;
    // Having nothing left to do counts as finished: either there is no holder, or an owner has
    // claimed it and its times and rate must not be changed from here.
    if (!holder || preloadDelegate_) return true;
    // Gives up on a player that never becomes ready. The old count is compared, so the first 100
    // such calls return false and the 101st returns true, which ends the wait.
    if (holder->playerStatus() != 1) return preloadFailAttempts_++ > 99;
    bool answer = true;
    // All clips share the one holder, so each pass overwrites the start and end times of the pass
    // before.
    for (const auto& clip : clipsWantingCache()) {
        Value attrs = Value(clip->attributes());
        double duration = holder->durationInSeconds();
        double S = 0, D = duration;
        const Value& range = attrs["movRange"];
        if (range.isDictionary() && range.has("start") && range.has("duration")) {
            double s = range["start"].toDouble(NAN), d = range["duration"].toDouble(NAN);
            // The clip's range is used only if both values are finite numbers; otherwise the whole
            // movie is taken, from 0 to its duration.
            if (std::isfinite(s) && std::isfinite(d)) {
                S = s;
                D = d;
            }
        }
        double E = S + D;
        holder->setStartTime(S, true);
        holder->setEndTime(E, true);
        double P;
        const Value& tc = attrs["timeControl"];
        if (tc.isDictionary()) {
            if (tc.has("minEnv")) S = tc["minEnv"].toDouble() * D;
            if (tc.has("maxEnv")) E = D * tc["maxEnv"].toDouble();
            // The position is a fraction of the full duration, cut to whole 600ths of a second.
            // For 10 seconds and a val of 0.25 that is 1500 / 600, or 2.5 seconds.
            P = tc.has("val") ? double(int64_t(duration * 600 * tc["val"].toDouble())) / 600.0 : S;
        } else {
            P = attrs.has("start") ? attrs["start"].toDouble(S) : S;
        }
        const Value& rc = attrs["rateControl"];
        // The control's range of 0 to 1 maps to rates from -5 to 5: 0.5 is standstill and 0.6 is
        // normal speed. Without a control the clip's plain rate applies, or 1 if it has none.
        double R =
            rc.isDictionary() ? (rc.has("val") ? rc["val"].toDouble() * 10 - 5 : 1.0) : attrs["rate"].toDouble(1.0);
        // A clip parked where its direction ends has nothing left to play, so it is rolled from
        // the opposite end. With S = 2 and E = 6, rate 1 at P = 6 prepares 2, and rate -1 at P = 2
        // prepares 6.
        double T = (R > 0 && P == E) ? S : (R < 0 && P == S) ? E : P;
        if (!holder->prerollWithRate(R, T)) answer = false;
    }
    if (double rate = defaultOutputSampleRate(); rate > 0) holder->setSystemSampleRate(rate);
    return answer;
}

// Picks the clips among the item's delegates that ask for this file to be both loaded and cached.
// Delegates that are not files, or not of type Clip, are passed over. The list is empty when no
// strong reference to the item can be had any more.
std::vector<Ref<KXFile>> KXAVFFile::clipsWantingCache() {
    std::vector<Ref<KXFile>> out;
    auto file = std::dynamic_pointer_cast<KXFile>(weak_from_this().lock());
    if (!file) return out;
    for (const auto& d : delegateObjects()) {
        auto clip = std::dynamic_pointer_cast<KXFile>(d);
        if (!clip || clip->type() != kxfiletype::Clip) continue;
        if (clip->statusForFile(file) == kxfilestatus::LoadedAndCached) out.push_back(clip);
    }
    return out;
}

// Claims or gives up the cached player. The first delegate to ask becomes the owner and gets true;
// asking again also gives true, while another delegate gets false and changes nothing. Null ends
// the ownership, puts the holder back on the default audio device and returns false.
bool KXAVFFile::trySetPreloadDelegate(const Ref<Object>& delegate) {
    if (isDeleted()) return false;
    // The item's write lock is taken before holderLock_, and the locals release them in the
    // reverse order on every return. Keep this order in new code that needs both, or two threads
    // can block each other.
    wrlock();
    struct Unlock {
        KXAVFFile* f;
        ~Unlock() { f->unlock(); }
    } unlockItem{this};
    std::lock_guard lock(holderLock_);
    if (!playerHolder_) {
        preloadDelegate_.reset();
        return false;
    }
    if (playerHolder_->playerStatus() != 1) {
        KXLog("\t\tERR: attempted to use cached file before it was ready");
        // A player that is not ready cannot have an owner, so an earlier claim is dropped too and
        // finishCacheMethod may work on the holder again.
        preloadDelegate_.reset();
        return false;
    }
    if (!preloadDelegate_) {
        if (!delegate) return false;
        preloadDelegate_ = delegate;
        return true;
    }
    if (delegate) return delegate == preloadDelegate_;
    preloadDelegate_.reset();
    playerHolder_->setUseDefaultAudioDevice(true);
    return false;
}

// Returns a counted reference, so the holder stays valid for the caller even if clearCache or
// unload drops the item's own a moment later.
KXAVFFile::HolderRef KXAVFFile::playerHolder() const {
    std::lock_guard lock(holderLock_);
    return playerHolder_;
}

Ref<media::MediaAsset> KXAVFFile::avAsset() const {
    std::lock_guard lock(holderLock_);
    return avAsset_;
}

std::string KXAVFFile::loadError() const {
    std::lock_guard lock(holderLock_);
    return loadError_;
}

std::string KXAVFFile::videoCodec() const {
    std::lock_guard lock(holderLock_);
    return videoCodec_;
}

int KXAVFFile::audioChannels() const {
    std::lock_guard lock(holderLock_);
    return audioChannels_;
}

void KXAVFFile::clearCache() {
    KXFile::clearCache();
    // Declared before the lock and so destroyed after it: if this was the last reference, the
    // player is torn down with holderLock_ already free.
    HolderRef old;
    std::lock_guard lock(holderLock_);
    old.swap(playerHolder_);
    preloadDelegate_.reset();
}

void KXAVFFile::unload() {
    KXFile::unload();
    probed_.store(false);
    // Makes a new thumbnail possible after the next load, since iconTaken_ lets only one through
    // per load.
    iconTaken_.store(false);
    // Both old references live until the method returns, so closing the asset and the player
    // happens outside holderLock_. The codec name, channel count and error text are not cleared
    // here.
    Ref<media::MediaAsset> oldAsset;
    HolderRef oldHolder;
    {
        std::lock_guard lock(holderLock_);
        oldAsset.swap(avAsset_);
        oldHolder.swap(playerHolder_);
        preloadDelegate_.reset();
    }
    setStatus(kxfilestatus::NotLoaded);
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXAVFFile, "KXFile", nullptr,
                   (kxkinds::entry(KXAVFFile::fileClass(), 60,
                                   kxkinds::anyOf("kMDItemContentType",
                                                  {"com.apple.quicktime-movie", "public.mpeg-4", "com.apple.m4v-video",
                                                   "public.mp3", "com.microsoft.waveform-audio",
                                                   "com.apple.protected-mpeg-4-video", "public.aifc-audio"}))))
