// Control messages delivered into float receivers (and their delegates) through the main
// address space, on one and on four threads.
//
// Baseline: the same messages handed straight to each receiver's node entry
// (nodeReceivedOSCMessage on the receiver, with its node), which skips only the address
// lookup and the node's own delivery; the measured path is OSCAddressSpace::dispatchMessage.
// The two take turns batch by batch (the first rotating; all threads run the same path in the
// same batch, between barriers), after warm-up batches of both. Each message is built inside
// the timing, as an input builds it (address string, value), and let go once delivered. Every
// delegate checks that each sender's values reach it complete and in order on both paths
// (through chains, which change the values, it counts them); allocations per message (its
// building included) are counted on each path. Each thread's CPU time per message is read
// with getrusage(RUSAGE_THREAD) around its batch: with threads that share nothing it stays flat
// as threads are added, whatever the machine's load does to the wall clock. The cores of a
// virtual machine do not all run at one speed (on some, a thread takes up to twice the CPU
// time, and which ones changes from minute to minute), so before each pair of batches every
// thread also times a fixed loop that shares nothing (ref, CPU ns a step): CPU per message over
// ref is what the threads cost each other, apart from where they ran. --repeat runs the whole
// table again and again, so the cases' batches are interleaved over the run; each row gives the
// medians over every repetition. The "processes" rows run the four senders as processes of their
// own (forked from the rigs), which share nothing: the four-thread rows against them tell what the
// threads cost each other from what the machine's cores do. Each sender times its own span of a
// batch: the barrier wakes the senders one after another, so a batch's span holds the skew.
//
// Goals: at least 5 M msg/s per thread on the dispatch path, 4 threads on distinct receivers at
// least 3.5 x one thread, one allocation per message; for doubles and for floats alike (the float
// rows check the order of each node's values by their sequence numbers, modulo 2^24). Each
// thread builds its messages from its own copies of the addresses, as an input reads them from
// its own buffers.
//
// The senders are kept alive across the cases, as an application's input threads live as long
// as the inputs: a thread of its own per case (--keep=0) also times each new thread's start and
// the one-time move to it of blocks that the previous case's ended threads left on the nodes.
// The rigs' receivers are made one after another, so one sender's receivers, nodes and
// delegates lie right beside the next sender's (512 bytes apart at the nearest, --layout=1 prints
// where they lie), though no line is read or written by two senders, and every sender's own
// blocks (messages, address texts, address caches) lie in its own heap. What one sender costs
// beyond the others follows the direction of the walk, not a line: walking its receivers in the
// order they were made, the sender whose receivers come next is the slow one; walking them
// backwards (--order=1), the one whose receivers come before; a scrambled walk (--order=2) costs
// much less. Gaps of 64 bytes or 4 KB between the senders' receivers (--gap=) change nothing, 16
// KB removes most of it and 64 KB all of it: a core reading ahead along its walk, some 16 KB into
// the next sender's objects, whose lines that sender then has to take back for its next write.
// Within a group the nodes' and the delegates' lines are what it takes (--spread=3: the nodes and
// delegates made apart from the receivers, the receivers themselves back to back, leaves the
// doubles at the one-thread cost). --apart=1 (--gap=65536) leaves 64 KB between the senders'
// receivers (made among other objects, as an application's receivers are made with their views
// and models, they do not lie like that); a line per case gives each sender's CPU time a message
// on each path, which shows it. --active= picks the senders that send (a bit mask; the others only
// pass the barriers), to tell whose walk makes which sender slow; --per-receiver=1 prints the
// cycles a message takes at each receiver on the direct path (time stamp counter, so preemption
// counts too), to tell which of a slow sender's receivers cost it. --pin= puts sender t on CPU
// (pin - 1 + t * pin-step) modulo the CPUs: unpinned, the cost of the last group's sender comes
// and goes from pass to pass and minute to minute with where the scheduler runs the senders;
// pinned to distinct CPUs it is there in every pass, and with every sender on one CPU
// (--pin-step=0) in none, so it is the cores', not the work's. With --repeat, a goal line gives
// the ratio of each pass, the worst beside the median. --layout=2 lists the 64-byte lines and
// 128-byte pairs of lines that blocks made for two senders' receivers share, with what made each
// block: only blocks made at a group's edge share them (and small blocks of a group's first
// receivers fill holes left among the previous group's), none of them written by a message. What
// it costs follows where the blocks a message writes land: a receiver's written members on two
// lines, the node's and the receiver's on 64-byte boundaries, missed in every pinned pass; on one
// line at the start of a 128-byte pair of its own, met in most, and putting the receiver's
// reference counts on a pair of their own as well brought the cost back (the other blocks move
// with it). With the nodes made before the receivers (--spread=1, no gap) it is gone for floats
// too; without the delegate's per-message reference (not safe: a delegate may let itself go in
// its callback) the slow sender's direct path costs what the others' does.
//
// With --per-receiver=1 and --repeat, a line a pass gives each sender's CPU ns a message beside
// its reference loop: a sender slow with its loop slow by the same factor ran on a core the
// machine slowed, one slow with its loop as fast as the others' pays for what it shares.
// --jitter=N makes a block of 16..N bytes (sizes at random) before each receiver, which breaks
// the stride of receivers made one after another; --swap=1 sends the doubles to the floats'
// receivers and the floats to the doubles', which tells whether a cost follows the values sent
// or the receivers.
//
//   control_bench [--batches=30] [--warmup=3] [--messages=4096] [--repeat=1] [--case=n]
//                 [--handover=0|1] [--keep=0|1] [--apart=0|1] [--gap=bytes] [--spread=1..7]
//                 [--order=0|1|2] [--layout=0|1|2] [--active=mask] [--per-receiver=0|1]
//                 [--pin=cpu+1] [--pin-step=n] [--jitter=bytes] [--swap=0|1]
//   (messages per thread and batch; --case runs only the n-th case of the table; --handover=1
//   has the main thread leave a message on every node first; --keep=0 starts every case's
//   senders on threads of their own; --apart=1 makes each sender's receivers 64 KB apart from the
//   others', --gap= that many bytes apart; --spread= which objects the gap keeps apart, a sum of 1
//   the nodes and 2 the delegates (each made first, in a row of their own) and 4 the receivers
//   with what is made along with them (the default); --order= how each sender walks its
//   receivers: as made, backwards or scrambled; --layout=1 prints where the objects lie, 2 also
//   the lines and pairs of lines two senders' blocks share)

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/numfx/filters/Smooth.h"
#include "app/control/numfx/manager/NumFXChainManager.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "bench/BenchSupport.h"
#include "platform/osc/OSCAddressSpace.h"

