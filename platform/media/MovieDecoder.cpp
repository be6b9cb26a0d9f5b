#include "platform/media/MovieDecoder.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "platform/media/FFmpegSupport.h"
#include "platform/media/MediaAsset.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace media {

namespace {
std::atomic<int> gLiveThreads{0};
constexpr int kMaxConsecutiveErrors = 8;
constexpr double kEpsilon = 1e-6;
constexpr size_t kHapBatchBytes = size_t(32) << 20;
// A woken Hap thread reads on to this many windows of frames (within kHapBatchBytes): a wake-up
// costs its caller an inter-processor wake and the thread a start from cold caches, as much as
// dozens of packet reads.
constexpr int kHapBatchWindows = 8;
}  // namespace

struct MovieDecoder::Impl {
    ffmpeg::FormatContext format;
    ffmpeg::CodecContext codec;
    AVStream* stream = nullptr;
    ffmpeg::Packet packet;
    ffmpeg::Frame frame;
    SwsContext* sws = nullptr;
    std::vector<std::shared_ptr<VideoFrame>> spare;
    uint64_t serial = 0;
    // Decoding continues right after `continuesAfter` (seconds); NaN when the demuxer position
    // is unknown (after a backward fill) and the next forward fill must seek.
    double continuesAfter = NAN;
    // Frames from this time on are dropped as they arrive (a backward fill stops where the
    // buffer already has them).
    double keepBefore = INFINITY;
    bool draining = false;
    int errors = 0;
    std::shared_ptr<VideoFrame> previous;  // the last frame decoded in the current pass

    ~Impl() { sws_freeContext(sws); }
};

struct DecodedPicture {
    AVFrame* frame = av_frame_alloc();
    DecodedPicture() = default;
    DecodedPicture(const DecodedPicture&) = delete;
    DecodedPicture& operator=(const DecodedPicture&) = delete;
    ~DecodedPicture() { av_frame_free(&frame); }
};

const uint8_t* VideoFrame::rgbaPixels(std::vector<uint8_t>& scratch, std::string* error) const {
    const size_t bytes = size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4;
    const AVFrame* src = picture ? picture->frame : nullptr;
    if (kind != Kind::rgba || bytes == 0 || (!src && rgba.size() != bytes) ||
        (src && (src->width != width || src->height != height))) {
        if (error) *error = "frame data does not match its size";
        return nullptr;
    }
    if (!src) return rgba.data();
    scratch.resize(bytes);
    if (ffmpeg::convertToRGBA(src, width, height, scratch.data(), width * 4, ffmpeg::Scaling::point))
        return scratch.data();
    if (error) *error = "cannot convert the decoded frame";
    return nullptr;
}

bool VideoFrame::setHapPacket(std::shared_ptr<const uint8_t> packet, size_t size, std::string* error) {
    kind = Kind::hap;
    hapPacket = std::move(packet);
    hapPacketSize = hapPacket ? size : 0;
    if (!hap::parseFrame(hapBytes(), width, height, hapLayout, error)) {
        hapLayout.planes.clear();
        return false;
    }
    hapCode = hap::variantCode(hapLayout);
    return true;
}

bool VideoFrame::decodeHap(hap::DecodedFrame& out, hap::ChunkWorkers* workers, std::string* error) const {
    if (kind != Kind::hap || hapLayout.planes.empty()) {
        if (error) *error = "not a Hap frame";
        return false;
    }
    return hap::decompressFrame(hapBytes(), hapLayout, width, height, out, workers, error);
}

int MovieDecoder::liveThreadCount() { return gLiveThreads.load(); }

Ref<MovieDecoder> MovieDecoder::open(const std::string& path, std::string* error) {
    return open(path, Options{}, error);
}

Ref<MovieDecoder> MovieDecoder::open(const std::string& path, const Options& options, std::string* error) {
    std::string why;
    Ref<MediaAsset> asset = MediaAsset::open(path, &why);
    if (!asset) {
        if (error) *error = why;
        return nullptr;
    }
    // The asset's probe of the file is reused: the decoder reads from its format context.
    return start(*asset, asset->takeFormatContext(), options, error);
}

