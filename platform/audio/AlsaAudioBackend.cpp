/*
 * Lists the ALSA PCMs as audio devices and runs a caller's proc on them, one thread per started
 * stream. A refresh probes the hinted PCM names, gives them IDs that stay with the name, and swaps
 * the new tables in under tableLock_. Starting IO copies a device's entry, opens its playback and
 * capture sides and hands both to a thread that reads, calls the proc and writes until its stop
 * flag is set. Slow work such as probing, joining and notifying happens outside tableLock_.
 */
#include "platform/audio/AlsaAudioBackend.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/audio/RealtimeLog.h"
#include "platform/foundation/Log.h"

// Shared by the streams_ table and the running thread, so it outlives its removal from the table
// until the thread has ended.
struct AlsaAudioBackend::Stream {
    uint32_t deviceID = 0;
    std::thread thread;
    std::atomic<bool> stop{false};
};

namespace {
struct Probe {
    uint32_t channels = 0;
    double rate = 48000;
};

// Opens the PCM without blocking and reads what it offers; channels 0 when it does not open.
Probe probe(const std::string& name, snd_pcm_stream_t dir) {
    Probe p;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), dir, SND_PCM_NONBLOCK) < 0) return p;
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_any(pcm, hw) >= 0) {
        // A range of 1 to 32 channels gives 2, a fixed 4 gives 4, and a minimum of 10 is cut to 8.
        unsigned minCh = 0, maxCh = 0, minRate = 0, maxRate = 0;
        snd_pcm_hw_params_get_channels_min(hw, &minCh);
        snd_pcm_hw_params_get_channels_max(hw, &maxCh);
        // A plugin that takes any count reports it as a huge range: offer stereo then.
        p.channels = (minCh <= 2 && maxCh >= 2) ? 2 : std::min(minCh ? minCh : 1u, 8u);
        snd_pcm_hw_params_get_rate_min(hw, &minRate, nullptr);
        snd_pcm_hw_params_get_rate_max(hw, &maxRate, nullptr);
        // 48000 is kept when the range holds it; a PCM offering 96000 to 192000 gets 96000.
        if (48000 < minRate || 48000 > maxRate) p.rate = minRate;
    }
    snd_pcm_close(pcm);
    return p;
}

// Opens in blocking mode, so later reads and writes wait for the device and pace the IO loop.
// Float samples are tried first, then 16-bit; format tells the caller which one to convert for.
// Returns nullptr when the open or the final setup fails.
snd_pcm_t* openConfigured(const std::string& name, snd_pcm_stream_t dir, uint32_t channels, double rate,
                          uint32_t period, snd_pcm_format_t* format) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), dir, 0) < 0) return nullptr;
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_hw_params_any(pcm, hw);
    snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    *format = SND_PCM_FORMAT_FLOAT_LE;
    if (snd_pcm_hw_params_set_format(pcm, hw, *format) < 0) {
        *format = SND_PCM_FORMAT_S16_LE;
        snd_pcm_hw_params_set_format(pcm, hw, *format);
    }
    snd_pcm_hw_params_set_channels(pcm, hw, channels);
    unsigned r = static_cast<unsigned>(rate);
    snd_pcm_hw_params_set_rate_near(pcm, hw, &r, nullptr);
    snd_pcm_uframes_t frames = period;
    snd_pcm_hw_params_set_period_size_near(pcm, hw, &frames, nullptr);
    // The call above wrote the granted period back into frames, so the buffer follows that and not
    // the request: a granted 480 asks for 1920.
    snd_pcm_uframes_t buffer = frames * 4;
    snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
    if (snd_pcm_hw_params(pcm, hw) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}
}  // namespace

Ref<AlsaAudioBackend> AlsaAudioBackend::make() {
    auto b = makeObject<AlsaAudioBackend>();
    b->refresh();
    return b;
}

AlsaAudioBackend::~AlsaAudioBackend() = default;

void AlsaAudioBackend::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The table is emptied under the lock but the threads are joined after it, since a proc still
    // running may itself need tableLock_.
    std::map<uint64_t, std::shared_ptr<Stream>> streams;
    {
        std::lock_guard guard(tableLock_);
        streams.swap(streams_);
    }
    for (auto& [id, s] : streams) stopStream(s);
    AudioDeviceBackend::prepareToBeDeleted();
}

