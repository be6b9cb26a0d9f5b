/*
 * Opens media files, restores a file's stream data from an earlier probe, and finds and converts
 * the frame shown at a given time. FormatContext::open yields a demuxer context; StreamProbe
 * copies its stream data, and reopen() writes that copy into a fresh context for the same
 * unchanged file. CodecContext::open takes a stream of such a context, and decodeFrameAt drives
 * demuxer and decoder to a frame that convertToRGBA can scale into the caller's buffer. The frame,
 * packet and seek time helpers share one zero, the stream's own start. Both ways of opening a file
 * run setUp first.
 */
#include "platform/media/FFmpegSupport.h"

#include <sys/stat.h>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <tuple>
#include <utility>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace media::ffmpeg {

std::string errorString(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

FormatContext::~FormatContext() { avformat_close_input(&ctx_); }

FormatContext& FormatContext::operator=(FormatContext&& other) noexcept {
    // Without this check a self-move would close the context it is meant to keep.
    if (this != &other) {
        avformat_close_input(&ctx_);
        ctx_ = other.ctx_;
        other.ctx_ = nullptr;
    }
    return *this;
}

void setUp() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Only the variable's presence counts: even an empty value turns the fuller log on.
        av_log_set_level(getenv("JEXO_FFMPEG_LOG") ? AV_LOG_INFO : AV_LOG_FATAL);
        av_max_alloc(kMaxAllocation);
    });
}

namespace {
// Containers whose header carries every stream's parameters: reading packets finds nothing new.
bool headerDescribesStreams(const AVFormatContext* fmt) {
    // FFmpeg names this demuxer by a comma-separated list beginning with "mov,". AVFMTCTX_NOHEADER
    // means streams may still appear while packets are read, so the header can't be relied on
    // alone.
    return fmt && fmt->iformat && fmt->iformat->name && std::strncmp(fmt->iformat->name, "mov,", 4) == 0 &&
           !(fmt->ctx_flags & AVFMTCTX_NOHEADER);
}

// Every stream's codec and what playing it needs are known: a picture's size and rate, a
// sound's channels and sample rate; with a duration for the file.
bool streamsDescribed(const AVFormatContext* fmt) {
    // One positive duration is enough, either the file's or that of any video or sound stream.
    bool timed = fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        const AVCodecParameters* par = st->codecpar;
        // Streams of other kinds, such as subtitles or data, neither block the shortcut nor supply
        // a duration.
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        if (par->codec_id == AV_CODEC_ID_NONE) return false;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO &&
            (par->width <= 0 || par->height <= 0 || st->avg_frame_rate.num <= 0 || st->avg_frame_rate.den <= 0))
            return false;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0))
            return false;
        timed = timed || (st->duration != AV_NOPTS_VALUE && st->duration > 0);
    }
    return timed;
}

// The QuickTime demuxer for a file named as a QuickTime or MPEG-4 movie: sniffing its first
// bytes against every demuxer costs more than reading such a small movie's header.
const AVInputFormat* formatNamedBy(const std::string& path) {
    // Searching for the slash as well keeps a dot in a folder's name from counting:
    // "clips.v2/movie" stops at the slash and has no extension, while "a/b.MOV" gives "mov".
    const size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return nullptr;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* quickTime : {"mov", "mp4", "m4v", "m4a", "3gp"})
        if (extension == quickTime) return av_find_input_format("mov");
    return nullptr;
}
}  // namespace

bool FormatContext::open(const std::string& path, std::string* error) {
    setUp();
    // Starts as a failure so that a file without a known extension goes straight to sniffing.
    int err = -1;
    // A file whose name is wrong for its contents is sniffed after all.
    if (const AVInputFormat* named = formatNamedBy(path))
        err = avformat_open_input(&ctx_, path.c_str(), named, nullptr);
    if (err < 0) {
        // The second attempt needs a null pointer to allocate a new context; a non-null one would
        // be taken as supplied by the caller.
        ctx_ = nullptr;
        err = avformat_open_input(&ctx_, path.c_str(), nullptr, nullptr);
    }
    if (err < 0) {
        if (error) *error = "cannot open " + path + ": " + errorString(err);
        ctx_ = nullptr;
        return false;
    }
    // The header says all a movie of this container needs: reading its streams' first packets
    // would only open (and keep) a decoder per stream beside the one that plays or thumbnails it.
    if (headerDescribesStreams(ctx_) && streamsDescribed(ctx_)) return true;
    err = avformat_find_stream_info(ctx_, nullptr);
    if (err < 0) {
        if (error) *error = "cannot read the streams of " + path + ": " + errorString(err);
        avformat_close_input(&ctx_);
        return false;
    }
    return true;
}