namespace {
// Allocations made by threads that are counting, per thread (a shared counter would make the
// threads contend for its cache line); each adds its count after the batch.
thread_local bool countingAllocations = false;
thread_local long threadAllocations = 0;
std::atomic<long> allocations{0};

// With --layout=2, every block the rigs' making thread allocates, with the sender whose
// receiver it was made for (kept in place: recording allocates nothing).
struct Made {
    uintptr_t at;
    size_t size;
    int sender, receiver;
    bool freed;
    void* callers[8];
};
constexpr size_t kMaxMade = 1 << 16;
Made made[kMaxMade];
size_t madeCount = 0;
thread_local int makingFor = -1, makingReceiver = -1;
void recordMade(void* p, size_t size) {
    if (makingFor < 0 || madeCount >= kMaxMade) return;
    Made& m = made[madeCount++];
    m = {uintptr_t(p), size, makingFor, makingReceiver, false, {}};
    backtrace(m.callers, 8);
}
void recordFreed(void* p) {
    if (makingFor < 0 || !p) return;
    for (size_t i = madeCount; i-- > 0;)
        if (made[i].at == uintptr_t(p) && !made[i].freed) {
            made[i].freed = true;
            return;
        }
}
}  // namespace

// GCC pairs the inlined replacements with the library's own new and delete and warns of a
// mismatch that is not there: both sides are these.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
    if (countingAllocations) ++threadAllocations;
    if (void* p = std::malloc(size ? size : 1)) {
        recordMade(p, size);
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    recordFreed(p);
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    recordFreed(p);
    std::free(p);
}
// Blocks aligned past the default count too.
void* operator new(size_t size, std::align_val_t align) {
    if (countingAllocations) ++threadAllocations;
    const size_t alignment = static_cast<size_t>(align);
    if (void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)) {
        recordMade(p, size);
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p, std::align_val_t) noexcept {
    recordFreed(p);
    std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    recordFreed(p);
    std::free(p);
}

namespace {
constexpr int kMaxThreads = 4;
constexpr int kNodes = 64;

struct Settings {
    int batches = 30, warmup = 3, messages = 4096, repeat = 1, only = 0;  // only: one case, counted from 1
    int handover = 0;     // the main thread first leaves a message of its own on every node
    int keep = 1;         // the same sender threads run every case (a thread of its own per case otherwise)
    int apart = 0;        // 64 KB between the receivers of one sender and the next one's
    int gap = 0;          // bytes between the receivers of one sender and the next one's (--apart=1: 64 KB, the most)
    int order = 0;        // each sender walks its receivers in the order made (0), reversed (1) or scrambled (2)
    int spread = 4;       // what --gap keeps apart: 1 the nodes, 2 the delegates, 4 the receivers (a sum)
    int layout = 0;       // print where each sender's receivers, nodes and delegates lie (2: and what they share)
    int active = 15;      // the senders that send, a bit each (the others only pass the barriers)
    int perReceiver = 0;  // time each direct delivery by the time stamp counter, per receiver
    int pin = 0;          // n > 0: sender t runs on CPU (n - 1 + t * pinStep) modulo the CPUs (no pinning: 0)
    int pinStep = 1;
    int jitter = 0;  // n >= 16: a block of 16..n bytes made before each receiver
    int swap = 0;    // each kind of value sent to the other kind's receivers
};
Settings settings;

// Each value carries its sender and its sequence number at that node; the delegate checks both.
double valueFor(int sender, long sequence) { return double(sender) * 4294967296.0 + double(sequence); }
// A float holds 24 bits: the sequence number alone, counted modulo 2^24 (the sender is the
// node's own thread, as the float rows send to distinct receivers only).
constexpr long kFloatSequences = 1L << 24;
float floatFor(long sequence) { return float(sequence % kFloatSequences); }

// The sending thread's index, for the delegates' counts of what it delivered.
thread_local int sendingThread = 0;

class CheckingDelegate : public Object, public FloatReceiverDelegateProtocol {
public:
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string&) override { return true; }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override {}
    // Each count is written by its sending thread only and read after the threads are joined.
    void floatReceiverValueReceived(FloatNodeReceiver*, double v) override {
        if (filtered) {  // a chain's output is not the value sent: counted only
            ++received[sendingThread];
            return;
        }
        if (floats) {
            const long expected = next[sendingThread];
            next[sendingThread] = expected + 1;
            if (long(v) != expected % kFloatSequences)
                ++wrong[sendingThread];
            else
                ++received[sendingThread];
            return;
        }
        const int sender = int(v / 4294967296.0);
        const long sequence = long(v - double(sender) * 4294967296.0);
        if (sender != sendingThread || sequence != next[sender]) {
            ++wrong[sendingThread];
            if (sender >= 0 && sender < kMaxThreads) next[sender] = sequence + 1;
            return;
        }
        next[sender] = sequence + 1;
        ++received[sender];
    }
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    bool filtered = false, floats = false;
    // A line of their own: the delegates of two threads never share one.
    alignas(64) long next[kMaxThreads] = {};
    long received[kMaxThreads] = {}, wrong[kMaxThreads] = {};
    static long takeAll(long (&counts)[kMaxThreads]) {
        long sum = 0;
        for (long& n : counts) sum += std::exchange(n, 0);
        return sum;
    }
};

