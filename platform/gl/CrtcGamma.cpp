/*
 * Reads and writes the gamma ramp of one XRandR CRTC, and resamples ramps between 16-bit entries
 * and float tables in 0 to 1. open() finds the CRTC that drives an output and fixes the ramp size
 * and the extension's opcode, on which the later calls rely. rawRestore() prepares the same change
 * as plain protocol bytes for a second connection, to be sent without Xlib. Builds without XRandR
 * get stubs that report no server.
 */
#include "platform/gl/CrtcGamma.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/gl/XConnections.h"
#include "platform/gl/XRandRApi.h"

namespace gl {

namespace gammaramp {
namespace {
// Entry i of `count` taken at the same fraction of `in`, between its two nearest entries.
template <class T>
double at(const std::vector<T>& in, size_t i, size_t count) {
    // Both ends map onto both ends: 3 entries read as 5 put i = 1 at 1 * 2 / 4 = 0.5, halfway
    // between the first two. A count of 1 would divide by zero, so it takes the first entry. The
    // input must not be empty, or size() - 1 wraps.
    const double pos = count == 1 ? 0 : double(i) * double(in.size() - 1) / double(count - 1);
    const size_t lo = size_t(pos);
    // The last position falls on the last entry, which has no right neighbour.
    const size_t hi = std::min(lo + 1, in.size() - 1);
    return double(in[lo]) + (double(in[hi]) - double(in[lo])) * (pos - double(lo));
}

std::vector<float> sampled(const std::vector<uint16_t>& in, size_t count) {
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = float(at(in, i, count) / 65535.0);
    return out;
}

std::vector<uint16_t> stretched(const std::vector<float>& in, size_t size) {
    std::vector<uint16_t> out(size);
    // at() needs at least one entry, so an empty table gives a ramp of zeros.
    if (in.empty()) return out;
    // Clamping comes first because a value above 1 would wrap in 16 bits. 0.5 becomes 32767.5 and
    // rounds to 32768.
    for (size_t i = 0; i < size; ++i) out[i] = uint16_t(std::lround(std::clamp(at(in, i, size), 0.0, 1.0) * 65535.0));
    return out;
}
}  // namespace

UnitTables toUnit(const GammaRamp& ramp, size_t maxCount) {
    // A longer ramp is resampled down to maxCount entries; a shorter one keeps its own length.
    const size_t n = std::min(ramp.size(), maxCount);
    if (n == 0) return {};
    return {sampled(ramp.red, n), sampled(ramp.green, n), sampled(ramp.blue, n)};
}

GammaRamp fromUnit(const UnitTables& tables, size_t size) {
    return {stretched(tables.red, size), stretched(tables.green, size), stretched(tables.blue, size)};
}

std::vector<uint8_t> setCrtcGammaRequest(uint8_t majorOpcode, uint32_t crtc, const GammaRamp& ramp) {
    const size_t n = ramp.size();
    if (ramp.green.size() != n || ramp.blue.size() != n) return {};
    const size_t body = 12 + 6 * n;
    // Requests are counted in 4-byte units, so the end is padded with zeros: 3 entries need 12 +
    // 18 = 30 bytes, sent as 32 with a length of 8.
    const size_t total = (body + 3) / 4 * 4;
    // The length field has 16 bits, which allows at most 43688 entries, so the count below fits
    // its 16 bits too.
    if (total / 4 > 0xFFFF) return {};  // would need the big-requests form
    std::vector<uint8_t> out(total, 0);
    const uint16_t length = uint16_t(total / 4), count = uint16_t(n);
    out[0] = majorOpcode;
    out[1] = 24;  // RRSetCrtcGamma
    std::memcpy(&out[2], &length, 2);
    std::memcpy(&out[4], &crtc, 4);
    std::memcpy(&out[8], &count, 2);
    std::memcpy(&out[12], ramp.red.data(), 2 * n);
    std::memcpy(&out[12 + 2 * n], ramp.green.data(), 2 * n);
    std::memcpy(&out[12 + 4 * n], ramp.blue.data(), 2 * n);
    return out;
}
}  // namespace gammaramp

#ifdef JEXO_GL_HAVE_XRANDR
using xrandr::api;

struct CrtcGamma::Connections {
    ::Display* main = nullptr;
    ::Display* idle = nullptr;  // only for the crash path's raw request
    // Either pointer may be null, as open() can give up early or go on without the idle
    // connection.
    ~Connections() {
        xconnections::locked([&] {
            if (main) api().closeDisplay(main);
            if (idle) api().closeDisplay(idle);
        });
    }
};

std::unique_ptr<CrtcGamma> CrtcGamma::open(int32_t outputID, int* error) {
    auto fail = [&](int e) {
        if (error) *error = e;
        return std::unique_ptr<CrtcGamma>();
    };
    const xrandr::Api& x = api();
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name || !x.gammaUsable) return fail(kNoServer);
    auto c = std::make_unique<Connections>();
    c->main = xconnections::open([&] { return x.openDisplay(name); });
    if (!c->main) return fail(kNoServer);
    int opcode = 0, eventBase = 0, errorBase = 0;
    if (!x.queryCoreExtension(c->main, "RANDR", &opcode, &eventBase, &errorBase)) return fail(kNoServer);
    RRCrtc crtc = 0;
    // The connection's first XRR call.
    if (XRRScreenResources* res =
            xconnections::locked([&] { return x.getResources(c->main, x.defaultRootWindow(c->main)); })) {
        for (int i = 0; i < res->noutput && !crtc; ++i) {
            if (int32_t(res->outputs[i]) != outputID) continue;
            if (XRROutputInfo* out = x.getOutputInfo(c->main, res, res->outputs[i])) {
                // A connected output that no CRTC drives leaves this at 0 and ends as kNoOutput.
                if (out->connection == RR_Connected) crtc = out->crtc;
                x.freeOutputInfo(out);
            }
        }
        x.freeResources(res);
    }
    if (!crtc) return fail(kNoOutput);
    const int size = x.gammaSize(c->main, crtc);
    if (size <= 0) return fail(kNoGamma);
    // Failure here is tolerated: read() and write() use only the main connection, and rawRestore()
    // then returns nothing.
    c->idle = xconnections::open([&] { return x.openDisplay(name); });
    if (error) *error = 0;
    return std::unique_ptr<CrtcGamma>(new CrtcGamma(std::move(c), crtc, size_t(size), uint8_t(opcode)));
}

