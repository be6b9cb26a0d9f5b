/*
 * Decodes an audio stream to interleaved float blocks on a worker thread and offers each block to
 * a sink until it is taken or the decoder is stopped. open prepares demuxer and codec; start
 * launches threadMain, which seeks, decodes, trims frames to the range by sample index, gathers
 * them in a pending buffer and sends them through offer. Demuxer, codec and buffer belong to the
 * worker while it runs, stop_ is guarded by lock_, and the progress values are atomics. start and
 * stop must not be called from the sink, since stop joins the thread the sink runs on.
 */
#include "platform/media/MovieAudioDecoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/media/FFmpegSupport.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace media {

namespace {
std::atomic<int> liveThreads{0};

// One sample of a decoded frame as float; false for sample formats we do not read.
bool readSample(AVSampleFormat packed, const uint8_t* p, float* out) {
    switch (packed) {
        // Unsigned samples are centred on 128: 0 becomes -1, 128 becomes 0 and 255 about 0.992.
        case AV_SAMPLE_FMT_U8: *out = (float(*p) - 128.0f) / 128.0f; return true;
        case AV_SAMPLE_FMT_S16: *out = float(*reinterpret_cast<const int16_t*>(p)) / 32768.0f; return true;
        case AV_SAMPLE_FMT_S32: *out = float(double(*reinterpret_cast<const int32_t*>(p)) / 2147483648.0); return true;
        case AV_SAMPLE_FMT_FLT: *out = *reinterpret_cast<const float*>(p); return true;
        case AV_SAMPLE_FMT_DBL: *out = float(*reinterpret_cast<const double*>(p)); return true;
        default: return false;
    }
}
}  // namespace

// `stream` points into `format` and is valid as long as that context is open.
struct MovieAudioDecoder::Impl {
    ffmpeg::FormatContext format;
    ffmpeg::CodecContext codec;
    AVStream* stream = nullptr;
    ffmpeg::Packet packet;
    ffmpeg::Frame frame;
    std::vector<float> pending;  // interleaved frames not yet handed over
    double pendingTime = 0;
};

Ref<MovieAudioDecoder> MovieAudioDecoder::open(const std::string& path, std::string* error) {
    ffmpeg::setUp();
    auto d = ObjectFactory::create<MovieAudioDecoder>();
    d->impl_ = std::make_unique<Impl>();
    Impl& m = *d->impl_;
    std::string why;
    auto fail = [&](const std::string& reason) -> Ref<MovieAudioDecoder> {
        if (error) *error = reason;
        return nullptr;
    };
    if (!m.format.open(path, &why)) return fail(why);
    // FFmpeg's pick of the best audio stream, which need not be the first in a file with several.
    const int index = av_find_best_stream(m.format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return fail("no audio stream");
    m.stream = m.format.get()->streams[index];
    const AVCodecParameters* par = m.stream->codecpar;
    // threadMain divides by the rate and steps through the buffer by the channel count, so neither
    // may be zero.
    if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0) return fail("audio stream without rate or channels");
    if (!m.codec.open(m.stream, 1, &why)) return fail(why);
    d->channels_ = std::min<uint32_t>(uint32_t(par->ch_layout.nb_channels), kMaxChannels);
    d->sampleRate_ = par->sample_rate;
    return d;
}

// Destroying a std::thread that is still joinable would end the process, so it is joined here.
MovieAudioDecoder::~MovieAudioDecoder() { stop(); }

void MovieAudioDecoder::prepareToBeDeleted() {
    if (objectDeleted()) return;
    stop();
    Object::prepareToBeDeleted();
}

int MovieAudioDecoder::liveThreadCount() { return liveThreads.load(); }