Ref<MovieDecoder> MovieDecoder::open(const Ref<MediaAsset>& asset, const Options& options, std::string* error) {
    if (!asset) {
        if (error) *error = "no movie";
        return nullptr;
    }
    ffmpeg::FormatContext format;
    if (asset->hasVideo() && asset->streamProbe() && format.reopen(*asset->streamProbe()))
        return start(*asset, std::move(format), options, error);
    return open(asset->path(), options, error);
}

int MovieDecoder::codecThreadsFor(const Options& options, int width, int height) {
    if (options.codecThreads > 0) return options.codecThreads;
    // Each frame thread holds a frame back: the first picture after an open or a jump waits for
    // as many packets as there are threads, all decoding at once (libavcodec's own choice, one
    // per core and one more, takes about nine times as long to a 720p H.264 movie's first frame
    // as one thread, and three to four times on a busy machine). One thread decodes a million
    // pixels at a few hundred frames a second, so a movie gets one for each million, up to eight
    // and the cores.
    const double pixels = double(std::max(width, 1)) * double(std::max(height, 1));
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(int(std::ceil(pixels / 1e6)), 1, std::min(8, cores));
}

Ref<MovieDecoder> MovieDecoder::start(const MediaAsset& asset, ffmpeg::FormatContext format, const Options& options,
                                      std::string* error) {
    const std::string& path = asset.path();
    auto fail = [&](const std::string& reason) -> Ref<MovieDecoder> {
        if (error) *error = reason;
        return nullptr;
    };
    if (!asset.hasVideo()) return fail("no video track in " + path);

    Ref<MovieDecoder> d = makeObject<MovieDecoder>();
    d->impl_ = std::make_unique<Impl>();
    d->path_ = path;
    d->options_ = options;
    d->options_.framesAhead = std::clamp(options.framesAhead, 1, 64);
    d->impl_->format = std::move(format);
    AVFormatContext* fmt = d->impl_->format.get();
    if (!fmt) return fail("cannot read " + path);
    int index = asset.videoTrack()->streamIndex;
    if (index < 0 || unsigned(index) >= fmt->nb_streams) return fail("video stream vanished from " + path);
    d->impl_->stream = fmt->streams[index];
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (int(i) != index) fmt->streams[i]->discard = AVDISCARD_ALL;
    d->width_ = asset.videoTrack()->width;
    d->height_ = asset.videoTrack()->height;
    d->fps_ = asset.nominalFrameRate();
    d->duration_ = asset.durationInSeconds();
    d->hap_ = asset.isHap();
    std::string why;
    if (!d->hap_ && !d->impl_->codec.open(d->impl_->stream, codecThreadsFor(d->options_, d->width_, d->height_), &why))
        return fail(why);
    d->running_ = true;
    gLiveThreads++;
    d->thread_ = std::thread([raw = d.get()] { raw->threadMain(); });
    return d;
}

MovieDecoder::~MovieDecoder() { MovieDecoder::prepareToBeDeleted(); }

void MovieDecoder::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    Object::prepareToBeDeleted();
}

std::string MovieDecoder::errorString() const {
    std::lock_guard<std::mutex> g(lock_);
    return error_;
}

std::string MovieDecoder::description() const {
    std::lock_guard<std::mutex> g(lock_);
    std::string s = "MovieDecoder " + path_ + " wanted " + std::to_string(wanted_) + " direction " +
                    std::to_string(direction_) + (atEnd_ ? " at end" : "") + (seekPending_ ? " seek pending" : "") +
                    " stalled " + std::to_string(backwardStalled_) + " seek target " + std::to_string(seekTarget_) +
                    (failed_ ? " failed: " + error_ : std::string()) + " decoded " + std::to_string(decoded_.load()) +
                    " frames";
    for (const auto& f : frames_) s += " " + std::to_string(f->time) + (std::isnan(f->nextTime) ? "" : "+");
    return s;
}

int MovieDecoder::framesBuffered() const {
    std::lock_guard<std::mutex> g(lock_);
    return int(frames_.size());
}