// One receiver with its own delegate per node, "/OSC/bench/<kind>/<n>"; with chains, each
// runs a Smooth filter.
struct Rig {
    Rig(const std::string& kind, bool withChain, bool floats = false) {
        const int share = kNodes / kMaxThreads;
        auto gapBefore = [&](int i, int part) {
            // Below the allocator's threshold for a mapping of its own, so that it lies between them.
            if (settings.gap && i % share == 0 && (settings.spread & part) == part)
                gaps.push_back(std::make_unique<char[]>(size_t(settings.gap)));
        };
        auto pathOf = [&](int i) { return "/OSC/bench/" + kind + "/" + std::to_string(i); };
        // With --spread, the nodes (1) or the delegates (2) are made first, apart from the rest.
        if (settings.spread & 1)
            for (int i = 0; i < kNodes; ++i) {
                gapBefore(i, 1);
                OSCAddressSpace::mainAddressSpace()->findNodeForAddress(pathOf(i), true);
            }
        if (settings.spread & 2)
            for (int i = 0; i < kNodes; ++i) {
                gapBefore(i, 2);
                delegates.push_back(std::make_shared<CheckingDelegate>());
            }
        uint32_t jitter = 2463534242u;
        for (int i = 0; i < kNodes; ++i) {
            gapBefore(i, 4);
            if (settings.jitter >= 16) {
                jitter ^= jitter << 13;
                jitter ^= jitter >> 17;
                jitter ^= jitter << 5;
                gaps.push_back(std::make_unique<char[]>(16 + jitter % uint32_t(settings.jitter - 15)));
            }
            if (settings.layout >= 2) {
                makingFor = rigsMade * kMaxThreads + i / share;
                makingReceiver = i;
            }
            const std::string path = pathOf(i);
            auto receiver = FloatNodeReceiver::createWithSrc(path, true);
            auto delegate = settings.spread & 2 ? delegates[size_t(i)] : std::make_shared<CheckingDelegate>();
            delegate->filtered = withChain;
            delegate->floats = floats;
            receiver->setDelegate(delegate);
            if (withChain) {
                auto chain = NumFXChainManager::mainManager()->createNumFXChain();
                chain->addObject(Smooth::make());
                receiver->setNumFXChain(chain);
            }
            receivers.push_back(receiver);
            if (!(settings.spread & 2)) delegates.push_back(delegate);
            nodes.push_back(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path));
            paths.push_back(path);
        }
        makingFor = -1;
        ++rigsMade;
    }
    static inline int rigsMade = 0;
    std::vector<std::unique_ptr<char[]>> gaps;  // with --gap and --jitter
    std::vector<Ref<FloatNodeReceiver>> receivers;
    std::vector<std::shared_ptr<CheckingDelegate>> delegates;
    std::vector<Ref<OSCNode>> nodes;
    std::vector<std::string> paths;
};

struct Case {
    const char* name;
    int threads;
    bool oneNode, withChain;
    bool floats = false;     // the values are floats (doubles otherwise)
    bool processes = false;  // each sender a process of its own (threads otherwise)
};
const Case kCases[] = {
    {"distinct receivers", 1, false, false},
    {"distinct receivers", 4, false, false},
    {"one receiver", 1, true, false},
    {"one receiver", 4, true, false},
    {"through chains", 1, false, true},
    {"through chains", 4, false, true},
    {"floats, distinct", 1, false, false, true},
    {"floats, distinct", 4, false, false, true},
    {"distinct, processes", 4, false, false, false, true},
    {"floats, processes", 4, false, false, true, true},
};

enum Path { Dispatch = 0, Direct = 1 };

// CPU seconds of the calling thread.
double threadClock() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// CPU ns a step of a fixed loop that shares nothing: each step makes a block of a message's
// size, copies its reference and keeps it in a ring of the thread, freeing the one it replaces,
// like a delivery without the system's objects.
double referenceNs() {
    constexpr int kSteps = 1 << 14, kRing = 64;
    struct Block {
        uint64_t words[24];
    };
    std::vector<std::shared_ptr<Block>> ring(kRing);
    uint32_t x = 2463534242u;
    uint64_t sum = 0;
    const double start = threadClock();
    for (int i = 0; i < kSteps; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        auto block = std::make_shared<Block>();
        block->words[x % 24] = x;
        std::shared_ptr<Block> kept = block;
        ring[x % kRing] = std::move(kept);
        if (const auto& other = ring[(x >> 8) % kRing]) sum += other->words[0];
    }
    const double seconds = threadClock() - start;
    static std::atomic<uint64_t> sink;
    sink.store(sum, std::memory_order_relaxed);
    return seconds * 1e9 / kSteps;
}

// What the kernel accounts to the calling thread: user and system seconds, and the times it
// gave up its core waiting (voluntary) or was taken off it (involuntary).
struct Usage {
    double seconds = 0;
    long waited = 0, preempted = 0;
    Usage operator-(const Usage& start) const {
        return {seconds - start.seconds, waited - start.waited, preempted - start.preempted};
    }
};
Usage threadUsage() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw};
}

// The node index a thread's k-th message goes to: threads keep to their own nodes.
int nodeFor(const Case& c, int thread, long k) {
    if (c.oneNode) return 0;
    const int share = kNodes / c.threads;
    const int step = int(k % share);
    // In order, reversed, or scrambled (7 is prime to every share).
    const int order[] = {step, share - 1 - step, step * 7 % share};
    return thread * share + order[settings.order];
}

