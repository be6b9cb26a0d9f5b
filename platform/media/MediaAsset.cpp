/*
 * Reads the tracks, tags and chapters of a movie or sound file through FFmpeg and decodes single
 * video frames to bounded RGBA images. MediaAsset::open refuses unsuitable files, fills the fields
 * and, last of all, keeps a probe of the streams; the getters then answer from those fields
 * without going back to the file. The demuxer context sits in Impl and may be closed, after which
 * copyFrameAtTime opens it for one grab and closes it again, or handed over, after which grabs are
 * refused.
 */
#include "platform/media/MediaAsset.h"

#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/media/FFmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace media {

namespace {
// Why `path` cannot be opened as a movie without reading it ("" when it can): only a regular,
// non-empty file is handed to the demuxer, which would block on a pipe or a device.
std::string fileFault(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes the checks below.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return "no such file: " + path;
    if (!S_ISREG(st.st_mode)) return "not a regular file: " + path;
    if (st.st_size == 0) return "empty file: " + path;
    return {};
}
}  // namespace

// The state that needs FFmpeg's types. An empty `format` means the file is closed; `handedOver`
// records that it went to another reader, which rules out opening it again here.
struct MediaAsset::Impl {
    ffmpeg::FormatContext format;
    std::shared_ptr<const ffmpeg::StreamProbe> probe;
    bool handedOver = false;

    // Opens the closed file again for a grab from the video track: from the probe while the
    // file is unchanged, else read anew, as long as the track is still a video track.
    bool reopen(const std::string& path, int streamIndex) {
        if (probe && format.reopen(*probe)) return true;
        if (!fileFault(path).empty() || !format.open(path, nullptr)) return false;
        const AVFormatContext* fmt = format.get();
        // The file may have changed since the first open, so the old index is checked again. The
        // cast turns a negative index into a huge one, which fails the same bounds test.
        if (unsigned(streamIndex) < fmt->nb_streams &&
            fmt->streams[streamIndex]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            return true;
        // The caller sets up its closing guard after a successful reopen, so a failed one has to
        // close the file itself.
        format = ffmpeg::FormatContext{};
        return false;
    }
};

MediaAsset::MediaAsset() : impl_(std::make_unique<Impl>()) {}
MediaAsset::~MediaAsset() = default;

// Takes the bytes from the lowest up: 0x31637661 gives 'a', 'v', 'c', '1', and 0x20776172 gives
// "raw " and, trimmed, "raw".
std::string fourCCString(uint32_t tag) {
    if (tag == 0) return {};
    std::string s;
    for (int i = 0; i < 4; ++i) {
        char c = char((tag >> (8 * i)) & 0xff);
        // Bytes that do not print become '?', so the text keeps its four places until it is
        // trimmed. isprint needs the unsigned value: a negative char is outside its domain.
        s.push_back(std::isprint(static_cast<unsigned char>(c)) ? c : '?');
    }
    size_t b = s.find_first_not_of(' ');
    size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::vector<Chapter> sanitizeChapters(std::vector<Chapter> chapters, double duration) {
    // Runs before the sort because a NaN time would break the ordering the sort relies on. With a
    // duration of 10, the times 12, 3, NaN, -1 and 10 leave 3 and 10.
    std::erase_if(chapters, [&](const Chapter& c) {
        return !std::isfinite(c.time) || c.time < 0 || (duration > 0 && c.time > duration);
    });
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const Chapter& a, const Chapter& b) { return a.time < b.time; });
    // Cutting after the sort keeps the earliest chapters, not the ones listed first.
    if (chapters.size() > kMaxChapterCount) chapters.resize(kMaxChapterCount);
    return chapters;
}