std::shared_ptr<const VideoFrame> MovieDecoder::frameForTime(double t, double rate) {
    if (!std::isfinite(t)) t = std::isnan(t) || t < 0 ? 0 : duration_;
    t = std::clamp(t, 0.0, std::max(0.0, duration_));
    std::lock_guard<std::mutex> g(lock_);
    if (stop_) return nullptr;
    const bool moved = t != wanted_;
    const double oldDirection = direction_;
    const bool seekWasPending = seekPending_;
    wanted_ = t;
    if (rate > 0)
        direction_ = 1;
    else if (rate < 0)
        direction_ = -1;
    const double frameLen = fps_ > 0 ? 1.0 / fps_ : 0.04;

    std::shared_ptr<VideoFrame> found;
    ptrdiff_t ahead = 0;  // buffered frames after t
    if (!frames_.empty()) {
        // The last frame that starts at or before t (binary search; always ends).
        auto it = std::upper_bound(frames_.begin(), frames_.end(), t + kEpsilon,
                                   [](double v, const std::shared_ptr<VideoFrame>& f) { return v < f->time; });
        ahead = frames_.end() - it;
        if (it == frames_.begin()) {
            // Before the first buffered frame: the movie's own first frame counts from 0.
            if (frames_.front()->serial == firstSerialAfterSeek_ && seekTarget_ <= t + kEpsilon)
                found = frames_.front();
        } else {
            auto prev = std::prev(it);
            bool covered = t + kEpsilon < (*prev)->time + (*prev)->duration;
            if (!covered && it == frames_.end()) covered = atEnd_;
            // A gap before the next buffered frame is the stream's own when that frame was
            // decoded right after this one; otherwise a frame is missing there.
            if (!covered && it != frames_.end()) {
                covered = (*prev)->nextTime >= (*it)->time - kEpsilon;
                if (!covered && !seekPending_) {
                    seekPending_ = true;
                    seekTo_ = t;
                }
            }
            if (covered) found = *prev;
        }
    }
    if (!found && !seekPending_) {
        double lo = frames_.empty() ? NAN : frames_.front()->time;
        double hi = frames_.empty() ? NAN : frames_.back()->time + frames_.back()->duration;
        double reach = options_.framesAhead * frameLen + 0.5;
        // Backwards, a time at or past the buffer's end is never filled (fills go before the
        // earliest frame): it takes a seek.
        bool far = frames_.empty() ? (moved || !busy_)
                                   : (direction_ >= 0 ? (t < lo - kEpsilon || t > hi + reach)
                                                      : (t > hi - kEpsilon || t < lo - reach));
        // A seek's pass is still decoding up to its target: a time near that target comes soon.
        if (seekPassRunning_ && std::fabs(t - seekTarget_) <= reach) far = false;
        if (far && !(frames_.empty() && atEnd_ && seekTarget_ == t)) {
            seekPending_ = true;
            seekTo_ = t;
        }
    }
    // The thread only has new work when the asked time or direction moved or a seek came up.
    bool wake = moved || direction_ != oldDirection || (seekPending_ && !seekWasPending);
    // A Hap frame costs its thread little beside the wake-up: playing on, it is woken once half
    // the window is left, and reads a batch of frames at once (decodeStep).
    if (wake && hap_ && found && !seekPending_ && direction_ > 0 && direction_ == oldDirection &&
        2 * ahead > options_.framesAhead)
        wake = false;
    if (wake) wake_.notify_all();
    return found;
}

void MovieDecoder::recycle(std::shared_ptr<VideoFrame> frame) {
    if (!frame || frame.use_count() != 1) return;
    frame->picture.reset();  // its buffer goes back to the codec
    if (impl_->spare.size() < 4) impl_->spare.push_back(std::move(frame));
}

bool MovieDecoder::insert(std::shared_ptr<VideoFrame> frame) {
    if (frame->time >= impl_->keepBefore) return false;
    auto it = std::lower_bound(frames_.begin(), frames_.end(), frame->time,
                               [](const std::shared_ptr<VideoFrame>& f, double v) { return f->time < v; });
    if (it != frames_.end() && std::fabs((*it)->time - frame->time) < kEpsilon) return false;
    if (frames_.empty()) firstSerialAfterSeek_ = frame->serial;
    frames_.insert(it, std::move(frame));
    return true;
}