// Per case of the table, over every repetition: the measured batches of each path, the
// deliveries, and the medians (M msg/s, wall and busiest thread's CPU; CPU ns per message and
// thread) for the goal lines.
struct Result {
    std::vector<double> seconds[2], ownRate[2], cpuSeconds[2], nsPerMessage[2], busy[2], skew[2], ratios, reference;
    std::vector<double> senderNs[2][kMaxThreads];  // each sender's CPU ns a message, per path
    std::vector<double> senderRef[kMaxThreads];    // each sender's reference loop, per round
    long waited[2] = {}, preempted[2] = {}, threadBatches[2] = {};
    long sent[2] = {}, allocated[2] = {};
    long received = 0, wrong = 0, expected = 0;
    double receiverCycles[kNodes] = {};  // with --per-receiver: direct deliveries, summed
    long receiverCalls[kNodes] = {};
    double wall = 0, own = 0, cpu = 0, ns = 0, ref = 0, allocations = 0;
    bool ran = false;
};
Result results[std::size(kCases)];

// What each sender records of every batch, in memory that forked senders share with the
// parent: its own start and end on the wall clock, its CPU time, what the kernel accounted to it
// and its allocations, per round and path; its reference loop per round; and, at its end, what
// its receivers counted of its values.
struct SenderRecord {
    double start = 0, end = 0, cpu = 0;
    Usage used;
    long allocations = 0;
};
struct Records {
    int rounds = 0;
    long received[kMaxThreads] = {}, wrong[kMaxThreads] = {};
    pthread_barrier_t sync;
    SenderRecord& at(int t, int round, Path path) { return batches()[(size_t(t) * rounds + round) * 2 + path]; }
    double& reference(int t, int round) { return references()[size_t(t) * rounds + round]; }
    SenderRecord* batches() { return reinterpret_cast<SenderRecord*>(this + 1); }
    double* references() { return reinterpret_cast<double*>(batches() + size_t(kMaxThreads) * rounds * 2); }
    static size_t bytesFor(int rounds) {
        return sizeof(Records) + size_t(kMaxThreads) * rounds * (2 * sizeof(SenderRecord) + sizeof(double));
    }
};

double wallClock() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// With --keep=1: sender threads that live for the whole run, the t-th running the t-th sender of
// every case, so that the messages a sender lets go were made by threads still alive.
class SenderPool {
public:
    void run(int senders, const std::function<void(int)>& job) {
        std::unique_lock lock(mutex_);
        while (int(threads_.size()) < senders) {
            const int t = int(threads_.size());
            threads_.emplace_back([this, t, seen = generation_] { serve(t, seen); });
        }
        job_ = &job;
        senders_ = senders;
        running_ = senders;
        ++generation_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return running_ == 0; });
    }
    ~SenderPool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        for (auto& thread : threads_) thread.join();
    }

private:
    void serve(int t, long seen) {  // seen: the last job given out before this thread was made
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            if (t >= senders_) continue;
            const std::function<void(int)>* job = job_;
            lock.unlock();
            (*job)(t);
            lock.lock();
            if (--running_ == 0) changed_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> threads_;
    const std::function<void(int)>* job_ = nullptr;
    long generation_ = 0;
    int senders_ = 0, running_ = 0;
    bool stopping_ = false;
};