// Each check returns through `fail`, which drops the half-filled asset, so a caller gets either a
// complete asset or nullptr.
Ref<MediaAsset> MediaAsset::open(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) -> Ref<MediaAsset> {
        if (error) *error = why;
        return nullptr;
    };
    if (const std::string fault = fileFault(path); !fault.empty()) return fail(fault);

    Ref<MediaAsset> asset = makeObject<MediaAsset>();
    asset->path_ = path;
    std::string why;
    if (!asset->impl_->format.open(path, &why)) return fail(why);
    AVFormatContext* fmt = asset->impl_->format.get();

    // One entry is added per stream, undecodable ones included, so a position in tracks_ equals
    // the FFmpeg stream index.
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        const AVCodecParameters* par = st->codecpar;
        TrackInfo t;
        t.streamIndex = int(i);
        t.kind = par->codec_type == AVMEDIA_TYPE_VIDEO   ? TrackInfo::Kind::video
                 : par->codec_type == AVMEDIA_TYPE_AUDIO ? TrackInfo::Kind::audio
                                                         : TrackInfo::Kind::other;
        // Cover art is reported as a video stream. Counting it as `other` keeps a song with a
        // picture from passing as a movie.
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) t.kind = TrackInfo::Kind::other;
        const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
        t.codecName = desc ? desc->name : "";
        t.fourCC = fourCCString(par->codec_tag);
        t.width = std::max(0, par->width);
        t.height = std::max(0, par->height);
        t.frameRate = ffmpeg::nominalFrameRate(st);
        t.channels = std::max(0, par->ch_layout.nb_channels);
        t.sampleRate = std::max(0, par->sample_rate);
        t.decodable = par->codec_id != AV_CODEC_ID_NONE && avcodec_find_decoder(par->codec_id) != nullptr;
        // A decoder alone is not enough: without a size, or for sound without channels and a rate,
        // the track cannot be chosen below.
        if (t.kind == TrackInfo::Kind::video && (t.width <= 0 || t.height <= 0)) t.decodable = false;
        if (t.kind == TrackInfo::Kind::audio && (t.channels <= 0 || t.sampleRate <= 0)) t.decodable = false;
        asset->tracks_.push_back(std::move(t));
    }
    for (size_t i = 0; i < asset->tracks_.size(); ++i) {
        const TrackInfo& t = asset->tracks_[i];
        if (!t.decodable) continue;
        // The first decodable track of a kind wins; later ones stay listed in tracks_ but are not
        // used by the getters.
        if (t.kind == TrackInfo::Kind::video && asset->videoTrack_ < 0) asset->videoTrack_ = int(i);
        if (t.kind == TrackInfo::Kind::audio && asset->audioTrack_ < 0) asset->audioTrack_ = int(i);
    }
    if (asset->videoTrack_ < 0 && asset->audioTrack_ < 0) {
        bool anyTrack = std::any_of(asset->tracks_.begin(), asset->tracks_.end(),
                                    [](const TrackInfo& t) { return t.kind != TrackInfo::Kind::other; });
        return fail(anyTrack ? "unsupported codec in " + path : "no video or audio track in " + path);
    }
    // Looks at the chosen video track alone, and refuses the whole file even if its sound is
    // decodable. A side of 8192 passes, 8193 does not.
    if (const TrackInfo* v = asset->videoTrack();
        v && (v->width > kMaxFrameDimension || v->height > kMaxFrameDimension))
        return fail("frame size " + std::to_string(v->width) + "x" + std::to_string(v->height) +
                    " exceeds the limit of " + std::to_string(kMaxFrameDimension) + " in " + path);

    asset->duration_ = ffmpeg::durationInSeconds(fmt);

    AVDictionaryEntry* tag = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches any entry, so passing the last one back in
    // walks the whole dictionary.
    while ((tag = av_dict_get(fmt->metadata, "", tag, AV_DICT_IGNORE_SUFFIX))) {
        std::string key = tag->key;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // Keys that differ only in case fall together here, and the later value replaces the
        // earlier.
        asset->metadata_[key] = tag->value;
    }
    std::vector<Chapter> chapters;
    for (unsigned i = 0; i < fmt->nb_chapters; ++i) {
        const AVChapter* c = fmt->chapters[i];
        Chapter ch;
        // A zero denominator gives NAN, which sanitizeChapters drops. A start of 90000 with a time
        // base of 1/1000 is 90 seconds.
        ch.time = c->time_base.den ? double(c->start) * av_q2d(c->time_base) : NAN;
        if (const AVDictionaryEntry* t = av_dict_get(c->metadata, "title", nullptr, 0)) ch.title = t->value;
        chapters.push_back(std::move(ch));
    }
    // Needs duration_ set above: chapters past the end are dropped against it.
    asset->chapters_ = sanitizeChapters(std::move(chapters), asset->duration_);
    asset->impl_->probe = std::make_shared<const ffmpeg::StreamProbe>(path, fmt);
    return asset;
}

// The flag is set for good. It tells a file given away from one that was merely closed, which
// copyFrameAtTime would open again.
ffmpeg::FormatContext MediaAsset::takeFormatContext() {
    impl_->handedOver = true;
    return std::move(impl_->format);
}