void MovieDecoder::trim() {
    const size_t cap = size_t(options_.framesAhead) * (hap_ ? kHapBatchWindows : 2) + 4;
    if (direction_ >= 0) {
        // Frames already passed: the front goes once the next one is on screen.
        while (frames_.size() >= 2 && frames_[1]->time <= wanted_ + kEpsilon) {
            recycle(std::move(frames_.front()));
            frames_.pop_front();
        }
        while (frames_.size() > cap) {
            recycle(std::move(frames_.back()));
            frames_.pop_back();
            impl_->continuesAfter = NAN;
            atEnd_ = false;  // the buffer no longer reaches the stream's end
        }
    } else {
        while (frames_.size() >= 2 && frames_.back()->time > wanted_ + kEpsilon) {
            recycle(std::move(frames_.back()));
            frames_.pop_back();
            impl_->continuesAfter = NAN;
            atEnd_ = false;
        }
        while (frames_.size() > cap) {
            recycle(std::move(frames_.front()));
            frames_.pop_front();
        }
    }
}

void MovieDecoder::reposition(double seconds) {
    Impl& m = *impl_;
    m.previous.reset();
    av_seek_frame(m.format.get(), m.stream->index, ffmpeg::secondsToStreamTime(m.stream, seconds),
                  AVSEEK_FLAG_BACKWARD);
    if (!hap_) avcodec_flush_buffers(m.codec.get());
    m.draining = false;
    m.errors = 0;
    seeks_++;
}

