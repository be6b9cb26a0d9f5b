// The MIDI backend on the ALSA sequencer: one client with a receiving port (other programs
// and every enabled source are connected to it) and a sending port; the system announce port
// tells about ports coming and going.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/midi/MIDIBackend.h"

namespace midi {
namespace {

struct Address {
    int client = 0;
    int port = 0;
};

// Callers and one reader thread share the tables, the disabled names and the encoder under lock_.
// input_ and setup_ are called without it, so they may call back in, except for stop(), which
// would join the thread it runs on.
class ALSASequencerBackend : public Backend {
public:
    ~ALSASequencerBackend() override { stop(); }

    bool start(const std::string& receivingName, const std::string& sendingName) override {
        struct stat st {};
        if (::stat("/dev/snd/seq", &st) != 0) return false;
        // Non-blocking, so that reading an empty queue returns an error and ends the drain loop in
        // run().
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
            seq_ = nullptr;
            return false;
        }
        snd_seq_set_client_name(seq_, "JEXO5");
        // rescan() skips this client; otherwise the backend's own ports would be listed and
        // connected to it.
        self_ = snd_seq_client_id(seq_);
        inPort_ = snd_seq_create_simple_port(seq_, receivingName.c_str(),
                                             SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                             SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        outPort_ =
            snd_seq_create_simple_port(seq_, sendingName.c_str(), SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (inPort_ < 0 || outPort_ < 0) {
            stop();
            return false;
        }
        // Subscribed before the first scan, so a port appearing during the scan is announced
        // rather than missed.
        snd_seq_connect_from(seq_, inPort_, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
        snd_midi_event_new(4096, &decoder_);
        snd_midi_event_new(4096, &encoder_);
        // Turns running status off, so each decoded message begins with its status byte.
        snd_midi_event_no_status(decoder_, 1);
        rescan();
        running_ = true;
        thread_ = std::thread([this] { run(); });
        return true;
    }

    // The thread is joined first because it uses decoder_ and seq_; it notices running_ within one
    // 100 ms poll timeout. Clearing the pointers lets this run twice, and start() also calls it
    // after a partial setup.
    void stop() override {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        if (decoder_) snd_midi_event_free(decoder_);
        if (encoder_) snd_midi_event_free(encoder_);
        decoder_ = encoder_ = nullptr;
        if (seq_) snd_seq_close(seq_);
        seq_ = nullptr;
    }

    std::vector<Endpoint> sources() override {
        std::lock_guard lk(lock_);
        return list(sources_);
    }
    std::vector<Endpoint> destinations() override {
        std::lock_guard lk(lock_);
        return list(destinations_);
    }

    bool send(const std::string& fullName, const std::vector<uint8_t>& bytes) override {
        std::lock_guard lk(lock_);
        auto it = destinations_.find(fullName);
        if (it == destinations_.end()) return false;
        return sendLocked(&it->second.second, bytes);
    }

    bool sendFromVirtual(const std::vector<uint8_t>& bytes) override {
        std::lock_guard lk(lock_);
        return sendLocked(nullptr, bytes);
    }

    // A name stays in disabled_ whether or not such a source exists, so the choice also holds for
    // one plugged in later, when rescan() connects the sources.
    void setSourceEnabled(const std::string& fullName, bool enabled) override {
        std::lock_guard lk(lock_);
        if (enabled)
            disabled_.erase(fullName);
        else
            disabled_.insert(fullName);
        connectSourcesLocked();
    }

private:
    using Table = std::map<std::string, std::pair<Endpoint, Address>>;

    static std::vector<Endpoint> list(const Table& t) {
        std::vector<Endpoint> out;
        for (auto& [_, e] : t) out.push_back(e.first);
        return out;
    }

    // Needs lock_ held, since the encoder keeps state between calls. Without an address the events
    // go to whoever subscribed to outPort_.
    bool sendLocked(const Address* to, const std::vector<uint8_t>& bytes) {
        if (!seq_ || !encoder_) return false;
        // Drops a half message left by an earlier call, so a message must not be split over two
        // calls.
        snd_midi_event_reset_encode(encoder_);
        size_t pos = 0;
        while (pos < bytes.size()) {
            snd_seq_event_t ev;
            snd_seq_ev_clear(&ev);
            // Consumes bytes up to the end of one event: 90 3C 64 80 3C 00 gives 3, then 3 again.
            long used = snd_midi_event_encode(encoder_, bytes.data() + pos, long(bytes.size() - pos), &ev);
            if (used <= 0) break;
            pos += size_t(used);
            // The bytes ran out before completing an event.
            if (ev.type == SND_SEQ_EVENT_NONE) continue;
            snd_seq_ev_set_source(&ev, outPort_);
            if (to)
                snd_seq_ev_set_dest(&ev, to->client, to->port);
            else
                snd_seq_ev_set_subs(&ev);
            // Bypasses the sequencer queues, as output_direct does the output buffer, so no drain
            // call is needed.
            snd_seq_ev_set_direct(&ev);
            snd_seq_event_output_direct(seq_, &ev);
        }
        return true;
    }

    // Builds fresh tables without the lock and takes it only to swap them in and connect. A port
    // that has gone is simply not in the new ones.
    void rescan() {
        Table sources, destinations;
        snd_seq_client_info_t* cinfo;
        snd_seq_port_info_t* pinfo;
        snd_seq_client_info_alloca(&cinfo);
        snd_seq_port_info_alloca(&pinfo);
        // -1 starts the search before the first client; the port search below is reset the same
        // way for each client.
        snd_seq_client_info_set_client(cinfo, -1);
        while (snd_seq_query_next_client(seq_, cinfo) >= 0) {
            const int client = snd_seq_client_info_get_client(cinfo);
            if (client == self_ || client == SND_SEQ_CLIENT_SYSTEM) continue;
            const std::string device = snd_seq_client_info_get_name(cinfo);
            snd_seq_port_info_set_client(pinfo, client);
            snd_seq_port_info_set_port(pinfo, -1);
            while (snd_seq_query_next_port(seq_, pinfo) >= 0) {
                const unsigned caps = snd_seq_port_info_get_capability(pinfo);
                if (caps & SND_SEQ_PORT_CAP_NO_EXPORT) continue;
                const std::string name = snd_seq_port_info_get_name(pinfo);
                Endpoint e{name, device, device + ": " + name};
                Address a{client, snd_seq_port_info_get_port(pinfo)};
                // A source must be both readable and open to subscription. A port with all four
                // rights lands in both tables.
                if ((caps & SND_SEQ_PORT_CAP_READ) && (caps & SND_SEQ_PORT_CAP_SUBS_READ)) sources[e.fullName] = {e, a};
                if ((caps & SND_SEQ_PORT_CAP_WRITE) && (caps & SND_SEQ_PORT_CAP_SUBS_WRITE))
                    destinations[e.fullName] = {e, a};
            }
        }
        std::lock_guard lk(lock_);
        sources_ = std::move(sources);
        destinations_ = std::move(destinations);
        connectSourcesLocked();
    }

    // Asks for each source every time and ignores the results: a repeated connect or disconnect
    // fails without changing anything. Needs lock_ held.
    void connectSourcesLocked() {
        for (auto& [name, entry] : sources_) {
            const Address a = entry.second;
            if (disabled_.count(name))
                snd_seq_disconnect_from(seq_, inPort_, a.client, a.port);
            else
                snd_seq_connect_from(seq_, inPort_, a.client, a.port);
        }
    }

    // The pointer leads into sources_, so it is valid only while lock_ is held; run() copies the
    // endpoint before unlocking.
    const Endpoint* sourceFor(int client, int port) {
        for (auto& [_, entry] : sources_)
            if (entry.second.client == client && entry.second.port == port) return &entry.first;
        return nullptr;
    }

    void run() {
        const int n = snd_seq_poll_descriptors_count(seq_, POLLIN);
        std::vector<pollfd> fds(size_t(n > 0 ? n : 1));
        snd_seq_poll_descriptors(seq_, fds.data(), unsigned(fds.size()), POLLIN);
        uint8_t buf[4096];
        while (running_) {
            // The timeout lets the loop see running_ turn false when no MIDI arrives.
            if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
            snd_seq_event_t* ev = nullptr;
            bool changed = false;
            while (snd_seq_event_input(seq_, &ev) >= 0 && ev) {
                switch (ev->type) {
                    case SND_SEQ_EVENT_CLIENT_START:
                    case SND_SEQ_EVENT_CLIENT_EXIT:
                    case SND_SEQ_EVENT_PORT_START:
                    case SND_SEQ_EVENT_PORT_EXIT:
                    // One new device can raise several announcements; the flag folds them into one
                    // rescan after the queue is drained.
                    case SND_SEQ_EVENT_PORT_CHANGE: changed = true; break;
                    default: {
                        Endpoint src;
                        {
                            std::lock_guard lk(lock_);
                            const Endpoint* e = sourceFor(ev->source.client, ev->source.port);
                            // Drops events still queued when their source was disabled, and those
                            // from ports not in the table.
                            if (!e || disabled_.count(e->fullName)) break;
                            src = *e;
                        }
                        snd_midi_event_reset_decode(decoder_);
                        const long len = snd_midi_event_decode(decoder_, buf, sizeof buf, ev);
                        // Events with no MIDI form decode to a negative length. buf is reused, so
                        // the bytes hold only during the call.
                        if (len > 0 && input_) input_(src, buf, size_t(len));
                    }
                }
                ev = nullptr;
            }
            if (changed) {
                rescan();
                // Comes after the rescan, so a handler that lists the endpoints gets the new ones.
                if (setup_) setup_();
            }
        }
    }

    snd_seq_t* seq_ = nullptr;
    snd_midi_event_t* decoder_ = nullptr;
    snd_midi_event_t* encoder_ = nullptr;
    int self_ = -1, inPort_ = -1, outPort_ = -1;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::mutex lock_;
    Table sources_, destinations_;
    std::set<std::string> disabled_;
};
}  // namespace

std::unique_ptr<Backend> makeALSASequencerBackend() { return std::make_unique<ALSASequencerBackend>(); }
}  // namespace midi
