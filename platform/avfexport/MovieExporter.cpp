#include "platform/avfexport/MovieExporter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/basics/ThreadPriority.h"
#include "platform/foundation/Log.h"
#include "platform/media/FFmpegSupport.h"

namespace {
constexpr uint32_t fourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

struct VideoCodec {
    const char* identifier;
    const char* encoder;
    AVPixelFormat pixelFormat;
    int sizeStep;  // width and height are made multiples of it
    const char* option;
    const char* value;
};
const VideoCodec kVideoCodecs[] = {
    {"jpeg", "mjpeg", AV_PIX_FMT_YUVJ420P, 2, nullptr, nullptr},
    {"avc1", "libx264", AV_PIX_FMT_YUV420P, 2, "preset", "veryfast"},
    {"apcn", "prores_ks", AV_PIX_FMT_YUV422P10LE, 2, "profile", "2"},
    {"ap4h", "prores_ks", AV_PIX_FMT_YUVA444P10LE, 1, "profile", "4"},
    {"Hap1", "hap", AV_PIX_FMT_RGBA, 4, "format", "hap"},
    {"Hap5", "hap", AV_PIX_FMT_RGBA, 4, "format", "hap_alpha"},
    {"HapY", "hap", AV_PIX_FMT_RGBA, 4, "format", "hap_q"},
};

const VideoCodec* videoCodec(const std::string& identifier) {
    for (const VideoCodec& c : kVideoCodecs)
        if (identifier == c.identifier) return &c;
    return nullptr;
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A fragment is closed every half second of the recording: with the encoder's own delay, a
// process killed at any moment loses at most about the last second.
constexpr double kFragmentSeconds = 0.5;

// The movie's bytes on their way to the file. The muxer writes into it as into a file; what it
// wrote reaches the file only at commit(), the header, a whole fragment or the trailer at once,
// in one write at the file's end. So a process killed at any moment leaves the header and whole
// fragments, never the start of a fragment whose samples are missing.
class FragmentSink {
public:
    ~FragmentSink() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool open(const std::string& path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) error_ = AVERROR(errno);
        return fd_ >= 0;
    }
    int error() const { return error_; }

    static int write(void* opaque, uint8_t* data, int size) {
        return static_cast<FragmentSink*>(opaque)->put(data, size);
    }
    static int64_t seek(void* opaque, int64_t offset, int whence) {
        return static_cast<FragmentSink*>(opaque)->moveTo(offset, whence);
    }

    // Writes what was put since the last commit; false on a write error, the file then cut back
    // to its last whole piece. A kill can still cut the write itself short: a fragment goes in
    // with its index atom marked as free space, and is named a fragment only once its samples
    // are all in the file, so a reader never meets an index of samples that are not there.
    bool commit() {
        if (error_ < 0) return false;
        const bool fragment = pending_.size() >= 8 && std::memcmp(pending_.data() + 4, "moof", 4) == 0;
        if (fragment) std::memcpy(pending_.data() + 4, "free", 4);
        bool ok = writeAt(pending_.data(), pending_.size(), committed_);
        if (ok && fragment) ok = writeAt(reinterpret_cast<const uint8_t*>("moof"), 4, committed_ + 4);
        if (!ok) {
            const int cut = ::ftruncate(fd_, off_t(committed_));  // nothing more to do when it fails
            (void)cut;
            return false;
        }
        committed_ += int64_t(pending_.size());
        pending_.clear();
        return true;
    }

private:
    bool writeAt(const uint8_t* data, size_t size, int64_t at) {
        for (size_t done = 0; done < size;) {
            const ssize_t n = ::pwrite(fd_, data + done, size - done, off_t(at + int64_t(done)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error_ = AVERROR(n < 0 ? errno : ENOSPC);
                return false;
            }
            done += size_t(n);
        }
        return true;
    }
    int put(const uint8_t* data, int size) {
        if (error_ < 0) return error_;
        if (size <= 0) return 0;
        int64_t at = position_;
        size_t n = size_t(size);
        // A patch of bytes already in the file (a size filled in afterwards) goes there at once.
        if (at < committed_) {
            const size_t before = size_t(std::min<int64_t>(committed_ - at, int64_t(n)));
            if (!writeAt(data, before, at)) return error_;
            data += before;
            n -= before;
            at += int64_t(before);
        }
        const size_t offset = size_t(at - committed_);
        if (pending_.size() < offset + n) pending_.resize(offset + n);
        std::memcpy(pending_.data() + offset, data, n);
        position_ = at + int64_t(n);
        return size;
    }
    int64_t moveTo(int64_t offset, int whence) {
        const int64_t end = committed_ + int64_t(pending_.size());
        switch (whence & ~AVSEEK_FORCE) {
            case AVSEEK_SIZE: return end;
            case SEEK_SET: break;
            case SEEK_CUR: offset += position_; break;
            case SEEK_END: offset += end; break;
            default: return AVERROR(EINVAL);
        }
        if (offset < 0) return AVERROR(EINVAL);
        position_ = offset;
        return offset;
    }

    int fd_ = -1;
    int error_ = 0;
    int64_t committed_ = 0;         // bytes in the file
    int64_t position_ = 0;          // where the next put goes
    std::vector<uint8_t> pending_;  // the bytes from committed_ on
};
}  // namespace

struct MovieExporter::Encoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    FragmentSink sink;
    int64_t lastVideoPts = -1;
    // Audio: samples of the written channel count waiting for a full encoder frame, and the
    // sample position of the next one in the file.
    std::vector<float> pendingAudio;
    int64_t nextAudioSample = -1;
    int audioChannels = 0;
    bool failed = false;