// The probe is kept, so a later grab or a decoder can reopen the file from it.
void MediaAsset::closeFile() { impl_->format = ffmpeg::FormatContext{}; }
const std::shared_ptr<const ffmpeg::StreamProbe>& MediaAsset::streamProbe() const { return impl_->probe; }

gfx::Size MediaAsset::naturalSize() const {
    const TrackInfo* v = videoTrack();
    return v ? gfx::Size{double(v->width), double(v->height)} : gfx::Size{};
}
double MediaAsset::nominalFrameRate() const { return videoTrack() ? videoTrack()->frameRate : 0.0; }
std::string MediaAsset::videoCodecName() const { return videoTrack() ? videoTrack()->codecName : ""; }
std::string MediaAsset::videoFourCC() const { return videoTrack() ? videoTrack()->fourCC : ""; }
// MovieDecoder goes by this to keep the packets as they are instead of opening an FFmpeg codec.
bool MediaAsset::isHap() const { return videoTrack() && videoTrack()->codecName == "hap"; }
std::string MediaAsset::audioCodecName() const { return audioTrack() ? audioTrack()->codecName : ""; }
std::string MediaAsset::audioFourCC() const { return audioTrack() ? audioTrack()->fourCC : ""; }
int MediaAsset::audioChannelCount() const { return audioTrack() ? audioTrack()->channels : 0; }
int MediaAsset::audioSampleRate() const { return audioTrack() ? audioTrack()->sampleRate : 0; }

// Opens a codec for this one grab, decodes the frame at the time asked for, then scales and
// converts it in one step. The asset is left open or closed as it was found.
RGBAImage MediaAsset::copyFrameAtTime(double seconds, int maxDimension, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return RGBAImage{};
    };
    const TrackInfo* v = videoTrack();
    if (!v) return fail("no video track in " + path_);
    if (maxDimension <= 0) return fail("bad thumbnail size");
    // Infinity counts as bad input too and gives the start of the movie, not its end. With an
    // unknown duration (0) there is no upper clamp.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    if (duration_ > 0) seconds = std::min(seconds, duration_);

    if (impl_->handedOver) return fail("the file of " + path_ + " was handed over");
    const bool wasClosed = !impl_->format.get();
    if (wasClosed && !impl_->reopen(path_, v->streamIndex)) return fail("cannot open " + path_ + " again");
    // Closes the file on every return below if this call opened it. It is declared before `codec`
    // and the frames, so those are destroyed first, while the stream they came from still exists.
    struct CloseAgain {
        MediaAsset* asset;
        bool close;
        ~CloseAgain() {
            if (close) asset->closeFile();
        }
    } closeAgain{this, wasClosed};
    AVFormatContext* fmt = impl_->format.get();
    AVStream* stream = fmt->streams[v->streamIndex];
    ffmpeg::CodecContext codec;
    std::string why;
    // One thread is enough for one picture: frame threads would each hold a frame back before the
    // first comes out.
    if (!codec.open(stream, 1, &why)) return fail(why);

    ffmpeg::Frame frame;
    ffmpeg::Frame best;
    if (!ffmpeg::decodeFrameAt(fmt, stream, codec.get(), seconds, frame.get(), best.get(), &why)) return fail(why);
    AVFrame* f = best.get();
    // The decoded picture can differ in size from what the container declared, so the limit is
    // applied again before the output is allocated.
    if (f->width <= 0 || f->height <= 0 || f->width > kMaxFrameDimension || f->height > kMaxFrameDimension)
        return fail("bad decoded frame size");

    // Capped at 1 so small frames are not enlarged. A 1920x1080 frame with a limit of 256 is
    // scaled by 0.133 to 256x144.
    double scale = std::min(1.0, double(maxDimension) / double(std::max(f->width, f->height)));
    RGBAImage img;
    // Very flat or narrow pictures would round to zero on one side: 4000x4 at a limit of 256 gives
    // a height of 0.256, raised to 1.
    img.width = std::max(1, int(std::lround(f->width * scale)));
    img.height = std::max(1, int(std::lround(f->height * scale)));
    img.pixels.resize(size_t(img.width) * size_t(img.height) * 4);
    if (!ffmpeg::convertToRGBA(f, img.width, img.height, img.pixels.data(), img.width * 4))
        return fail("cannot convert the frame's pixel format");
    return img;
}

}  // namespace media