std::optional<GammaRamp> CrtcGamma::read() {
    const xrandr::Api& x = api();
    XRRCrtcGamma* g = x.getGamma(c_->main, crtc_);
    if (!g) return std::nullopt;
    std::optional<GammaRamp> ramp;
    // A ramp of another size is refused, so callers get exactly size_ entries per channel or none.
    if (g->size == int(size_)) {
        ramp.emplace();
        ramp->red.assign(g->red, g->red + size_);
        ramp->green.assign(g->green, g->green + size_);
        ramp->blue.assign(g->blue, g->blue + size_);
    }
    x.freeGamma(g);
    return ramp;
}

bool CrtcGamma::write(const GammaRamp& ramp) {
    // The buffer allocated below holds size_ entries per channel, and a longer ramp would overrun
    // it.
    if (ramp.size() != size_ || ramp.green.size() != size_ || ramp.blue.size() != size_) return false;
    const xrandr::Api& x = api();
    XRRCrtcGamma* g = x.allocGamma(int(size_));
    if (!g) return false;
    std::copy(ramp.red.begin(), ramp.red.end(), g->red);
    std::copy(ramp.green.begin(), ramp.green.end(), g->green);
    std::copy(ramp.blue.begin(), ramp.blue.end(), g->blue);
    x.setGamma(c_->main, crtc_, g);
    x.freeGamma(g);
    // Waits until the server has processed the request; False keeps queued events.
    x.sync(c_->main, False);
    return true;
}

CrtcGamma::RawRestore CrtcGamma::rawRestore(const GammaRamp& ramp) const {
    if (!c_->idle || ramp.size() != size_) return {};
    std::vector<uint8_t> bytes = gammaramp::setCrtcGammaRequest(opcode_, uint32_t(crtc_), ramp);
    if (bytes.empty()) return {};
    const uint16_t length = 1;  // in 4-byte units, in the connection's (the host's) byte order
    // The X server handles a connection's requests in order, so the reply to this one shows that
    // the gamma request before it has been processed.
    uint8_t getInputFocus[4] = {43, 0, 0, 0};
    std::memcpy(&getInputFocus[2], &length, 2);
    bytes.insert(bytes.end(), getInputFocus, getInputFocus + 4);
    // The descriptor still belongs to the idle connection and is valid only while this object
    // lives.
    return {api().connectionNumber(c_->idle), std::move(bytes)};
}
#else
struct CrtcGamma::Connections {};
std::unique_ptr<CrtcGamma> CrtcGamma::open(int32_t, int* error) {
    if (error) *error = kNoServer;
    return nullptr;
}
std::optional<GammaRamp> CrtcGamma::read() { return std::nullopt; }
bool CrtcGamma::write(const GammaRamp&) { return false; }
CrtcGamma::RawRestore CrtcGamma::rawRestore(const GammaRamp&) const { return {}; }
#endif

CrtcGamma::CrtcGamma(std::unique_ptr<Connections> c, unsigned long crtc, size_t size, uint8_t opcode)
    : c_(std::move(c)), crtc_(crtc), size_(size), opcode_(opcode) {}

// Defined here because deleting Connections needs its full type.
CrtcGamma::~CrtcGamma() = default;

}  // namespace gl