void runCase(const Case& c, Rig& rig, Result& result) {
    const auto& space = OSCAddressSpace::mainAddressSpace();
    const int rounds = settings.warmup + settings.batches;
    // Shared with forked senders; a barrier that works across processes serves threads too.
    const size_t bytes = Records::bytesFor(rounds);
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        std::perror("mmap");
        std::exit(1);
    }
    auto* records = new (mapped) Records;
    records->rounds = rounds;
    for (size_t i = 0; i < size_t(kMaxThreads) * rounds * 2; ++i) new (records->batches() + i) SenderRecord;
    pthread_barrierattr_t shared;
    pthread_barrierattr_init(&shared);
    pthread_barrierattr_setpshared(&shared, PTHREAD_PROCESS_SHARED);
    pthread_barrier_init(&records->sync, &shared, unsigned(c.threads));
    pthread_barrierattr_destroy(&shared);
    auto sync = [records] { pthread_barrier_wait(&records->sync); };
    for (auto& d : rig.delegates) d->floats = c.floats;  // with --swap, the other kind's rig

    auto worker = [&](int t) {
        sendingThread = t;
        if (settings.pin) {
            const long cpus = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(int((settings.pin - 1 + long(t) * settings.pinStep) % cpus), &set);
            if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) != 0) std::fprintf(stderr, "cannot pin\n");
        }
        const bool sends = (settings.active >> t & 1) != 0;
        // With --per-receiver, this sender's direct deliveries by receiver, added to the case's after its run.
        std::vector<uint64_t> cycles(kNodes), calls(kNodes);
        // This sender's next value per node, written for every message: on lines of its own.
        struct alignas(64) Sequences {
            long next[kNodes] = {};
        };
        const auto sequences = std::make_unique<Sequences>();
        long* const sequence = sequences->next;
        // The addresses as this thread's input holds them: its own copies, in its own memory
        // (the rig's strings lie among objects other threads write), each with room to spare so
        // that no neighbouring block's header shares their line, as in an input's own buffer.
        std::vector<std::string> paths;
        paths.reserve(rig.paths.size() + 4);  // past the last one, a line or two to spare
        paths.resize(rig.paths.size());
        for (size_t i = 0; i < paths.size(); ++i) {
            paths[i].reserve(rig.paths[i].size() + 128);
            paths[i].assign(rig.paths[i]);
        }
        auto build = [&](size_t n) {
            auto msg = OSCMessage::createWithAddress(paths[n]);
            if (c.floats)
                msg->addFloat(floatFor(sequence[n]++));
            else
                msg->addDouble(valueFor(t, sequence[n]++));
            return msg;
        };
        for (int round = 0; round < rounds; ++round) {
            for (int turn = 0; turn < 2; ++turn) {
                const Path path = Path((round + turn) % 2);
                sync();
                if (turn == 0) {
                    records->reference(t, round) = referenceNs();  // on all senders at once, as in the batches
                    sync();
                }
                SenderRecord& record = records->at(t, round, path);
                record.start = wallClock();
                const double cpuStart = threadClock();
                const Usage usageStart = threadUsage();
                threadAllocations = 0;
                countingAllocations = true;
                if (!sends) {
                } else if (path == Dispatch) {
                    for (long k = 0; k < settings.messages; ++k)
                        space->dispatchMessage(build(size_t(nodeFor(c, t, k))));
                } else if (settings.perReceiver) {
                    for (long k = 0; k < settings.messages; ++k) {
                        const size_t n = size_t(nodeFor(c, t, k));
                        auto msg = build(n);
                        const uint64_t start = __builtin_ia32_rdtsc();
                        rig.receivers[n]->nodeReceivedOSCMessage(rig.nodes[n], msg);
                        cycles[n] += __builtin_ia32_rdtsc() - start;
                        ++calls[n];
                    }
                } else {
                    for (long k = 0; k < settings.messages; ++k) {
                        const size_t n = size_t(nodeFor(c, t, k));
                        rig.receivers[n]->nodeReceivedOSCMessage(rig.nodes[n], build(n));
                    }
                }
                countingAllocations = false;
                record.cpu = threadClock() - cpuStart;
                record.used = threadUsage() - usageStart;
                record.end = wallClock();
                record.allocations = threadAllocations;
            }
        }
        if (settings.layout) {  // where this sender's own blocks lie, against the rigs'
            auto msg = build(0);
            std::printf("sender %d: message %p, its address text %p, its own address copies %p\n", t,
                        static_cast<void*>(msg.get()), static_cast<const void*>(msg->address().data()),
                        static_cast<const void*>(paths[0].data()));
        }
        // This sender's values as its receivers counted them (each count is its own).
        for (auto& d : rig.delegates) {
            records->received[t] += d->received[t];
            records->wrong[t] += d->wrong[t];
        }
        if (settings.perReceiver && !c.processes) {
            static std::mutex merging;
            std::lock_guard lock(merging);
            for (int n = 0; n < kNodes; ++n) {
                result.receiverCycles[n] += double(cycles[size_t(n)]);
                result.receiverCalls[n] += long(calls[size_t(n)]);
            }
        }
    };
    if (c.processes) {
        // Each sender a process of its own: the same work on the same nodes, sharing no memory
        // with the others, at the same time.
        std::fflush(stdout);
        std::vector<pid_t> children;
        for (int t = 0; t < c.threads; ++t) {
            const pid_t pid = fork();
            if (pid == 0) {
                worker(t);
                std::_Exit(0);
            }
            if (pid < 0) {
                std::perror("fork");
                std::exit(1);
            }
            children.push_back(pid);
        }
        for (pid_t pid : children) {
            int status = 0;
            if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::fprintf(stderr, "a sender process failed\n");
                std::exit(1);
            }
        }
    } else {
        // Every sender is a thread of its own, as an input is: none inherits the address caches or
        // the memory of the thread that built the rigs and ran the other cases.
        if (settings.keep) {
            static SenderPool pool;
            pool.run(c.threads, worker);
        } else {
            std::vector<std::thread> threads;
            for (int t = 0; t < c.threads; ++t) threads.emplace_back(worker, t);
            for (auto& thread : threads) thread.join();
        }
        for (auto& d : rig.delegates) {
            CheckingDelegate::takeAll(d->received);
            CheckingDelegate::takeAll(d->wrong);
            std::fill(std::begin(d->next), std::end(d->next), 0L);
        }
    }

    for (int t = 0; t < c.threads; ++t) {
        result.received += records->received[t];
        result.wrong += records->wrong[t];
    }
    int senders = 0;
    for (int t = 0; t < c.threads; ++t) senders += settings.active >> t & 1;
    result.expected += long(rounds) * 2 * settings.messages * senders;
    const double perBatch = double(settings.messages) * c.threads;
    for (int round = settings.warmup; round < rounds; ++round) {
        for (int p = 0; p < 2; ++p) {
            const Path path = Path(p);
            double first = 1e300, last = 0, busiest = 0, used = 0, spans = 0, ownRate = 0;
            for (int t = 0; t < c.threads; ++t) {
                const SenderRecord& r = records->at(t, round, path);
                first = std::min(first, r.start);
                last = std::max(last, r.end);
                busiest = std::max(busiest, r.cpu);
                used += r.used.seconds;
                spans += r.end - r.start;
                ownRate += double(settings.messages) / (r.end - r.start);
                result.waited[p] += r.used.waited;
                result.preempted[p] += r.used.preempted;
                result.allocated[p] += r.allocations;
                result.senderNs[p][t].push_back(r.cpu * 1e9 / settings.messages);
            }
            result.seconds[p].push_back(last - first);
            result.ownRate[p].push_back(ownRate);
            result.cpuSeconds[p].push_back(busiest);
            result.nsPerMessage[p].push_back(used * 1e9 / perBatch);
            result.busy[p].push_back(used / spans);
            result.skew[p].push_back(1 - spans / c.threads / (last - first));
            result.threadBatches[p] += c.threads;
            result.sent[p] += long(perBatch);
        }
        for (int t = 0; t < c.threads; ++t) {
            result.reference.push_back(records->reference(t, round));
            result.senderRef[t].push_back(records->reference(t, round));
        }
        const size_t i = result.seconds[Dispatch].size() - 1;
        result.ratios.push_back(result.seconds[Direct][i] / result.seconds[Dispatch][i]);
    }
    pthread_barrier_destroy(&records->sync);
    munmap(mapped, bytes);
    result.ran = true;
}