// Stops a running pass first, even when the new sink is empty and nothing is started afterwards.
void MovieAudioDecoder::start(double seconds, Sink sink, AudioRange range) {
    stop();
    if (objectDeleted() || !impl_ || !sink) return;
    {
        std::lock_guard<std::mutex> g(lock_);
        // stop() above left the flag set; a new thread would see it and quit at once.
        stop_ = false;
    }
    finished_ = false;
    delivered_ = 0;
    loops_ = 0;
    // Set before the thread exists: set afterwards, it could overwrite the false written by a pass
    // that had already ended.
    running_ = true;
    liveThreads++;
    thread_ = std::thread([this, seconds, sink = std::move(sink), range] {
        threadMain(std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0, sink, range);
        running_ = false;
        liveThreads--;
    });
}

// Returns once the worker has ended, so it also waits for a sink call in progress. Calling it with
// no thread running does no harm.
void MovieAudioDecoder::stop() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// The sink runs with lock_ released, so stop() can set the flag meanwhile. After a refusal the
// wait lasts 2 ms at most, and stop() cuts it short.
bool MovieAudioDecoder::offer(const Sink& sink, const AudioBlock& block) {
    std::unique_lock<std::mutex> lock(lock_);
    while (!stop_) {
        lock.unlock();
        const bool taken = sink(block);
        lock.lock();
        if (taken) {
            delivered_ += block.frames;
            return true;
        }
        wake_.wait_for(lock, std::chrono::milliseconds(2));
    }
    return false;
}