void AlsaAudioBackend::refresh() {
    // Drops ALSA's cached configuration, so the next open reads it again and picks up changes.
    snd_config_update_free_global();
    std::map<uint32_t, AudioDeviceInfo> found;
    std::map<uint32_t, std::string> names;
    void** hints = nullptr;
    std::map<std::string, uint32_t> ids;
    {
        std::lock_guard guard(tableLock_);
        ids = idsByName_;
    }
    uint32_t nextID;
    {
        std::lock_guard guard(tableLock_);
        nextID = nextID_;
    }
    if (snd_device_name_hint(-1, "pcm", &hints) >= 0) {
        for (void** h = hints; *h; ++h) {
            char* name = snd_device_name_get_hint(*h, "NAME");
            char* desc = snd_device_name_get_hint(*h, "DESC");
            if (name && std::strcmp(name, "null") != 0) {
                Probe out = probe(name, SND_PCM_STREAM_PLAYBACK);
                Probe in = probe(name, SND_PCM_STREAM_CAPTURE);
                if (out.channels || in.channels) {
                    AudioDeviceInfo info;
                    std::string label = desc ? desc : name;
                    // A description can span lines and only the first is kept; without a line
                    // break, find gives npos and the whole text stays.
                    info.name = label.substr(0, label.find('\n'));
                    info.uid = std::string("alsa:") + name;
                    info.outputChannels = out.channels;
                    info.inputChannels = in.channels;
                    info.sampleRate = out.channels ? out.rate : in.rate;
                    auto it = ids.find(name);
                    // A known name keeps its ID, even if it was absent for a while. With nextID at
                    // 5, a new name gets 5 and the next new one 6.
                    uint32_t id = it != ids.end() ? it->second : (ids[name] = nextID++);
                    info.deviceID = id;
                    found[id] = info;
                    names[id] = name;
                }
            }
            free(name);
            free(desc);
        }
        snd_device_name_free_hint(hints);
    }
    bool changed;
    {
        std::lock_guard guard(tableLock_);
        idsByName_ = ids;
        nextID_ = nextID;
        // Has to run before infos_ is replaced. Both maps are ordered by ID, so comparing keys
        // pairwise finds added or removed devices; the size test comes first because std::equal
        // takes its length from found alone.
        changed = found.size() != infos_.size() ||
                  !std::equal(found.begin(), found.end(), infos_.begin(),
                              [](const auto& a, const auto& b) { return a.first == b.first; });
        for (auto& [id, info] : found)
            if (auto old = infos_.find(id); old != infos_.end()) {  // keep the settings made
                info.sampleRate = old->second.sampleRate;
                info.bufferFrameSize = old->second.bufferFrameSize;
            }
        infos_ = std::move(found);
        pcmNames_ = std::move(names);
        pickDefaultsLocked();
    }
    // Sent after the lock is released, so a listener can call back into the backend.
    if (changed) notify(Change::devices, 0);
}