void printCase(const Case& c, Result& result) {
    const std::vector<double>(&seconds)[2] = result.seconds;
    const std::vector<double>(&cpuSeconds)[2] = result.cpuSeconds;
    const double perBatch = double(settings.messages) * c.threads;
    std::string delivery = result.received == result.expected && result.wrong == 0
                               ? "all delivered in order"
                               : "LOST OR REORDERED: " + std::to_string(result.expected - result.received) +
                                     " missing, " + std::to_string(result.wrong) + " out of order";
    // A chain passes on a value only when its output changed (skipping duplicates).
    if (c.withChain)
        delivery = std::to_string(result.received) + " of " + std::to_string(result.expected) + " passed the chains";
    result.wall = perBatch / bench::quantile(seconds[Dispatch], 0.5) / 1e6;
    result.own = bench::quantile(result.ownRate[Dispatch], 0.5) / 1e6;
    result.cpu = perBatch / bench::quantile(cpuSeconds[Dispatch], 0.5) / 1e6;
    result.ns = bench::quantile(result.nsPerMessage[Dispatch], 0.5);
    result.ref = bench::quantile(result.reference, 0.5);
    result.allocations = double(result.allocated[Dispatch]) / double(result.sent[Dispatch]);
    const double batches = double(result.threadBatches[Dispatch]);
    std::printf(
        "%-19s %7d %9.2f %5.2f-%-5.2f %9.2f %9.2f %9.2f %9.2f %7.0f %7.0f %5.1f %5.0f%% %5.0f%% %6.1f %6.1f %6.2f "
        "%5.2f-%-5.2f %6.2f %6.2f   %s\n",
        c.name, c.threads, result.wall, perBatch / bench::quantile(seconds[Dispatch], 0.75) / 1e6,
        perBatch / bench::quantile(seconds[Dispatch], 0.25) / 1e6, result.own,
        perBatch / bench::quantile(seconds[Direct], 0.5) / 1e6, result.cpu,
        perBatch / bench::quantile(cpuSeconds[Direct], 0.5) / 1e6, result.ns,
        bench::quantile(result.nsPerMessage[Direct], 0.5), result.ref,
        100 * bench::quantile(result.busy[Dispatch], 0.5), 100 * bench::quantile(result.skew[Dispatch], 0.5),
        double(result.waited[Dispatch]) / batches, double(result.preempted[Dispatch]) / batches,
        bench::quantile(result.ratios, 0.5), bench::quantile(result.ratios, 0.25), bench::quantile(result.ratios, 0.75),
        result.allocations, double(result.allocated[Direct]) / double(result.sent[Direct]), delivery.c_str());
    std::fflush(stdout);
}

// The goal lines of one kind of value: 5 M msg/s per thread on one thread and on four (judged
// by the busiest thread's CPU time, the rate with a core per thread), four threads 3.5 x one
// (by the wall clock, and by CPU time for a loaded machine), one allocation per message.
void printGoals(const char* kind, const Result& one, const Result& four, const Result& processes) {
    auto verdict = [](bool met) { return met ? "met" : "missed"; };
    if (one.ran) {
        std::printf("goal: %s, one thread >= 5.00 M msg/s: %.2f by the wall clock, %.2f by its CPU time (%s)\n", kind,
                    one.wall, one.cpu, verdict(one.cpu >= 5));
        std::printf("goal: %s, 1 allocation per message: %.2f (%s)\n", kind, one.allocations,
                    verdict(one.allocations <= 1.001));
    }
    if (four.ran)
        std::printf("goal: %s, 4 threads >= 5.00 M msg/s per thread: %.2f by the wall clock, %.2f by CPU time (%s)\n",
                    kind, four.wall / 4, four.cpu / 4, verdict(four.cpu / 4 >= 5));
    if (one.ran && four.ran)
        std::printf(
            "goal: %s, 4 threads >= 3.50 x one: %.2f x by the wall clock (%s), %.2f x by CPU time (%s); CPU per "
            "message and thread %.0f ns on 4 threads, %.0f ns on one (%.2f x); over the reference loop on the same "
            "threads %.2f x (the loop itself %.2f x)\n",
            kind, four.wall / one.wall, verdict(four.wall / one.wall >= 3.5), four.cpu / one.cpu,
            verdict(four.cpu / one.cpu >= 3.5), four.ns, one.ns, four.ns / one.ns,
            (four.ns / four.ref) / (one.ns / one.ref), four.ref / one.ref);
    // The same ratio for each pass over the table (--repeat): one slow pass (a sender that costs
    // more than the others, which comes and goes with the machine) hides in the median over all.
    if (one.ran && four.ran && settings.repeat > 1) {
        const size_t batches = size_t(settings.batches);
        std::vector<double> ratios;
        for (size_t r = 0; r < size_t(settings.repeat); ++r) {
            auto medianOf = [&](const std::vector<double>& all) {  // over this pass's batches
                const size_t end = std::min(all.size(), (r + 1) * batches);
                return r * batches < end
                           ? bench::quantile({all.begin() + long(r * batches), all.begin() + long(end)}, 0.5)
                           : 0.0;
            };
            const double oneSeconds = medianOf(one.cpuSeconds[Dispatch]);
            const double fourSeconds = medianOf(four.cpuSeconds[Dispatch]);
            if (oneSeconds <= 0 || fourSeconds <= 0) continue;
            ratios.push_back(4 * oneSeconds / fourSeconds);
            if (!settings.perReceiver) continue;
            std::printf("pass %zu, %s: %.2f x; CPU ns a message (dispatch) / reference loop, 4 senders:", r + 1, kind,
                        ratios.back());
            for (int t = 0; t < kMaxThreads; ++t)
                std::printf(" %.0f / %.1f", medianOf(four.senderNs[Dispatch][t]), medianOf(four.senderRef[t]));
            std::printf("; one sender: %.0f / %.1f\n", medianOf(one.senderNs[Dispatch][0]), medianOf(one.senderRef[0]));
        }
        const long met = std::count_if(ratios.begin(), ratios.end(), [](double x) { return x >= 3.5; });
        if (!ratios.empty())
            std::printf(
                "goal: %s, 4 threads >= 3.50 x one by CPU time in every pass: worst %.2f x, median %.2f x, met in "
                "%ld of %zu passes (%s); load %s\n",
                kind, *std::min_element(ratios.begin(), ratios.end()), bench::quantile(ratios, 0.5), met, ratios.size(),
                verdict(met == long(ratios.size())), bench::loadAverage().c_str());
    }
    // Four processes do the same work on the same nodes and share nothing: what four threads cost
    // beyond them is what the threads share; the rest is the machine (cores that run the same
    // code at other speeds, or that share a core of the host).
    if (four.ran && processes.ran)
        std::printf(
            "goal: %s, 4 threads >= 3.50 x one against 4 processes sharing nothing: CPU per message 4 threads "
            "%.0f ns, 4 processes %.0f ns (%.2f x); M msg/s by each sender's own span 4 threads %.2f, 4 processes "
            "%.2f\n",
            kind, four.ns, processes.ns, four.ns / processes.ns, four.own, processes.own);
}

