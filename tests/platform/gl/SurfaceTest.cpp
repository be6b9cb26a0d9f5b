/*
 * Checks surfaces backed by shared memory and the registry that finds them by ID. A surface's
 * descriptor travels over a socket pair, and a second surface opened from the received one must
 * show the same bytes and pass writes back. Other tests feed in layouts and descriptors that must
 * be refused, and decrement the use count at zero. The last has four threads creating, finding and
 * dropping surfaces in one shared registry, which must end with as many entries as it had at the
 * start.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/gl/Surface.h"
#include "platform/gl/SurfaceRegistry.h"

namespace {

// Room for the control header, one descriptor and the padding after it. CMSG_LEN, stored in the
// header below, leaves the trailing padding out: 20 bytes against 24 with 64-bit glibc.
constexpr size_t kControlSize = CMSG_SPACE(sizeof(int));

// The result only points at iov and control, so both have to outlive it. For recvmsg,
// msg_controllen is the room offered.
msghdr oneByteMessage(iovec& iov, char* control) {
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = kControlSize;
    return msg;
}

// Sends a descriptor over a Unix socket pair and answers the one received.
int passDescriptor(int fd) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    // On a stream socket a descriptor has to travel with at least one byte of ordinary data.
    char byte = 'S';
    iovec iov{&byte, 1};
    alignas(cmsghdr) char out[kControlSize] = {};
    msghdr msg = oneByteMessage(iov, out);
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    int received = -1;
    if (sendmsg(sv[0], &msg, 0) == 1) {
        alignas(cmsghdr) char in[kControlSize] = {};
        msghdr r = oneByteMessage(iov, in);
        // What arrives is a new descriptor for the same open file, which the caller must close.
        // Without a control message the answer stays -1.
        if (recvmsg(sv[1], &r, MSG_CMSG_CLOEXEC) == 1 && CMSG_FIRSTHDR(&r)) {
            std::memcpy(&received, CMSG_DATA(CMSG_FIRSTHDR(&r)), sizeof(int));
        }
    }
    close(sv[0]);
    close(sv[1]);
    return received;
}

TEST(GLSurface, SharedMemoryCrossesASocket) {
    auto surface = gl::Surface::createSharedMemory(7, 3, 32);
    ASSERT_TRUE(surface);
    EXPECT_NE(surface->surfaceID(), 0u);
    EXPECT_EQ(surface->allocSize(), 96u);
    EXPECT_EQ(surface->baseAddress()[95], 0);
    EXPECT_EQ(surface->texture(), nullptr);
    // 7 shares no factor with 256, so the 96 bytes all differ and a shifted mapping would show.
    for (size_t i = 0; i < surface->allocSize(); ++i) surface->baseAddress()[i] = uint8_t(i * 7);

    const int fd = passDescriptor(surface->fd());
    ASSERT_GE(fd, 0);
    auto opened = gl::Surface::openSharedMemory(fd, 7, 3, 32);
    close(fd);  // the surface keeps its own duplicate
    ASSERT_TRUE(opened);
    EXPECT_NE(opened->surfaceID(), surface->surfaceID());
    EXPECT_EQ(std::memcmp(opened->baseAddress(), surface->baseAddress(), 96), 0);
    // This byte held 35 (5 * 7); seeing 0xEE through the other surface proves that both map the
    // same memory.
    opened->baseAddress()[5] = 0xEE;
    EXPECT_EQ(surface->baseAddress()[5], 0xEE);
}

TEST(GLSurface, RefusesBadLayoutsAndDescriptors) {
    logging::Capture capture;
    struct Layout {
        int width, height, bytesPerRow;
    };
    // A 3-byte row cannot hold 4 pixels even at one byte each. 65536 rows of 65536 bytes make
    // 2^32, which wraps to 0 in 32 bits.
    for (Layout l : {Layout{0, 4, 16}, Layout{4, 0, 16}, Layout{-1, 4, 16}, Layout{4, 4, 3}, Layout{4, -4, 16},
                     Layout{65536, 65536, 65536}}) {
        SCOPED_TRACE(testing::Message() << l.width << "x" << l.height << " / " << l.bytesPerRow);
        EXPECT_EQ(gl::Surface::createSharedMemory(l.width, l.height, l.bytesPerRow), nullptr);
    }
    EXPECT_GT(capture.count("err: gl::Surface::createSharedMemory: bad layout"), 0u);

    auto good = gl::Surface::createSharedMemory(4, 4, 16);
    ASSERT_TRUE(good);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // Exactly 4 rows of 16 bytes, so its size gives no reason to refuse it.
    const int unsealed = memfd_create("unsealed", MFD_CLOEXEC);
    ASSERT_GE(unsealed, 0);
    ASSERT_EQ(ftruncate(unsealed, 64), 0);
    struct Case {
        const char* name;
        int fd;
        int height;
    };
    for (Case c : {Case{"closed", -1, 4}, Case{"pipe", pipeFds[0], 4}, Case{"unsealed memfd", unsealed, 4},
                   Case{"too small for the layout", good->fd(), 8}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gl::Surface::openSharedMemory(c.fd, 4, c.height, 16), nullptr);
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
    close(unsealed);
}

TEST(GLSurface, UseCountNeverGoesNegative) {
    auto surface = gl::Surface::createSharedMemory(1, 1, 4);
    ASSERT_TRUE(surface);
    surface->decrementUseCount();
    EXPECT_EQ(surface->useCount(), 0);
    surface->incrementUseCount();
    surface->incrementUseCount();
    EXPECT_TRUE(surface->isInUse());
    surface->decrementUseCount();
    surface->decrementUseCount();
    EXPECT_FALSE(surface->isInUse());
}

// Threads create, look up (their own and each other's) and release surfaces at once. IDs are
// unique and never 0; a lookup answers the surface with that ID or nothing.
TEST(GLSurfaceRegistry, LookupAndReleaseFromThreads) {
    auto registry = gl::SurfaceRegistry::shared();
    EXPECT_EQ(registry->lookup(0), nullptr);
    // The registry is shared by the process, so the end is compared with this count, not with 0.
    const size_t before = registry->count();
    constexpr int kThreads = 4, kEach = 100;
    std::vector<std::atomic<uint32_t>> published(kThreads * kEach);
    // Sized before the threads start: each appends only to its own list and needs no lock.
    std::vector<std::vector<uint32_t>> ids(kThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<Ref<gl::Surface>> mine;
            for (int i = 0; i < kEach; ++i) {
                auto s = gl::Surface::createSharedMemory(2, 2, 8);
                if (!s) {
                    ++wrong;
                    continue;
                }
                ids[t].push_back(s->surfaceID());
                published[size_t(t * kEach + i)] = s->surfaceID();
                if (registry->lookup(s->surfaceID()) != s) ++wrong;
                mine.push_back(std::move(s));
                const uint32_t other = published[size_t(((t + 1) % kThreads) * kEach + i)].load();
                // Nothing found is fine: the neighbour may not have published this slot yet (it
                // reads 0) or may have released the surface already.
                if (auto o = registry->lookup(other); o && o->surfaceID() != other) ++wrong;
                if (i % 3 == 0) mine.erase(mine.begin());  // release some while others look up
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    std::set<uint32_t> unique;
    for (const auto& list : ids) unique.insert(list.begin(), list.end());
    EXPECT_EQ(unique.size(), size_t(kThreads * kEach));
    EXPECT_EQ(unique.count(0), 0u);
    // Each thread's remaining references went with its `mine`, so after the joins none of the 400
    // IDs may still be found.
    for (uint32_t id : unique) EXPECT_EQ(registry->lookup(id), nullptr) << id;
    EXPECT_EQ(registry->count(), before);
}

}  // namespace