MovieDecoder::Step MovieDecoder::decodeNext(std::shared_ptr<VideoFrame>& out, std::string& why) {
    Impl& m = *impl_;
    const double frameLen = fps_ > 0 ? 1.0 / fps_ : 0.04;
    auto take = [&] {
        std::shared_ptr<VideoFrame> f;
        if (!m.spare.empty()) {
            f = std::move(m.spare.back());
            m.spare.pop_back();
        } else {
            f = std::make_shared<VideoFrame>();
        }
        f->serial = ++m.serial;
        f->nextTime = NAN;
        f->hapPacket.reset();
        f->picture.reset();
        return f;
    };
    for (;;) {
        if (!hap_) {
            int err = avcodec_receive_frame(m.codec.get(), m.frame.get());
            if (err == 0) {
                AVFrame* src = m.frame.get();
                if (src->width <= 0 || src->height <= 0 || src->width > kMaxFrameDimension ||
                    src->height > kMaxFrameDimension) {
                    av_frame_unref(src);
                    why = "decoded frame size out of range";
                    return Step::error;
                }
                // The scaler is set up here for every picture (cached: the frames of a movie share
                // it), so a picture it cannot convert is refused here, wherever it is converted.
                m.sws = sws_getCachedContext(m.sws, src->width, src->height, AVPixelFormat(src->format), src->width,
                                             src->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
                if (!m.sws) {
                    av_frame_unref(src);
                    why = "cannot convert the decoded frame";
                    return Step::error;
                }
                std::shared_ptr<VideoFrame> f = take();
                f->kind = VideoFrame::Kind::rgba;
                f->width = src->width;
                f->height = src->height;
                double t = ffmpeg::frameSeconds(m.stream, src);
                f->time = std::isfinite(t) ? t : 0;
                double d = src->pkt_duration > 0 ? double(src->pkt_duration) * av_q2d(m.stream->time_base) : frameLen;
                f->duration = std::isfinite(d) && d > 0 ? d : frameLen;
                // A picture of 8-bit samples is converted where it is uploaded (rgbaPixels), so
                // that the core that writes its RGBA rows also uploads them, in about the upload's
                // time. Deeper samples take several times that: they are converted here, off the
                // caller's pass.
                const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(src->format));
                auto picture = desc && desc->comp[0].depth <= 8 ? std::make_shared<DecodedPicture>() : nullptr;
                if (picture && picture->frame) {
                    f->rgba.clear();
                    av_frame_move_ref(picture->frame, src);
                    f->picture = std::move(picture);
                } else {
                    f->rgba.resize(size_t(f->width) * f->height * 4);
                    uint8_t* dst[4] = {f->rgba.data(), nullptr, nullptr, nullptr};
                    int lines[4] = {f->width * 4, 0, 0, 0};
                    bool ok = sws_scale(m.sws, src->data, src->linesize, 0, src->height, dst, lines) == f->height;
                    av_frame_unref(src);
                    if (!ok) {
                        why = "cannot convert the decoded frame";
                        return Step::error;
                    }
                }
                out = std::move(f);
                return Step::frame;
            }
            if (err == AVERROR_EOF) return Step::end;
            if (err != AVERROR(EAGAIN)) {
                why = "decode failed: " + ffmpeg::errorString(err);
                return Step::error;
            }
            if (m.draining) return Step::end;
        }
        AVPacket* pkt = m.packet.get();
        int err = av_read_frame(m.format.get(), pkt);
        if (err == AVERROR_EOF || (err < 0 && avio_feof(m.format.get()->pb))) {
            if (hap_) return Step::end;
            avcodec_send_packet(m.codec.get(), nullptr);
            m.draining = true;
            continue;
        }
        if (err < 0) {
            why = "read failed: " + ffmpeg::errorString(err);
            return Step::error;
        }
        if (pkt->stream_index != m.stream->index) {
            av_packet_unref(pkt);
            continue;
        }
        if (hap_) {
            std::shared_ptr<VideoFrame> f = take();
            f->kind = VideoFrame::Kind::hap;
            f->width = width_;
            f->height = height_;
            double t = ffmpeg::packetSeconds(m.stream, pkt);
            f->time = std::isfinite(t) ? t : 0;
            double d = pkt->duration > 0 ? double(pkt->duration) * av_q2d(m.stream->time_base) : frameLen;
            f->duration = std::isfinite(d) && d > 0 ? d : frameLen;
            // The packet's buffer is kept, not copied; its planes are decompressed where they
            // are uploaded.
            std::shared_ptr<const uint8_t> bytes;
            if (AVBufferRef* ref = pkt->buf ? av_buffer_ref(pkt->buf) : nullptr) {
                bytes =
                    std::shared_ptr<const uint8_t>(pkt->data, [ref](const uint8_t*) mutable { av_buffer_unref(&ref); });
            } else {
                auto copy = std::make_shared<std::vector<uint8_t>>(pkt->data, pkt->data + pkt->size);
                bytes = std::shared_ptr<const uint8_t>(copy, copy->data());
            }
            std::string hapError;
            bool ok = f->setHapPacket(std::move(bytes), size_t(pkt->size), &hapError);
            av_packet_unref(pkt);
            if (!ok) {
                f->hapPacket.reset();
                recycle(std::move(f));
                why = "bad Hap frame: " + hapError;
                return Step::error;
            }
            out = std::move(f);
            return Step::frame;
        }
        err = avcodec_send_packet(m.codec.get(), pkt);
        av_packet_unref(pkt);
        if (err < 0 && err != AVERROR(EAGAIN)) {
            why = "decode failed: " + ffmpeg::errorString(err);
            return Step::error;
        }
    }
}

void MovieDecoder::repositionUnlocked(std::unique_lock<std::mutex>& lock, double seconds) {
    busy_ = true;
    lock.unlock();
    reposition(seconds);
    lock.lock();
    busy_ = false;
}

