/*
 * Turns OSC packets into messages and messages back into bytes. parse() hands the packet to
 * parseElement, which recurses through nested bundles and passes each message to parseMessage;
 * that one reads address, type tags and arguments through a bounds-checked Reader and calls the
 * sink only when the whole message has proved good. One ParseStats is shared by the whole
 * recursion. For writing, encodeMessage lets encodeValue fill a tag string and an argument buffer
 * side by side and joins them at the end, and encodeBundle wraps finished elements. Numbers are
 * big-endian, and each item fills a multiple of 4 bytes.
 */
#include "platform/net/OSCPacket.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

namespace oscpacket {
namespace {

// A cursor over bytes it does not own, so the data must outlive it. The reading methods check the
// bounds before they advance, which keeps pos_ at or below n_ and remaining() from wrapping. After
// a false the position may already have moved (blob() has then consumed its length), so callers
// give up on the element instead of trying another read.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    size_t remaining() const { return n_ - pos_; }
    size_t position() const { return pos_; }
    bool atEnd() const { return pos_ == n_; }

    bool u32(uint32_t& out) {
        if (remaining() < 4) return false;
        out = (uint32_t(p_[pos_]) << 24) | (uint32_t(p_[pos_ + 1]) << 16) | (uint32_t(p_[pos_ + 2]) << 8) |
              uint32_t(p_[pos_ + 3]);
        pos_ += 4;
        return true;
    }
    bool u64(uint64_t& out) {
        uint32_t hi = 0, lo = 0;
        // Checking all 8 bytes first means the two u32 calls cannot fail, which is why their
        // results are ignored.
        if (remaining() < 8) return false;
        u32(hi);
        u32(lo);
        out = (uint64_t(hi) << 32) | lo;
        return true;
    }
    // A NUL-terminated string padded to 4 bytes, all inside the data.
    bool string(std::string& out) {
        const void* nul = std::memchr(p_ + pos_, 0, remaining());
        if (!nul) return false;
        size_t len = static_cast<const uint8_t*>(nul) - (p_ + pos_);
        // Counts at least one NUL before rounding up to 4: a length of 3 takes 4 bytes, but a
        // length of 4 takes 8.
        size_t padded = (len + 4) & ~size_t(3);
        if (padded > remaining()) return false;
        // Padding must be zero throughout; anything else suggests that the sender and this reader
        // disagree about where the string ends.
        for (size_t i = len; i < padded; ++i)
            if (p_[pos_ + i] != 0) return false;
        out.assign(reinterpret_cast<const char*>(p_ + pos_), len);
        pos_ += padded;
        return true;
    }
    // A length (a signed 32-bit number on the wire) and that many bytes, padded to 4, all inside
    // the data.
    bool blob(std::vector<uint8_t>& out) {
        uint32_t size = 0;
        if (!u32(size)) return false;
        // A negative length has its top bit set. Refusing it here also keeps the + 3 below from
        // wrapping where size_t has 32 bits.
        if (size > 0x7FFFFFFFu) return false;
        // Blobs have no terminator, so a size of 4 takes 4 bytes and a size of 5 takes 8.
        size_t padded = (size_t(size) + 3) & ~size_t(3);
        if (padded > remaining()) return false;
        out.assign(p_ + pos_, p_ + pos_ + size);
        pos_ += padded;
        return true;
    }
    const uint8_t* here() const { return p_ + pos_; }
    // Unchecked: the caller must have compared n with remaining() first.
    void skip(size_t n) { pos_ += n; }

private:
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
};

// Collects everything in msg and calls the sink last, so a false from any point means that nothing
// of this message was delivered. Counting the refusal is left to the caller.
bool parseMessage(const uint8_t* data, size_t size, const TimedMessageSink& sink, uint64_t timeTag, ParseStats& stats) {
    Reader r(data, size);
    std::string address, tags;
    if (!r.string(address) || address.empty() || address[0] != '/') return false;
    auto msg = OSCMessage::createWithAddress(address);
    if (!msg) return false;
    if (r.atEnd()) {  // no type tags: an old-style message without arguments
        sink(msg, timeTag);
        ++stats.messages;
        return true;
    }
    if (!r.string(tags) || tags.empty() || tags[0] != ',') return false;

    std::vector<OSCValue> arrays;  // open arrays, innermost last
    // Puts a value into the innermost open array, or into the message itself when no bracket is
    // open.
    auto add = [&](const OSCValue& v) {
        if (arrays.empty())
            msg->addValue(v);
        else
            arrays.back().addValue(v);
    };
    // Starts at 1 to step over the comma. Tags and argument bytes advance together, so each case
    // must consume exactly the bytes its tag stands for or the later arguments would be misread.
    for (size_t i = 1; i < tags.size(); ++i) {
        const char t = tags[i];
        uint32_t u = 0;
        uint64_t q = 0;
        switch (t) {
            case 'i':
                if (!r.u32(u)) return false;
                add(OSCValue::createWithInt(static_cast<int32_t>(u)));
                break;
            case 'f':
                if (!r.u32(u)) return false;
                // Takes over the bit pattern instead of converting the number: 0x3F800000 becomes
                // 1.0.
                add(OSCValue::createWithFloat(std::bit_cast<float>(u)));
                break;
            case 's':
            // Both tags yield a plain string value, so an 'S' that is encoded again goes out as
            // 's'.
            case 'S': {
                std::string s;
                if (!r.string(s)) return false;
                add(OSCValue::createWithString(std::move(s)));
                break;
            }
            case 'b': {
                std::vector<uint8_t> bytes;
                if (!r.blob(bytes)) return false;
                add(OSCValue::createWithBlob(std::move(bytes)));
                break;
            }
            case 't':
                if (!r.u64(q)) return false;
                add(OSCValue::createWithTimeTag(q));
                break;
            case 'h':
                if (!r.u64(q)) return false;
                add(OSCValue::createWithLongLong(static_cast<int64_t>(q)));
                break;
            case 'd':
                if (!r.u64(q)) return false;
                add(OSCValue::createWithDouble(std::bit_cast<double>(q)));
                break;
            case 'c':
                if (!r.u32(u)) return false;
                // A char fills 4 bytes on the wire, and its value is in the lowest one.
                add(OSCValue::createWithChar(static_cast<char>(u & 0xFF)));
                break;
            case 'r':
                if (!r.u32(u)) return false;
                // Red is the top byte and alpha the lowest: 0xFF0000FF gives red 1.0, green 0,
                // blue 0, alpha 1.0.
                add(OSCValue::createWithColor(OSCColor{((u >> 24) & 0xFF) / 255.0, ((u >> 16) & 0xFF) / 255.0,
                                                       ((u >> 8) & 0xFF) / 255.0, (u & 0xFF) / 255.0}));
                break;
            case 'm':
                if (!r.u32(u)) return false;
                add(OSCValue::createWithMIDI(
                    OSCMIDIValue{uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)}));
                break;
            // This tag and the next three carry their value in the tag itself and read no argument
            // bytes.
            case 'T': add(OSCValue::createWithBool(true)); break;
            case 'F': add(OSCValue::createWithBool(false)); break;
            case 'N': add(OSCValue::createWithNil()); break;
            case 'I': add(OSCValue::createWithInfinity()); break;
            case '[':
                // Up to kMaxArrayDepth arrays may be open at once; the next '[' drops the message.
                if (static_cast<int>(arrays.size()) >= kMaxArrayDepth) return false;
                arrays.push_back(OSCValue::createArray());
                break;
            case ']': {
                if (arrays.empty()) return false;
                // The finished array must leave the stack before add() runs, so that add() sees
                // its parent. With ",[i[i]]" the first ']' puts the inner array into the outer
                // one, and the second puts the outer one into the message.
                OSCValue done = std::move(arrays.back());
                arrays.pop_back();
                add(done);
                break;
            }
            default: return false;  // an unknown tag: its size is unknown, so the message is dropped
        }
    }
    if (!arrays.empty()) return false;
    sink(msg, timeTag);
    ++stats.messages;
    return true;
}