// Where each sender's receivers, nodes and delegates lie (with --layout=1): the span of each
// kind of object per sender, and the nearest two objects of different senders.
void printLayout(const char* name, const Rig& rig) {
    const int share = kNodes / kMaxThreads;
    struct Place {
        int sender;
        uintptr_t at;
    };
    std::vector<Place> places;
    for (int t = 0; t < kMaxThreads; ++t) {
        uintptr_t low[3] = {~uintptr_t(0), ~uintptr_t(0), ~uintptr_t(0)}, high[3] = {};
        for (int i = t * share; i < (t + 1) * share; ++i) {
            const uintptr_t at[3] = {uintptr_t(rig.receivers[size_t(i)].get()), uintptr_t(rig.nodes[size_t(i)].get()),
                                     uintptr_t(rig.delegates[size_t(i)].get())};
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], at[k]);
                high[k] = std::max(high[k], at[k]);
                places.push_back({t, at[k]});
            }
        }
        std::printf("layout %s, sender %d: receivers %#lx..%#lx, nodes %#lx..%#lx, delegates %#lx..%#lx\n", name, t,
                    low[0], high[0], low[1], high[1], low[2], high[2]);
    }
    uintptr_t nearest = ~uintptr_t(0);
    for (const Place& x : places)
        for (const Place& y : places)
            if (x.sender < y.sender) nearest = std::min(nearest, x.at > y.at ? x.at - y.at : y.at - x.at);
    std::printf("layout %s: nearest objects of two senders %lu bytes apart\n", name, (unsigned long)nearest);
}

// The first caller of a recorded block outside the standard library, by its symbol.
std::string callerOf(const Made& m) {
    for (int f = 2; f < 8 && m.callers[f]; ++f) {
        Dl_info info{};
        if (!dladdr(m.callers[f], &info) || !info.dli_sname) continue;
        int status = 0;
        char* name = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        std::string text = status == 0 && name ? name : info.dli_sname;
        std::free(name);
        if (text.find("std::") == 0 || text.find("operator new") == 0) continue;
        return text.substr(0, 90);
    }
    return "?";
}