bool MovieDecoder::decodeStep(std::unique_lock<std::mutex>& lock) {
    Impl& m = *impl_;
    const double frameLen = fps_ > 0 ? 1.0 / fps_ : 0.04;
    trim();

    // One decode pass: frames go in until `until` says stop, or the stream ends.
    auto pass = [&](auto until) {
        for (;;) {
            if (stop_ || seekPending_) return;
            busy_ = true;
            lock.unlock();
            std::shared_ptr<VideoFrame> f;
            std::string why;
            Step s = decodeNext(f, why);
            lock.lock();
            busy_ = false;
            if (s == Step::frame) {
                m.errors = 0;
                decoded_++;
                double t = f->time;
                if (m.previous && m.previous->time < t) m.previous->nextTime = t;
                m.previous = f;
                if (insert(f)) {
                    m.continuesAfter = t;
                    trim();
                } else {
                    recycle(std::move(f));
                }
                if (until(t)) return;
                continue;
            }
            if (s == Step::error) {
                if (++m.errors < kMaxConsecutiveErrors) continue;
                error_ = why;
                failed_ = true;
            }
            // The end (or a stream that broke off): frames end where decoding stopped.
            atEnd_ = true;
            double last = frames_.empty() ? 0 : frames_.back()->time + frames_.back()->duration;
            if (!failed_ && duration_ > 0 && last < duration_ - 2 * frameLen && std::isfinite(m.continuesAfter) &&
                m.keepBefore == INFINITY) {
                error_ = "the stream ended at " + std::to_string(last) + " s of " + std::to_string(duration_) + " s";
                failed_ = true;
            }
            return;
        }
    };

    if (seekPending_) {
        double target = seekTo_;
        seekPending_ = false;
        for (auto& f : frames_) recycle(std::move(f));
        frames_.clear();
        atEnd_ = false;
        seekTarget_ = target;
        backwardStalled_ = -1;
        m.keepBefore = INFINITY;
        repositionUnlocked(lock, target);
        m.continuesAfter = -INFINITY;
        // Until the frame after the target is in: the one on screen then exists.
        seekPassRunning_ = true;
        pass([&](double t) { return t > target + kEpsilon; });
        seekPassRunning_ = false;
        return true;
    }
    if (direction_ >= 0) {
        if (atEnd_) return false;
        int ahead = 0;
        size_t bytesAhead = 0;
        for (const auto& f : frames_)
            if (f->time > wanted_ + kEpsilon) {
                ++ahead;
                bytesAhead += f->hapPacketSize;
            }
        // A Hap frame costs a packet read, its wake-up more than that: woken once half the
        // window is left (frameForTime), the thread reads on to kHapBatchWindows windows in one
        // go while those packets stay within kHapBatchBytes.
        const bool batch = hap_ && ahead < kHapBatchWindows * options_.framesAhead && bytesAhead < kHapBatchBytes;
        if (ahead >= options_.framesAhead && !batch) return false;
        if (!std::isfinite(m.continuesAfter) && m.continuesAfter != -INFINITY) {
            double from = frames_.empty() ? wanted_ : frames_.back()->time;
            m.keepBefore = INFINITY;
            repositionUnlocked(lock, from);
            m.continuesAfter = -INFINITY;
            return true;
        }
        pass([](double) { return true; });
        return true;
    }
    // Backwards: fill the frames before the earliest one from the keyframe before them.
    if (frames_.empty()) return false;
    double first = frames_.front()->time;
    int behind =
        int(std::count_if(frames_.begin(), frames_.end(), [&](const auto& f) { return f->time < wanted_ - kEpsilon; }));
    if (behind >= options_.framesAhead || first <= kEpsilon || backwardStalled_ == first) return false;
    const int room = std::max(1, options_.framesAhead * 2 + 4 - int(frames_.size()));
    double span = std::min(room, options_.framesAhead) * frameLen;
    // A seek can land on a key frame shown after its target (reordered frames): reach further
    // back until something earlier comes out, or the start was tried.
    for (int attempt = 0; attempt < 6; ++attempt, span *= 4) {
        double from = std::max(0.0, first - span);
        m.keepBefore = first - kEpsilon;
        repositionUnlocked(lock, from);
        atEnd_ = false;
        pass([&](double t) { return t >= first - kEpsilon; });
        if (stop_ || seekPending_ || frames_.empty() || frames_.front()->time < first - kEpsilon) break;
        if (from <= 0) {
            backwardStalled_ = first;  // nothing earlier decodes
            break;
        }
    }
    atEnd_ = false;
    m.keepBefore = INFINITY;
    m.continuesAfter = NAN;
    return true;
}

void MovieDecoder::threadMain() {
    std::unique_lock<std::mutex> lock(lock_);
    while (!stop_) {
        if (!decodeStep(lock) && !stop_) wake_.wait(lock);
    }
    lock.unlock();
    running_ = false;
    gLiveThreads--;
}

}  // namespace media