// Returns 0 for an unknown device, an empty proc or when neither direction opens; one direction
// that opens is enough to run.
uint64_t AlsaAudioBackend::startIO(uint32_t deviceID, AudioDeviceIOProc proc) {
    AudioDeviceInfo info;
    std::string pcmName;
    {
        std::lock_guard guard(tableLock_);
        auto it = infos_.find(deviceID);
        if (it == infos_.end() || !proc) return 0;
        // The thread works from this copy, so a later change to the table does not reach a running
        // stream.
        info = it->second;
        pcmName = pcmNames_[deviceID];
    }
    struct Opened {
        snd_pcm_t* pcm;
        snd_pcm_format_t format;
        bool output;
    };
    std::vector<Opened> pcms;
    for (bool output : {true, false}) {
        uint32_t ch = output ? info.outputChannels : info.inputChannels;
        if (!ch) continue;
        snd_pcm_format_t format;
        snd_pcm_t* pcm = openConfigured(pcmName, output ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE, ch,
                                        info.sampleRate, info.bufferFrameSize, &format);
        if (pcm) pcms.push_back({pcm, format, output});
    }
    if (pcms.empty()) return 0;
    rtlog::startWriter();
    auto stream = std::make_shared<Stream>();
    stream->deviceID = deviceID;
    stream->thread = std::thread([stream, pcms, proc, info] {
        rtlog::setRealtimeThread(true);
        sched_param sp{};
        sp.sched_priority = sched_get_priority_min(SCHED_FIFO);
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);  // refused without the right: runs as is
        const uint32_t frames = info.bufferFrameSize;
        // Allocated before the loop, so the cycles reuse them. 512 frames of 2 channels make 1024
        // interleaved floats, 4096 bytes; the buffer lists point into these vectors, which must
        // therefore not be resized.
        std::vector<float> in(size_t(frames) * info.inputChannels), out(size_t(frames) * info.outputChannels);
        std::vector<int16_t> conv(std::max(in.size(), out.size()));
        AudioBufferList inList, outList;
        inList.mBuffers.push_back({info.inputChannels, uint32_t(in.size() * 4), in.data()});
        outList.mBuffers.push_back({info.outputChannels, uint32_t(out.size() * 4), out.data()});
        double sampleTime = 0;
        auto now = [] {
            return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
        };
        // The flag is looked at once per cycle, so a stop takes effect after the current reads,
        // proc calls and writes.
        while (!stream->stop.load(std::memory_order_acquire)) {
            AudioTimeStamp t{now(), sampleTime};
            // Input goes first, so the proc has this cycle's samples before it is asked for
            // output. The two directions are separate calls with the same time stamp.
            for (const Opened& o : pcms) {
                if (o.output) continue;
                snd_pcm_sframes_t n = o.format == SND_PCM_FORMAT_FLOAT_LE ? snd_pcm_readi(o.pcm, in.data(), frames)
                                                                          : snd_pcm_readi(o.pcm, conv.data(), frames);
                if (n < 0) snd_pcm_recover(o.pcm, static_cast<int>(n), 1);
                // Brings 16-bit samples to the range from -1 up to just below 1: 16384 becomes 0.5
                // and -32768 becomes -1.
                if (o.format != SND_PCM_FORMAT_FLOAT_LE)
                    for (size_t i = 0; i < in.size(); ++i) in[i] = conv[i] / 32768.0f;
                proc(&inList, t, nullptr, t);
            }
            for (const Opened& o : pcms) {
                if (!o.output) continue;
                // Whatever the proc leaves unwritten plays as silence instead of the previous
                // period.
                std::fill(out.begin(), out.end(), 0.0f);
                proc(nullptr, t, &outList, t);
                snd_pcm_sframes_t n;
                if (o.format == SND_PCM_FORMAT_FLOAT_LE) {
                    n = snd_pcm_writei(o.pcm, out.data(), frames);
                } else {
                    // The upper clamp keeps the result in 16 bits: 0.99997 * 32768 rounds to
                    // 32767, while 1.0 would give 32768.
                    for (size_t i = 0; i < out.size(); ++i)
                        conv[i] = static_cast<int16_t>(std::lrint(std::clamp(out[i], -1.0f, 0.99997f) * 32768.0f));
                    n = snd_pcm_writei(o.pcm, conv.data(), frames);
                }
                if (n < 0) snd_pcm_recover(o.pcm, static_cast<int>(n), 1);
            }
            sampleTime += frames;
        }
        for (const Opened& o : pcms) {
            // Waits for queued output to play, so stopping can last about a buffer: 2048 frames at
            // 48000 are some 43 ms.
            if (o.output) snd_pcm_drain(o.pcm);
            snd_pcm_close(o.pcm);
        }
    });
    // The thread is already running here, so the proc may be called before the caller has the ID.
    std::lock_guard guard(tableLock_);
    uint64_t id = nextProc_++;
    streams_[id] = stream;
    return id;
}

// Returns once the thread has closed its PCMs. Must not run on the stream's own thread, which
// cannot join itself.
void AlsaAudioBackend::stopStream(const std::shared_ptr<Stream>& s) {
    s->stop.store(true, std::memory_order_release);
    if (s->thread.joinable()) s->thread.join();
}

// Looking up and erasing under one lock lets a single caller win when two stop the same stream;
// the other gets false. After true, the proc is no longer called for this stream.
bool AlsaAudioBackend::stopIO(uint32_t deviceID, uint64_t procID) {
    std::shared_ptr<Stream> s;
    {
        std::lock_guard guard(tableLock_);
        auto it = streams_.find(procID);
        if (it == streams_.end() || it->second->deviceID != deviceID) return false;
        s = it->second;
        streams_.erase(it);
    }
    stopStream(s);
    return true;
}