// Returns false only when this element itself is malformed. A bad element inside a bundle is
// counted and skipped, and its neighbours are still read. outerTag reaches only a bare message; a
// bundle passes its own time tag down instead.
bool parseElement(const uint8_t* data, size_t size, const TimedMessageSink& sink, uint64_t outerTag, ParseStats& stats,
                  int depth) {
    if (size == 0 || size % 4 != 0) return false;
    // The comparison covers the terminating NUL as well, and the size test before it keeps memcmp
    // inside the data.
    if (size >= 8 && std::memcmp(data, "#bundle\0", 8) == 0) {
        // Limits the recursion: the outermost bundle has depth 0, so kMaxBundleDepth nested
        // bundles are read and one more is refused.
        if (depth >= kMaxBundleDepth) return false;
        Reader r(data + 8, size - 8);
        uint64_t timeTag = 0;
        if (!r.u64(timeTag)) return false;
        while (!r.atEnd()) {
            uint32_t len = 0;
            if (!r.u32(len)) return false;
            // Both the recursion and skip() rely on this check. A bad length ends the bundle,
            // because the place of the next element is then unknown; messages delivered before it
            // stay delivered.
            if (len == 0 || len % 4 != 0 || len > r.remaining()) return false;
            // The parent counts a failed child here and parse() counts the outermost element, so
            // one failure is counted once.
            if (!parseElement(r.here(), len, sink, timeTag, stats, depth + 1)) ++stats.dropped;
            r.skip(len);
        }
        return true;
    }
    if (data[0] != '/') return false;
    return parseMessage(data, size, sink, outerTag, stats);
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void put64(std::vector<uint8_t>& out, uint64_t v) {
    put32(out, uint32_t(v >> 32));
    put32(out, uint32_t(v));
}
void putString(std::vector<uint8_t>& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    // Gives 1 to 4 NULs, so the string is terminated even when its size is a multiple of 4: 7
    // characters get one, 8 get four.
    size_t pad = 4 - (s.size() % 4);
    out.insert(out.end(), pad, 0);
}
uint8_t unit8(double v) {
    // Written as a negation so that NaN also ends up as 0, before lround could see it.
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint8_t>(std::lround(v * 255.0));
}

// Appends the tag and the matching argument bytes in step. After a false both buffers may hold a
// partial message, so the caller must discard them.
bool encodeValue(const OSCValue& v, std::string& tags, std::vector<uint8_t>& args) {
    switch (v.type()) {
        case OSCValueType::Int:
            tags += 'i';
            put32(args, static_cast<uint32_t>(v.intValue()));
            return true;
        case OSCValueType::Float:
            tags += 'f';
            put32(args, std::bit_cast<uint32_t>(v.floatValue()));
            return true;
        case OSCValueType::String:
            tags += 's';
            putString(args, v.stringValue());
            return true;
        case OSCValueType::TimeTag:
            tags += 't';
            put64(args, v.timeTagValue());
            return true;
        case OSCValueType::LongLong:
            tags += 'h';
            put64(args, static_cast<uint64_t>(v.longLongValue()));
            return true;
        case OSCValueType::Double:
            tags += 'd';
            put64(args, std::bit_cast<uint64_t>(v.doubleValue()));
            return true;
        case OSCValueType::Char:
            tags += 'c';
            // Going through uint8_t prevents sign extension: the char 0xE9 is written as 000000E9,
            // not FFFFFFE9.
            put32(args, static_cast<uint8_t>(v.charValue()));
            return true;
        case OSCValueType::Color: {
            const OSCColor c = v.colorValue();
            tags += 'r';
            put32(args, (uint32_t(unit8(c.red)) << 24) | (uint32_t(unit8(c.green)) << 16) |
                            (uint32_t(unit8(c.blue)) << 8) | unit8(c.alpha));
            return true;
        }
        case OSCValueType::MIDI: {
            const OSCMIDIValue m = v.midiValue();
            tags += 'm';
            put32(args, (uint32_t(m.port) << 24) | (uint32_t(m.status) << 16) | (uint32_t(m.data1) << 8) | m.data2);
            return true;
        }
        case OSCValueType::Blob: {
            const auto& bytes = v.blobValue();
            // The length is a signed 32-bit number on the wire, and blob() refuses anything
            // larger.
            if (bytes.size() > 0x7FFFFFFFu) return false;
            tags += 'b';
            put32(args, static_cast<uint32_t>(bytes.size()));
            args.insert(args.end(), bytes.begin(), bytes.end());
            // The outer % 4 turns a pad of 4 into 0: 8 bytes get no padding, 5 bytes get three
            // zeros.
            args.insert(args.end(), (4 - bytes.size() % 4) % 4, 0);
            return true;
        }
        case OSCValueType::Bool: tags += v.boolValue() ? 'T' : 'F'; return true;
        case OSCValueType::Nil: tags += 'N'; return true;
        case OSCValueType::Infinity: tags += 'I'; return true;
        case OSCValueType::Array:
            // Brackets exist only in the tags; the members' bytes follow one another in args with
            // nothing between them.
            tags += '[';
            for (const auto& member : v.valueArray())
                if (!encodeValue(member, tags, args)) return false;
            tags += ']';
            return true;
        default: return false;
    }
}
}  // namespace