void MovieAudioDecoder::threadMain(double seconds, const Sink& sink, const AudioRange& range) {
    Impl& m = *impl_;
    AVCodecContext* codec = m.codec.get();
    const double timeBase = av_q2d(m.stream->time_base);
    const double rate = sampleRate_;
    const uint32_t ch = channels_;
    // Positions are sample indices of the stream, so a loop holds exactly end - loopStart samples.
    auto index = [&](double s) { return int64_t(std::llround(s * rate)); };
    const double endSeconds = std::isnan(range.end) ? HUGE_VAL : range.end;
    // An open or very distant end becomes INT64_MAX, because rounding such a value to an integer
    // could overflow.
    const int64_t end = endSeconds >= 1e12 ? INT64_MAX : std::max<int64_t>(0, index(endSeconds));
    const int64_t loopStart = std::isfinite(range.loopStart) ? std::max<int64_t>(0, index(range.loopStart)) : 0;
    // A loop whose start is not before its end holds no samples and is played as a plain pass.
    const bool loop = range.loop && loopStart < end;
    bool first = true;
    // A stopped pass can leave samples behind; they must not be heard in the next one.
    m.pending.clear();
    m.pendingTime = seconds;

    // Sends full blocks and, with `all`, the short rest too. With 2500 frames pending, two blocks
    // of 1024 go out and 452 frames wait. The block points into `pending`, so its samples are
    // valid just during the sink's call.
    auto flush = [&](bool all) {
        size_t offset = 0;
        while (m.pending.size() - offset >= size_t(kBlockFrames) * ch || (all && m.pending.size() > offset)) {
            const uint32_t frames = uint32_t(std::min<size_t>((m.pending.size() - offset) / ch, kBlockFrames));
            AudioBlock b{m.pending.data() + offset, frames, ch, rate, m.pendingTime, first};
            if (!offer(sink, b)) return false;
            first = false;
            offset += size_t(frames) * ch;
            m.pendingTime += frames / rate;
        }
        m.pending.erase(m.pending.begin(), m.pending.begin() + std::ptrdiff_t(offset));
        return true;
    };

    int64_t from = index(seconds);
    if (loop && from >= end) from = loopStart;
    while (true) {  // one pass from `from` to the range's end
        av_seek_frame(m.format.get(), m.stream->index, int64_t(double(from) / rate / timeBase), AVSEEK_FLAG_BACKWARD);
        // Drops what the codec holds from before the seek, and lets it accept packets again after
        // the drain that may have ended the last pass.
        avcodec_flush_buffers(codec);
        int64_t next = -1;   // index of the sample after the last one decoded
        bool atEnd = false;  // the range's end was reached
        uint64_t taken = 0;  // samples of this pass
        // Appends the decoded frame's samples inside [from, end).
        auto take = [&](const AVFrame* f) {
            const AVSampleFormat fmt = AVSampleFormat(f->format);
            const AVSampleFormat packed = av_get_packed_sample_fmt(fmt);
            const bool planar = av_sample_fmt_is_planar(fmt);
            const int bytes = av_get_bytes_per_sample(fmt);
            const int inCh = f->ch_layout.nb_channels;
            if (bytes <= 0 || inCh <= 0 || f->nb_samples <= 0 || atEnd) return;
            // A frame without a timestamp is taken to follow on from the one before it.
            int64_t at = f->best_effort_timestamp != AV_NOPTS_VALUE ? index(f->best_effort_timestamp * timeBase) : next;
            // Besides placing early frames at 0, this keeps `end - at` from overflowing when `end`
            // is INT64_MAX.
            if (at < 0) at = 0;
            next = at + f->nb_samples;
            // The seek lands at or before `from`, so the surplus is cut here: with `from` 10000, a
            // 1024-sample frame at 9216 loses its first 784 samples.
            const int skip = int(std::clamp<int64_t>(from - at, 0, f->nb_samples));
            const int stop = int(std::clamp<int64_t>(end - at, 0, f->nb_samples));
            // With `end` 48000, a 1024-sample frame at 47104 stops at 896 and ends the pass. A
            // frame that finishes exactly on `end` does not; the next one does, adding nothing.
            if (stop < f->nb_samples) atEnd = true;
            if (skip >= stop) return;
            if (m.pending.empty()) m.pendingTime = double(at + skip) / rate;
            for (int i = skip; i < stop; ++i)
                for (uint32_t c = 0; c < ch; ++c) {
                    // A frame with fewer channels than announced repeats its last one, so mono
                    // fills both sides of a stereo block. Channels beyond `ch` are dropped.
                    const int src = std::min<int>(int(c), inCh - 1);
                    const uint8_t* p = planar ? f->extended_data[src] + size_t(i) * bytes
                                              : f->extended_data[0] + (size_t(i) * inCh + src) * bytes;
                    float v = 0;
                    // For a sample format readSample does not know, v stays 0: the result is
                    // silence of the right length.
                    readSample(packed, p, &v);
                    m.pending.push_back(std::isfinite(v) ? v : 0.0f);
                }
            taken += uint64_t(stop - skip);
        };
        auto drain = [&] {
            while (avcodec_receive_frame(codec, m.frame.get()) == 0) {
                take(m.frame.get());
                av_frame_unref(m.frame.get());
                if (!flush(false)) return false;
            }
            return true;
        };
        while (!atEnd) {
            {
                std::lock_guard<std::mutex> g(lock_);
                // offer sees a stop only when a block is ready, so it is also checked before each
                // packet.
                if (stop_) return;
            }
            const int r = av_read_frame(m.format.get(), m.packet.get());
            if (r < 0) break;
            if (m.packet.get()->stream_index == m.stream->index) avcodec_send_packet(codec, m.packet.get());
            av_packet_unref(m.packet.get());
            if (!drain()) return;
        }
        if (!atEnd) {
            // The stream ran out before the range did: the empty packet makes the codec give up
            // the frames it still holds.
            avcodec_send_packet(codec, nullptr);
            if (!drain()) return;
        }
        // A pass that gave nothing would loop for ever.
        if (!loop || taken == 0) break;
        // Samples short of a full block stay in `pending`, and the next pass appends to them,
        // which is what makes the wrap seamless.
        from = loopStart;
        loops_++;
    }
    // The short last block goes out here. If a stop interrupts it, `finished_` stays false.
    if (!flush(true)) return;
    finished_ = true;
}

}  // namespace media