namespace {
// The file's size and change time (nanoseconds), or -1 for both when it cannot be read.
std::pair<int64_t, int64_t> fileStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {-1, -1};
    return {int64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
}  // namespace

// reusable_ turns true only on the last line, so an early return leaves a probe that reopen()
// refuses. Parameters already stored in streams_ are still freed by the destructor.
StreamProbe::StreamProbe(const std::string& path, const AVFormatContext* probed) : path_(path) {
    if (!headerDescribesStreams(probed)) return;
    std::tie(size_, changed_) = fileStamp(path);
    start_ = probed->start_time;
    duration_ = probed->duration;
    bitRate_ = probed->bit_rate;
    for (unsigned i = 0; i < probed->nb_streams; ++i) {
        const AVStream* st = probed->streams[i];
        Stream s;
        s.parameters = avcodec_parameters_alloc();
        if (!s.parameters || avcodec_parameters_copy(s.parameters, st->codecpar) < 0) {
            avcodec_parameters_free(&s.parameters);
            return;
        }
        s.timeBase = st->time_base;
        s.averageRate = st->avg_frame_rate;
        s.realRate = st->r_frame_rate;
        s.start = st->start_time;
        s.duration = st->duration;
        s.frames = st->nb_frames;
        // Stream has no destructor, so this copies the pointer and leaves streams_ as the owner of
        // the parameters.
        streams_.push_back(s);
    }
    reusable_ = size_ >= 0;
}

StreamProbe::~StreamProbe() {
    for (Stream& s : streams_) avcodec_parameters_free(&s.parameters);
}

bool FormatContext::reopen(const StreamProbe& probe) {
    // A reusable probe has a size of at least 0, so the -1 of a file that can no longer be read
    // never matches.
    if (!probe.reusable_ || fileStamp(probe.path_) != std::make_pair(probe.size_, probe.changed_)) return false;
    setUp();
    avformat_close_input(&ctx_);
    if (avformat_open_input(&ctx_, probe.path_.c_str(), nullptr, nullptr) < 0) {
        ctx_ = nullptr;
        return false;
    }
    // The first pass only compares, and the second overwrites once all streams match. Comparing
    // the counts first keeps the index into probe.streams_ in range.
    bool same = headerDescribesStreams(ctx_) && ctx_->nb_streams == probe.streams_.size();
    for (unsigned i = 0; same && i < ctx_->nb_streams; ++i) {
        const AVStream* st = ctx_->streams[i];
        const StreamProbe::Stream& s = probe.streams_[i];
        same = st->codecpar->codec_type == s.parameters->codec_type &&
               st->codecpar->codec_id == s.parameters->codec_id && av_cmp_q(st->time_base, s.timeBase) == 0;
    }
    for (unsigned i = 0; same && i < ctx_->nb_streams; ++i) {
        AVStream* st = ctx_->streams[i];
        const StreamProbe::Stream& s = probe.streams_[i];
        // A deep copy: the context gets its own parameters, and the probe stays unchanged for its
        // other readers.
        same = avcodec_parameters_copy(st->codecpar, s.parameters) >= 0;
        st->avg_frame_rate = s.averageRate;
        st->r_frame_rate = s.realRate;
        st->start_time = s.start;
        st->duration = s.duration;
        st->nb_frames = s.frames;
    }
    if (!same) {
        avformat_close_input(&ctx_);
        return false;
    }
    ctx_->start_time = probe.start_;
    ctx_->duration = probe.duration_;
    ctx_->bit_rate = probe.bitRate_;
    return true;
}

CodecContext::~CodecContext() { avcodec_free_context(&ctx_); }

bool CodecContext::open(const AVStream* stream, int threads, std::string* error) {
    const AVCodec* dec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!dec) {
        if (error) *error = "no decoder for " + std::string(avcodec_get_name(stream->codecpar->codec_id));
        return false;
    }
    ctx_ = avcodec_alloc_context3(dec);
    if (!ctx_ || avcodec_parameters_to_context(ctx_, stream->codecpar) < 0) {
        if (error) *error = "cannot set up the decoder";
        return false;
    }
    // Tells the decoder the unit of the packets' timestamps, which the codec parameters don't
    // carry.
    ctx_->pkt_timebase = stream->time_base;
    ctx_->thread_count = threads;
    int err = avcodec_open2(ctx_, dec, nullptr);
    if (err < 0) {
        if (error) *error = "cannot open the decoder: " + errorString(err);
        return false;
    }
    return true;
}

// Prefers the average rate: 30000/1001 gives about 29.97. Unknown rates and those of 10000 or
// more, such as 90000/1, give 0.
double nominalFrameRate(const AVStream* stream) {
    AVRational r = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? stream->avg_frame_rate
                                                                                    : stream->r_frame_rate;
    if (r.num <= 0 || r.den <= 0) return 0.0;
    double fps = av_q2d(r);
    return std::isfinite(fps) && fps < 10000 ? fps : 0.0;
}

// Takes the longest duration known: a file of 4000000 units (4 s) with a stream of 2700 ticks of
// 1/600 s gives 4.5. Unknown durations count as 0.
double durationInSeconds(const AVFormatContext* fmt) {
    double d = 0;
    if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) d = double(fmt->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            d = std::max(d, double(st->duration) * av_q2d(st->time_base));
    }
    return std::isfinite(d) ? d : 0.0;
}