    ~Encoder() {
        sws_freeContext(scaler);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            closeOutput();
            avformat_free_context(format);
        }
    }

    void closeOutput() {
        if (!format->pb) return;
        av_freep(&format->pb->buffer);
        avio_context_free(&format->pb);
    }

    // Everything queued so far, to the end of a fragment, into the file.
    bool cutFragment() {
        int r = av_interleaved_write_frame(format, nullptr);
        if (r >= 0) r = av_write_frame(format, nullptr);
        if (r < 0) {
            KXLog("\t\terr: movie write failed: %s", errorText(r).c_str());
            return false;
        }
        avio_flush(format->pb);
        if (!sink.commit()) {
            KXLog("\t\terr: movie write failed: %s", errorText(sink.error()).c_str());
            return false;
        }
        return true;
    }

    bool drain(AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) {
                KXLog("\t\terr: movie encoder failed: %s", errorText(r).c_str());
                return false;
            }
            // A video frame lasts one frame period: 100 units of the timescale.
            if (packet->duration == 0 && codec == video) packet->duration = 100;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int w = av_interleaved_write_frame(format, packet);
            av_packet_unref(packet);
            if (w < 0) {
                KXLog("\t\terr: movie write failed: %s", errorText(w).c_str());
                return false;
            }
        }
    }

    bool encodeVideo(const MovieFrame& f, int64_t pts) {
        if (pts <= lastVideoPts) return true;  // two frames in one time slot: the first one stays
        if (av_frame_make_writable(picture) < 0) return false;
        scaler = sws_getCachedContext(scaler, f.width, f.height, AV_PIX_FMT_RGBA, picture->width, picture->height,
                                      AVPixelFormat(picture->format), SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return false;
        const uint8_t* src[1] = {f.pixels.data()};
        const int stride[1] = {int(f.bytesPerRow)};
        sws_scale(scaler, src, stride, 0, f.height, picture->data, picture->linesize);
        picture->pts = pts;
        lastVideoPts = pts;
        return avcodec_send_frame(video, picture) >= 0 && drain(video, videoStream);
    }

    // Samples already converted to audioChannels; encodes every full frame.
    bool encodeAudio(bool flush) {
        const int per = audio->frame_size > 0 ? audio->frame_size : 1024;
        const size_t ch = size_t(audioChannels);
        while (pendingAudio.size() >= size_t(per) * ch || (flush && !pendingAudio.empty())) {
            const int n = int(std::min(pendingAudio.size() / ch, size_t(per)));
            if (av_frame_make_writable(sound) < 0) return false;
            sound->nb_samples = n;
            const float* s = pendingAudio.data();
            for (int i = 0; i < n; ++i)
                for (size_t c = 0; c < ch; ++c) {
                    const float v = std::clamp(s[size_t(i) * ch + c], -1.0f, 1.0f);
                    switch (audio->sample_fmt) {
                        case AV_SAMPLE_FMT_S16:
                            reinterpret_cast<int16_t*>(sound->data[0])[size_t(i) * ch + c] =
                                int16_t(std::lrint(v * 32767));
                            break;
                        case AV_SAMPLE_FMT_S16P:
                            reinterpret_cast<int16_t*>(sound->data[c])[i] = int16_t(std::lrint(v * 32767));
                            break;
                        case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(sound->data[c])[i] = v; break;
                        default: return false;
                    }
                }
            pendingAudio.erase(pendingAudio.begin(), pendingAudio.begin() + ptrdiff_t(size_t(n) * ch));
            sound->pts = nextAudioSample;
            nextAudioSample += n;
            if (avcodec_send_frame(audio, sound) < 0 || !drain(audio, audioStream)) return false;
        }
        return true;
    }
};

