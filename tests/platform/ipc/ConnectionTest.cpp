/*
 * Checks a message connection over socket pairs, then the launcher that starts a helper process
 * with such a connection. A connection delivers nothing until its handlers are attached and it is
 * resumed, so the tests keep that order. The handlers fill an Inbox under its mutex, and the test
 * thread sleeps on the condition variable until a predicate over those fields holds. Most checks
 * turn on the end report, which has to come exactly once however the connection stops.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>

#include "platform/ipc/ServiceProcess.h"

namespace {

// Collects what a connection receives; waits are bounded.
struct Inbox {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Value> messages;
    // Grows in step with messages: fds[i] holds the descriptors that came with messages[i], and is
    // empty if there were none.
    std::vector<std::vector<ipc::UniqueFd>> fds;
    int ends = 0;

    // The handlers keep a pointer to this inbox, so it must stay in place until the connection has
    // made its last call.
    void attach(const Ref<ipc::Connection>& c) {
        c->setMessageHandler([this](const Value& m, std::vector<ipc::UniqueFd>& f) {
            std::lock_guard guard(mutex);
            messages.push_back(m);
            fds.push_back(std::move(f));
            cond.notify_all();
        });
        c->setEndHandler([this] {
            std::lock_guard guard(mutex);
            ++ends;
            cond.notify_all();
        });
    }
    // The predicate runs with the mutex held, so it reads the fields directly and must not lock
    // again. False means five seconds passed without it holding.
    bool waitFor(const std::function<bool()>& pred) {
        std::unique_lock lock(mutex);
        return cond.wait_for(lock, std::chrono::seconds(5), pred);
    }
};

// The inbox outlives the reader's last call: the destructor waits for the end report.
struct Pair {
    // Declared first and so destroyed last, after both connections.
    Inbox inbox;
    Ref<ipc::Connection> a, b;
    // Only b gets handlers and is resumed; a serves as the sending side.
    Pair() {
        auto [x, y] = ipc::Connection::socketPair();
        a = ipc::Connection::withSocket(std::move(x));
        b = ipc::Connection::withSocket(std::move(y));
        inbox.attach(b);
        b->resume();
    }
    ~Pair() {
        a->invalidate();
        b->invalidate();
        // Returns at once if the end was reported earlier in the test.
        inbox.waitFor([&] { return inbox.ends == 1; });
    }
};

TEST(ConnectionTest, MessagesArriveInOrderWithTheirDescriptors) {
    Pair p;
    const Value values[] = {
        Value::dictionary({{"msg", "hello"}, {"seq", 1}}),
        Value::array({Value(1.5), Value(true), Value("text"), Value(Value::Data{1, 2, 3})}),
        Value(std::string(300000, 'x')),  // larger than a socket buffer
    };
    for (const auto& v : values) ASSERT_TRUE(p.a->send(v));

    const int memfd = memfd_create("ipc-test", MFD_CLOEXEC);
    ASSERT_GE(memfd, 0);
    ASSERT_EQ(write(memfd, "pixels", 6), 6);
    ASSERT_TRUE(p.a->send(Value("with fd"), {memfd}));
    // The sender's copy is closed before the message is checked, so the received descriptor must
    // stand on its own.
    close(memfd);

    // Three plain values and the one with a descriptor make four.
    ASSERT_TRUE(p.inbox.waitFor([&] { return p.inbox.messages.size() == 4; }));
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(p.inbox.messages[i], values[i]);
    ASSERT_EQ(p.inbox.fds[3].size(), 1u);
    char buf[6] = {};
    // Reads from offset 0 explicitly: the duplicate shares its file position with the writer,
    // which left it at 6.
    EXPECT_EQ(pread(p.inbox.fds[3][0].get(), buf, 6, 0), 6);
    EXPECT_EQ(std::string(buf, 6), "pixels");
}

TEST(ConnectionTest, UnencodableOrOversizedMessagesAreNotSent) {
    Pair p;
    EXPECT_FALSE(p.a->send(Value()));  // null is not storable
    // One descriptor more than the limit; their number is what gets refused. Neither refusal may
    // end the connection.
    EXPECT_FALSE(p.a->send(Value("x"), std::vector<int>(ipc::Connection::kMaxDescriptors + 1, 0)));
    EXPECT_TRUE(p.a->isValid());
}

TEST(ConnectionTest, BadDataFromThePeerEndsTheConnectionOnce) {
    struct Case {
        const char* what;
        // Built with explicit lengths, because the bytes contain zeros at which a plain literal
        // would stop.
        std::string bytes;
    } cases[] = {
        {"zero length", std::string(4, '\0')},
        {"too long", std::string("\xff\xff\xff\x7f", 4)},
        {"not a property list", std::string("\x05\0\0\0hello", 9)},
    };
    for (const auto& c : cases) {
        // The raw end stays a bare socket, so the test can write bytes that send() would not
        // produce.
        auto [raw, end] = ipc::Connection::socketPair();
        Ref<ipc::Connection> conn = ipc::Connection::withSocket(std::move(end));
        Inbox inbox;
        inbox.attach(conn);
        conn->resume();
        ASSERT_EQ(::send(raw.get(), c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), ssize_t(c.bytes.size()));
        EXPECT_TRUE(inbox.waitFor([&] { return inbox.ends == 1; })) << c.what;
        EXPECT_TRUE(inbox.messages.empty()) << c.what;
        EXPECT_FALSE(conn->isValid());
        EXPECT_FALSE(conn->send(Value("late")));
    }
}

TEST(ConnectionTest, InvalidateFromAHandlerOrBeforeResumeReportsTheEndOnce) {
    {
        Pair p;
        // Replaces the inbox's message handler but leaves its end handler, so the end is still
        // counted when the connection is closed from inside its own callback.
        p.b->setMessageHandler([&](const Value&, std::vector<ipc::UniqueFd>&) { p.b->invalidate(); });
        ASSERT_TRUE(p.a->send(Value("stop")));
        EXPECT_TRUE(p.inbox.waitFor([&] { return p.inbox.ends == 1; }));
    }
    auto [x, y] = ipc::Connection::socketPair();
    Ref<ipc::Connection> idle = ipc::Connection::withSocket(std::move(x));
    Inbox inbox;
    inbox.attach(idle);
    idle->invalidate();
    idle->invalidate();
    // Read without waiting: the report must be made before invalidate() returns, and the second
    // call must add none.
    EXPECT_EQ(inbox.ends, 1);
    idle->resume();  // does nothing once ended
    EXPECT_EQ(inbox.ends, 1);
}

TEST(ConnectionTest, PeerCredentialsAreThoseOfTheMaker) {
    Pair p;
    ipc::PeerCredentials cred;
    ASSERT_TRUE(p.a->peerCredentials(&cred));
    // Both ends were made by this process, so the peer is the process itself.
    EXPECT_EQ(cred.pid, getpid());
    EXPECT_EQ(cred.uid, getuid());
}

TEST(ServiceProcessTest, StartsHelpersAndReportsTheirEnd) {
    EXPECT_FALSE(ipc::ServiceProcess::launch("/no/such/helper"));
    // sh refuses the descriptor option and leaves: the connection ends and the status is known.
    Ref<ipc::ServiceProcess> process = ipc::ServiceProcess::launch("/bin/sh");
    ASSERT_TRUE(process);
    Inbox inbox;
    inbox.attach(process->connection());
    process->connection()->resume();
    EXPECT_TRUE(inbox.waitFor([&] { return inbox.ends == 1; }));
    int status = 0;
    ASSERT_TRUE(process->waitForExit(5, &status));
    // A normal exit with a non-zero code, not death by a signal.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    process->terminate();  // already reaped: nothing to do
    EXPECT_TRUE(process->exited());
}

TEST(ServiceProcessTest, PathsForServicesCanBeOverridden) {
    // The service name is upper-cased and its dash becomes an underscore to form the variable's
    // name.
    setenv("JEXO_SERVICE_MY_HELPER", "/opt/helper", 1);
    EXPECT_EQ(ipc::ServiceProcess::pathForService("My-Helper"), "/opt/helper");
    unsetenv("JEXO_SERVICE_MY_HELPER");
    EXPECT_NE(ipc::ServiceProcess::pathForService("My-Helper").find("/My-Helper"), std::string::npos);
}

}  // namespace