static double streamStart(const AVStream* stream) {
    return stream->start_time != AV_NOPTS_VALUE ? double(stream->start_time) * av_q2d(stream->time_base) : 0.0;
}

// With a time base of 1/600, a timestamp of 1200 in a stream starting at 600 gives 1.0.
double frameSeconds(const AVStream* stream, const AVFrame* frame) {
    int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (pts == AV_NOPTS_VALUE) return NAN;
    return double(pts) * av_q2d(stream->time_base) - streamStart(stream);
}

double packetSeconds(const AVStream* stream, const AVPacket* packet) {
    int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (pts == AV_NOPTS_VALUE) return NAN;
    return double(pts) * av_q2d(stream->time_base) - streamStart(stream);
}

int64_t secondsToStreamTime(const AVStream* stream, double seconds) {
    // The inverse of frameSeconds, so the stream's start is added back. The 1e-6 below absorbs
    // rounding: 28.9999999999 ticks become 29, not 28.
    double ticks = (seconds + streamStart(stream)) / av_q2d(stream->time_base);
    // Down, so that a seek never lands on a frame after the time.
    return std::isfinite(ticks) ? int64_t(std::floor(ticks + 1e-6)) : 0;
}

bool decodeFrameAt(AVFormatContext* fmt, AVStream* stream, AVCodecContext* codec, double seconds, AVFrame* scratch,
                   AVFrame* best, std::string* error) {
    // Goes to a key frame at or before the time, since later frames may need it to decode.
    av_seek_frame(fmt, stream->index, secondsToStreamTime(stream, seconds), AVSEEK_FLAG_BACKWARD);
    // Drops frames held from the old position and ends any draining by an earlier call, so the
    // decoder accepts packets again.
    avcodec_flush_buffers(codec);
    av_frame_unref(best);
    bool haveBest = false;
    Packet packet;
    bool draining = false;
    // Half a tick of slack so that a time on a frame boundary picks that frame.
    const double slack = 0.5 / 600;
    for (;;) {
        int err = avcodec_receive_frame(codec, scratch);
        if (err == 0) {
            double t = frameSeconds(stream, scratch);
            // At 24 frames a second and a time of 0.05, the frame at 0.0417 becomes best and the
            // one at 0.0833 ends the search. A first frame is kept even if it is later than the
            // time, and so is a frame without a timestamp.
            if (haveBest && std::isfinite(t) && t > seconds + slack) {
                av_frame_unref(scratch);
                return true;
            }
            av_frame_unref(best);
            // Moving needs an empty target, hence the unref before it; scratch is left empty for
            // the next receive.
            av_frame_move_ref(best, scratch);
            haveBest = true;
            continue;
        }
        if (err == AVERROR_EOF) break;
        if (err != AVERROR(EAGAIN)) {
            if (haveBest) return true;
            if (error) *error = "decode failed: " + errorString(err);
            return false;
        }
        if (draining) break;
        for (;;) {
            err = av_read_frame(fmt, packet.get());
            if (err < 0) {
                // A null packet makes the decoder hand out the frames it still holds, so a time
                // near the end gets its frame.
                avcodec_send_packet(codec, nullptr);
                draining = true;
                break;
            }
            if (packet.get()->stream_index != stream->index) {
                av_packet_unref(packet.get());
                continue;
            }
            err = avcodec_send_packet(codec, packet.get());
            av_packet_unref(packet.get());
            // A damaged packet is passed over, and decoding goes on with the next one.
            if (err < 0 && err != AVERROR(EAGAIN) && err != AVERROR_INVALIDDATA) {
                if (haveBest) return true;
                if (error) *error = "decode failed: " + errorString(err);
                return false;
            }
            break;
        }
    }
    if (!haveBest && error) *error = "no frame could be decoded";
    return haveBest;
}

bool convertToRGBA(const AVFrame* frame, int width, int height, uint8_t* dst, int dstStride, Scaling scaling) {
    // Setting a scaler up costs more than scaling a thumbnail: each thread keeps its last one of
    // each kind, and clips of one size and format share it.
    thread_local struct Scaler {
        SwsContext* context = nullptr;
        ~Scaler() { sws_freeContext(context); }
    } scalers[2];
    // One slot per kind, so alternating between them doesn't rebuild a scaler each time.
    Scaler& scaler = scalers[scaling == Scaling::point ? 1 : 0];
    // The result must replace the stored pointer: when a size or format differs, the old context
    // is freed and a new one returned, or null on failure.
    scaler.context = sws_getCachedContext(
        scaler.context, frame->width, frame->height, AVPixelFormat(frame->format), width, height, AV_PIX_FMT_RGBA,
        scaling == Scaling::point ? SWS_POINT : SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler.context) return false;
    // RGBA is packed into a single plane, so the other three stay empty.
    uint8_t* dstData[4] = {dst, nullptr, nullptr, nullptr};
    int dstLines[4] = {dstStride, 0, 0, 0};
    int rows = sws_scale(scaler.context, frame->data, frame->linesize, 0, frame->height, dstData, dstLines);
    return rows == height;
}

}  // namespace media::ffmpeg