// With --layout=2: the 64-byte lines and 128-byte pairs (which the adjacent-line prefetcher
// fetches together) that blocks made for two senders' receivers share, with the blocks (sN the
// rig's sender, 4 a rig; rN the receiver; size, start from the span's, and what made it).
void printSharedLines() {
    for (unsigned shift : {6u, 7u}) {
        std::vector<std::pair<uintptr_t, size_t>> touches;  // line, block
        for (size_t i = 0; i < madeCount; ++i) {
            if (made[i].freed) continue;
            for (uintptr_t l = made[i].at >> shift; l <= (made[i].at + made[i].size - 1) >> shift; ++l)
                touches.push_back({l, i});
        }
        std::sort(touches.begin(), touches.end());
        long shared = 0;
        for (size_t a = 0; a < touches.size();) {
            size_t b = a;
            bool mixed = false;
            while (b < touches.size() && touches[b].first == touches[a].first) {
                mixed = mixed || made[touches[b].second].sender != made[touches[a].second].sender;
                ++b;
            }
            if (mixed) {
                ++shared;
                std::printf("shared %zu-byte span %#lx:", size_t(1) << shift,
                            (unsigned long)(touches[a].first << shift));
                for (size_t k = a; k < b; ++k) {
                    const Made& m = made[touches[k].second];
                    std::printf(" [s%d r%d %zu B at %+ld <%s>]", m.sender, m.receiver, m.size,
                                long(m.at) - long(touches[a].first << shift), callerOf(m).c_str());
                }
                std::printf("\n");
            }
            a = b;
        }
        std::printf("%ld %zu-byte spans shared by two senders' blocks\n", shared, size_t(1) << shift);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::readOptions(argc, argv,
                            {{"--batches=", &settings.batches, 1},
                             {"--warmup=", &settings.warmup, 1},
                             {"--messages=", &settings.messages, 16},
                             {"--repeat=", &settings.repeat, 1},
                             {"--case=", &settings.only, 0},
                             {"--handover=", &settings.handover, 0},
                             {"--keep=", &settings.keep, 0},
                             {"--apart=", &settings.apart, 0},
                             {"--gap=", &settings.gap, 0},
                             {"--order=", &settings.order, 0},
                             {"--spread=", &settings.spread, 1},
                             {"--layout=", &settings.layout, 0},
                             {"--active=", &settings.active, 0},
                             {"--per-receiver=", &settings.perReceiver, 0},
                             {"--pin=", &settings.pin, 0},
                             {"--pin-step=", &settings.pinStep, 0},
                             {"--jitter=", &settings.jitter, 0},
                             {"--swap=", &settings.swap, 0}},
                            "control_bench [--batches=30] [--warmup=3] [--messages=4096] [--repeat=1] [--case=n] "
                            "[--handover=0|1] [--keep=0|1] [--apart=0|1] [--gap=bytes] [--spread=1..7] "
                            "[--order=0|1|2] [--layout=0|1|2] [--active=mask] [--per-receiver=0|1] [--pin=cpu+1] "
                            "[--pin-step=n] [--jitter=bytes] [--swap=0|1]"))
        return 1;
    // Until a process has had a second thread, libstdc++ counts shared references with plain
    // adds instead of atomic ones; the application always runs many threads, so the one-thread
    // rows must not run in a process that never had one.
    std::thread([] {}).join();
    if (settings.layout >= 2) {
        void* warm[2];
        backtrace(warm, 2);  // loads the unwinder before the recording starts
    }
    if (settings.apart && !settings.gap) settings.gap = 64 << 10;
    settings.order = std::min(settings.order, 2);
    settings.spread = std::min(settings.spread, 7);
    settings.gap = std::min(settings.gap, 64 << 10);  // larger blocks get mappings of their own
    static Rig plain("plain", false), chained("chained", true), floats("floats", false, true);
    if (settings.layout >= 2) printSharedLines();
    if (settings.layout) {
        printLayout("plain", plain);
        printLayout("floats", floats);
    }
    std::printf(
        "%d batches of %d messages per thread and path after %d warm-up batches, paths taking turns; "
        "the table %d time(s)\n",
        settings.batches, settings.messages, settings.warmup, settings.repeat);
    const char* orders[] = {"in the order made", "backwards", "scrambled"};
    std::printf("senders: %s (--keep=%d); receivers: %s, spread %d (--gap=%d), walked %s (--order=%d)\n",
                settings.keep ? "the same threads for every case" : "threads of their own per case", settings.keep,
                settings.gap ? "apart from one sender's to the next one's" : "made one after another", settings.spread,
                settings.gap, orders[settings.order], settings.order);
    if (settings.jitter >= 16)
        std::printf("a block of 16..%d bytes made before each receiver (--jitter=%d)\n", settings.jitter,
                    settings.jitter);
    if (settings.swap) std::printf("each kind of value sent to the other kind's receivers (--swap=1)\n");
    std::printf(
        "M msg/s (median batch): dispatch through the address space (by the wall clock from the first\n"
        "sender's start to the last one's end, q1-q3, and summed over each sender's own span), direct to\n"
        "the receivers, and by the busiest sender's CPU time (the rate with a core per sender, for a loaded\n"
        "machine); ns = CPU ns per message and sender (getrusage), dispatch and direct; on CPU = the\n"
        "senders' CPU time over their own spans; skew = the share of the batch's span a sender had not\n"
        "started yet or had finished (the barrier's wake-ups); waits and preempted = a sender's voluntary and\n"
        "involuntary context switches per dispatch batch (waits on a lock show as the first);\n"
        "ref = CPU ns a step of a loop that shares nothing, timed on the same threads before each pair of\n"
        "batches (how fast their cores ran); ratio = dispatch rate / direct rate per batch, wall clock\n"
        "(median, q1-q3); allocations per message on each path\n");
    std::printf("%-19s %7s %9s %11s %9s %9s %9s %9s %7s %7s %5s %6s %6s %6s %6s %6s %11s %6s %6s   %s\n", "case",
                "senders", "dispatch", "q1-q3", "own span", "direct", "cpu disp", "cpu dir", "ns disp", "ns dir", "ref",
                "on CPU", "skew", "waits", "preempt", "ratio", "q1-q3", "alloc", "alloc", "delivery");
    // With --handover=1 each node first holds a message that another thread made (as one from
    // the interface or another input would be), so every sender starts by letting go of memory
    // made elsewhere, as the rows after the first do with the previous rows' messages.
    if (settings.handover)
        for (Rig* rig : {&plain, &chained, &floats})
            for (const std::string& path : rig->paths) {
                auto msg = OSCMessage::createWithAddress(path);
                msg->addDouble(0);
                OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
            }
    for (int repetition = 0; repetition < settings.repeat; ++repetition) {
        int number = 0;
        for (const Case& c : kCases)
            if (++number == settings.only || settings.only == 0) {
                const bool floatRig = c.floats != (settings.swap != 0);
                runCase(c, c.withChain ? chained : floatRig ? floats : plain, results[number - 1]);
            }
    }
    for (size_t i = 0; i < std::size(kCases); ++i)
        if (results[i].ran) printCase(kCases[i], results[i]);
    // Senders that share nothing cost the same; one that costs more than the others has lines that
    // another sender's core reads or writes.
    std::printf("CPU ns a message of each sender (median batch), dispatch | direct:\n");
    for (size_t i = 0; i < std::size(kCases); ++i) {
        if (!results[i].ran || kCases[i].threads == 1) continue;
        std::printf("  %-19s %d senders:", kCases[i].name, kCases[i].threads);
        for (int p = 0; p < 2; ++p) {
            if (p == Direct) std::printf(" |");
            for (int t = 0; t < kCases[i].threads; ++t)
                std::printf(" %.0f", bench::quantile(results[i].senderNs[p][t], 0.5));
        }
        std::printf("\n");
    }
    if (settings.perReceiver) {
        std::printf("cycles a message at each receiver, direct path (a group of %d per sender):\n",
                    kNodes / kMaxThreads);
        for (size_t i = 0; i < std::size(kCases); ++i) {
            if (!results[i].ran || kCases[i].threads == 1 || kCases[i].oneNode || kCases[i].processes) continue;
            std::printf("  %-19s", kCases[i].name);
            for (int n = 0; n < kNodes; ++n)
                std::printf("%s%.0f", n % (kNodes / kMaxThreads) == 0 ? " | " : " ",
                            results[i].receiverCycles[n] / double(std::max(1L, results[i].receiverCalls[n])));
            std::printf("\n");
        }
    }
    // Goals, on the distinct receivers with doubles (rows 1 and 2) and with floats (rows 7 and 8).
    printGoals("doubles", results[0], results[1], results[8]);
    printGoals("floats", results[6], results[7], results[9]);
    return 0;
}