bool parse(const uint8_t* data, size_t size, const TimedMessageSink& sink, ParseStats* stats) {
    ParseStats local;
    // Counts are added to what the caller's stats already hold, so one ParseStats can serve many
    // packets. The local one lets the code below count without testing for null.
    ParseStats& s = stats ? *stats : local;
    if (!data) return false;
    const bool ok = parseElement(data, size, sink, kImmediately, s, 0);
    if (!ok) ++s.dropped;
    return ok;
}

bool parse(const uint8_t* data, size_t size, const MessageSink& sink, ParseStats* stats) {
    // Holding the sink by reference is enough, because the wrapper is used only while this call
    // runs.
    return parse(
        data, size, [&sink](const Ref<OSCMessage>& msg, uint64_t) { sink(msg); }, stats);
}

// The high half is whole seconds and the low half counts 1/2^32 seconds: 0x0000000180000000 gives
// 1.5. A double has 53 significant bits, so present-day tags lose the lowest bits of their
// fraction.
double timeTagSeconds(uint64_t timeTag) { return double(timeTag >> 32) + double(uint32_t(timeTag)) / 4294967296.0; }

uint64_t timeTagFromSeconds(double seconds) {
    // Zero, negative numbers and NaN all give 0.
    if (!(seconds > 0)) return 0;
    // Saturates, since the whole seconds would no longer fit the upper 32 bits.
    if (seconds >= 4294967296.0) return ~uint64_t(0);
    const double whole = std::floor(seconds);
    // For 1.5 the whole part is 1 and the rest 0.5 * 2^32 = 0x80000000, which gives
    // 0x0000000180000000.
    return (uint64_t(whole) << 32) | uint64_t((seconds - whole) * 4294967296.0);
}

double nowInTimeTagSeconds() {
    // 70 years (17 of them leap) between 1900 and the Unix epoch.
    constexpr double kUnixEpoch = 2208988800.0;
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return kUnixEpoch + std::chrono::duration<double>(since).count();
}

// The tag string precedes the arguments but is complete only after the last value, hence the
// separate args buffer. A message without values still gets the tag string ",".
std::vector<uint8_t> encodeMessage(const OSCMessage& msg) {
    std::string tags = ",";
    std::vector<uint8_t> args;
    for (const auto& v : msg.valueArray())
        if (!encodeValue(v, tags, args)) return {};
    std::vector<uint8_t> out;
    putString(out, msg.address());
    putString(out, tags);
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

// Copies the elements as they are. Each should be non-empty and a multiple of 4 bytes long, as
// encodeMessage's successful results are, because parseElement refuses other lengths.
std::vector<uint8_t> encodeBundle(const std::vector<std::vector<uint8_t>>& elements, uint64_t timeTag) {
    std::vector<uint8_t> out;
    putString(out, "#bundle");
    put64(out, timeTag);
    for (const auto& e : elements) {
        put32(out, static_cast<uint32_t>(e.size()));
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}
}  // namespace oscpacket