Ref<MovieExporter> MovieExporter::make() { return makeObject<MovieExporter>(); }

MovieExporter::~MovieExporter() {
    // The writer holds the exporter until its end was reported; the last release may be its own.
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else if (thread_.joinable()) {
        {
            std::lock_guard guard(lock_);
            stopRequested_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
}

bool MovieExporter::isKnownVideoCodec(const std::string& codec) { return videoCodec(codec) != nullptr; }

bool MovieExporter::isKnownAudioFormat(uint32_t f) {
    return f == fourCC("lpcm") || f == fourCC("aac ") || f == fourCC("alac");
}

void MovieExporter::setDelegate(const std::shared_ptr<MovieExporterDelegate>& delegate) {
    std::lock_guard guard(lock_);
    delegate_ = delegate;
}

bool MovieExporter::startExportingToFile(const std::string& path, const std::optional<MovieAudioSettings>& audio,
                                         const MovieVideoSettings& video) {
    if (objectDeleted() || started_.load()) return false;
    const VideoCodec* vc = videoCodec(video.codec);
    if (path.empty() || !vc) {
        KXLog("\t\terr: movie export refused: %s", path.empty() ? "no path" : ("codec " + video.codec).c_str());
        return false;
    }
    if (video.width < 1 || video.height < 1 || video.width > 16384 || video.height > 16384 || video.timescale < 1) {
        KXLog("\t\terr: movie export refused: size %d x %d, timescale %d", video.width, video.height,
              int(video.timescale));
        return false;
    }
    media::ffmpeg::setUp();
    auto e = std::make_unique<Encoder>();
    if (avformat_alloc_output_context2(&e->format, nullptr, "mov", path.c_str()) < 0 || !e->format) return false;

    const AVCodec* codec = avcodec_find_encoder_by_name(vc->encoder);
    if (!codec) {
        KXLog("\t\terr: movie export: no %s encoder", vc->encoder);
        return false;
    }
    e->video = avcodec_alloc_context3(codec);
    const int step = vc->sizeStep;
    e->video->width = std::max(step, video.width / step * step);
    e->video->height = std::max(step, video.height / step * step);
    e->video->pix_fmt = vc->pixelFormat;
    e->video->time_base = AVRational{1, video.timescale};
    e->video->framerate = AVRational{video.timescale, 100};
    if (e->format->oformat->flags & AVFMT_GLOBALHEADER) e->video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const double quality = std::clamp(video.quality, 0.0, 1.0);
    if (std::strcmp(vc->encoder, "mjpeg") == 0) {
        e->video->flags |= AV_CODEC_FLAG_QSCALE;
        e->video->global_quality = int(std::lrint((2 + (1 - quality) * 29) * FF_QP2LAMBDA));
    }
    if (std::strcmp(vc->encoder, "libx264") == 0) {
        e->video->gop_size = std::max(1, video.timescale / 100);
        // No reordered frames: with them, frames a second or more apart beside sound made the
        // fragmenting muxer abort the process on decreasing decode times.
        e->video->max_b_frames = 0;
        av_opt_set(e->video->priv_data, "profile", "high", 0);
        // No look-ahead and threads that share each frame: a frame leaves the encoder as it
        // goes in, so the fragment closed next holds it (frame threads and look-ahead held the
        // last second or more inside the encoder, lost to a kill).
        av_opt_set(e->video->priv_data, "tune", "zerolatency", 0);
        e->video->thread_count = 0;
    }
    if (vc->option) av_opt_set(e->video->priv_data, vc->option, vc->value, 0);
    // The other encoders share each frame among threads (no delay); ProRes, whose slices are
    // written one after another, encodes four frames at once (four frames' delay) or it falls
    // behind a 720p canvas. x264 chooses its own threads above.
    if (std::strcmp(vc->encoder, "prores_ks") == 0) {
        e->video->thread_count = 4;
        e->video->thread_type = FF_THREAD_FRAME;
    } else if (std::strcmp(vc->encoder, "libx264") != 0) {
        e->video->thread_count = 0;
        e->video->thread_type = FF_THREAD_SLICE;
    }
    if (std::strcmp(vc->encoder, "hap") == 0 && quality < 0.5 && std::strcmp(vc->value, "hap_q") != 0)
        av_opt_set(e->video->priv_data, "compressor", "none", 0);
    if (int r = avcodec_open2(e->video, codec, nullptr); r < 0) {
        KXLog("\t\terr: movie export: %s did not open: %s", vc->encoder, errorText(r).c_str());
        return false;
    }
    e->videoStream = avformat_new_stream(e->format, nullptr);
    e->videoStream->time_base = e->video->time_base;
    avcodec_parameters_from_context(e->videoStream->codecpar, e->video);
    e->picture = av_frame_alloc();
    e->picture->format = e->video->pix_fmt;
    e->picture->width = e->video->width;
    e->picture->height = e->video->height;
    if (av_frame_get_buffer(e->picture, 0) < 0) return false;

    if (audio) {
        const char* name = audio->format == fourCC("lpcm")   ? "pcm_s16le"
                           : audio->format == fourCC("aac ") ? "aac"
                           : audio->format == fourCC("alac") ? "alac"
                                                             : nullptr;
        const AVCodec* ac = name ? avcodec_find_encoder_by_name(name) : nullptr;
        if (!ac || audio->sampleRate < 1 || audio->sampleRate > 384000 || audio->channels < 1 || audio->channels > 16) {
            KXLog("\t\terr: movie export refused: audio format %u, %d Hz, %d channels", unsigned(audio->format),
                  audio->sampleRate, audio->channels);
            return false;
        }
        e->audio = avcodec_alloc_context3(ac);
        e->audio->sample_rate = audio->sampleRate;
        e->audioChannels = audio->channels;
        av_channel_layout_default(&e->audio->ch_layout, audio->channels);
        e->audio->sample_fmt = ac->sample_fmts ? ac->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        if (std::strcmp(name, "alac") == 0) e->audio->sample_fmt = AV_SAMPLE_FMT_S16P;
        e->audio->time_base = AVRational{1, audio->sampleRate};
        if (e->format->oformat->flags & AVFMT_GLOBALHEADER) e->audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int r = avcodec_open2(e->audio, ac, nullptr); r < 0) {
            KXLog("\t\terr: movie export: %s did not open: %s", name, errorText(r).c_str());
            return false;
        }
        e->audioStream = avformat_new_stream(e->format, nullptr);
        e->audioStream->time_base = e->audio->time_base;
        avcodec_parameters_from_context(e->audioStream->codecpar, e->audio);
        e->sound = av_frame_alloc();
        e->sound->format = e->audio->sample_fmt;
        e->sound->sample_rate = e->audio->sample_rate;
        av_channel_layout_default(&e->sound->ch_layout, audio->channels);
        e->sound->nb_samples = e->audio->frame_size > 0 ? e->audio->frame_size : 1024;
        if (av_frame_get_buffer(e->sound, 0) < 0) return false;
    }
    e->packet = av_packet_alloc();
    if (!e->sink.open(path)) {
        KXLog("\t\terr: movie export: could not open %s: %s", path.c_str(), errorText(e->sink.error()).c_str());
        return false;
    }
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    e->format->pb = buffer ? avio_alloc_context(buffer, kBufferSize, 1, &e->sink, nullptr, &FragmentSink::write,
                                                &FragmentSink::seek)
                           : nullptr;
    if (!e->format->pb) {
        av_freep(&buffer);
        return false;
    }
    e->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Fragments are cut by the writer (cutFragment); the header goes to the file at once, so
    // the file is a movie from its start.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "empty_moov+default_base_moof+frag_custom", 0);
    const int header = avformat_write_header(e->format, &options);
    av_dict_free(&options);
    if (header >= 0) avio_flush(e->format->pb);
    if (header < 0 || !e->sink.commit()) {
        KXLog("\t\terr: movie export: could not write %s: %s", path.c_str(),
              errorText(header < 0 ? header : e->sink.error()).c_str());
        return false;
    }
    path_ = path;
    hasAudio_ = e->audio != nullptr;
    encoder_ = std::move(e);
    started_.store(true);
    thread_ = std::thread([self = selfRef<MovieExporter>()]() mutable {
        self->run();
        self.reset();
    });
    return true;
}

void MovieExporter::exportVideoFrame(std::shared_ptr<const MovieFrame> frame, double seconds) {
    if (!frame || frame->width < 1 || frame->height < 1 || !std::isfinite(seconds)) return;
    bool slow = false;
    {
        std::lock_guard guard(lock_);
        if (!started_.load() || stopRequested_) return;
        if (queuedFrames_ >= maxQueuedFrames_.load()) {
            framesDropped_.fetch_add(1);
            slow = !slowReported_.exchange(true);
        } else {
            ++queuedFrames_;
            haveFirstFrame_ = true;
            jobs_.push_back(Job{std::move(frame), {}, 0, seconds});
        }
    }
    if (slow)
        if (auto d = delegate_.lock()) d->exporterReportsSlowDrive(*this);
    wake_.notify_one();
}

void MovieExporter::exportAudio(const float* samples, size_t frames, int inputChannels, double seconds) {
    if (!samples || frames == 0 || inputChannels < 1 || !std::isfinite(seconds)) return;
    {
        std::lock_guard guard(lock_);
        if (!started_.load() || stopRequested_ || !haveFirstFrame_ || !hasAudio_) return;
        Job job;
        job.audio.assign(samples, samples + frames * size_t(inputChannels));
        job.audioChannels = inputChannels;
        job.seconds = seconds;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void MovieExporter::stopExporting() {
    {
        std::lock_guard guard(lock_);
        if (!started_.load()) return;
        stopRequested_ = true;
    }
    wake_.notify_all();
}

bool MovieExporter::waitUntilFinished(double seconds) {
    std::unique_lock guard(lock_);
    if (!started_.load()) return true;
    return done_.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return finished_.load(); });
}

void MovieExporter::prepareToBeDeleted() {
    if (objectDeleted()) return;
    stopExporting();
    waitUntilFinished(10);
    Object::prepareToBeDeleted();
}

void MovieExporter::run() {
    threadpriority::normal();
    Encoder& e = *encoder_;
    double firstFrameSeconds = 0, fragmentStart = 0;
    bool haveFirst = false;
    for (;;) {
        Job job;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [&] { return stopRequested_ || !jobs_.empty(); });
            if (jobs_.empty()) break;  // stopped and drained
            job = std::move(jobs_.front());
            jobs_.pop_front();
            if (job.frame) --queuedFrames_;
        }
        if (e.failed) {
            failed_.store(true);
            continue;
        }
        if (job.frame) {
            if (!haveFirst) {
                haveFirst = true;
                firstFrameSeconds = job.seconds;
            }
            const double t = job.seconds - firstFrameSeconds;
            const int64_t pts = int64_t(std::floor(t * e.video->time_base.den + 1e-6));
            if (!e.encodeVideo(*job.frame, pts))
                e.failed = true;
            else
                framesWritten_.fetch_add(1);
        } else if (haveFirst && e.audio) {
            // Kept on the frames' clock: a block more than 20 ms off the running position is
            // trimmed, or the gap before it filled with silence. Converted to the written
            // channel count: extra channels dropped, mono repeated.
            const size_t n = job.audio.size() / size_t(job.audioChannels);
            const double t = job.seconds - firstFrameSeconds;
            const int64_t first = int64_t(std::llround(t * e.audio->sample_rate));
            const int64_t tolerance = e.audio->sample_rate / 50;
            const size_t out = size_t(e.audioChannels);
            if (e.nextAudioSample < 0) e.nextAudioSample = std::max<int64_t>(first, 0);
            const int64_t position = e.nextAudioSample + int64_t(e.pendingAudio.size() / out);
            size_t skip = 0;
            if (first < position - tolerance)
                skip = size_t(std::min<int64_t>(position - first, int64_t(n)));
            else if (first > position + tolerance)
                e.pendingAudio.insert(e.pendingAudio.end(), size_t(first - position) * out, 0.0f);
            for (size_t i = skip; i < n; ++i)
                for (size_t c = 0; c < out; ++c)
                    e.pendingAudio.push_back(
                        job.audio[i * size_t(job.audioChannels) + std::min(c, size_t(job.audioChannels) - 1)]);
            if (!e.encodeAudio(false)) e.failed = true;
        }
        if (haveFirst && !e.failed && job.seconds - firstFrameSeconds >= fragmentStart + kFragmentSeconds) {
            fragmentStart = job.seconds - firstFrameSeconds;
            if (!e.cutFragment()) e.failed = true;
        }
    }
    bool ok = !e.failed;
    if (ok) ok = avcodec_send_frame(e.video, nullptr) >= 0 && e.drain(e.video, e.videoStream);
    if (ok && e.audio)
        ok = e.encodeAudio(true) && avcodec_send_frame(e.audio, nullptr) >= 0 && e.drain(e.audio, e.audioStream);
    // The trailer is written even after a failure: it closes the last fragment that fits.
    int trailer = av_write_trailer(e.format);
    if (trailer >= 0) {
        avio_flush(e.format->pb);
        if (!e.sink.commit()) trailer = e.sink.error();
    }
    if (trailer < 0) KXLog("\t\terr: movie export: could not finish %s: %s", path_.c_str(), errorText(trailer).c_str());
    ok = ok && trailer >= 0 && framesWritten_.load() > 0;
    failed_.store(!ok);
    e.closeOutput();
    encoder_.reset();
    std::shared_ptr<MovieExporterDelegate> delegate;
    {
        std::lock_guard guard(lock_);
        delegate = delegate_.lock();
    }
    if (delegate) delegate->exporterFinishedWritingFile(*this, path_, ok ? 0 : 1);
    {
        std::lock_guard guard(lock_);
        finished_.store(true);
    }
    done_.notify_all();
}
