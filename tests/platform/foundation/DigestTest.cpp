/*
 * Compares the MD5 hex digest with what the system's md5sum tool prints, and checks that a process
 * can exit normally while its threads still hash. The second check spawns a helper program,
 * because the exit itself is under test. Each run has to be reaped with status 0 before the next
 * one starts.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "platform/foundation/Digest.h"
#include "tests/support/TreePaths.h"

extern char** environ;

namespace {
std::string md5sumOf(const std::string& text) {
    const std::string command = "printf '%s' '" + text + "' | md5sum";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::array<char, 64> out{};
    // md5sum prints 32 hex digits and then the input's name, so stopping at 32 bytes keeps the
    // digest alone.
    const size_t n = std::fread(out.data(), 1, 32, pipe);
    ::pclose(pipe);
    std::string hex(out.data(), n);
    // md5sum writes lowercase digits, while the comparison is made in uppercase.
    for (char& c : hex) c = char(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}
}  // namespace

TEST(Digest, MatchesWhatMd5sumSays) {
    for (const char* text : {"", "abc", "/home/show/Beach.mov1700000000", "caf\xc3\xa9"})
        EXPECT_EQ(digest::md5Hex(text), md5sumOf(text)) << text;
}

// Threads still hashing at exit: the digest library is never cleaned up under them. Before,
// about one run in forty ended with SIGSEGV in the library's clean-up.
TEST(Digest, AProcessEndingWhileItsThreadsHashExitsCleanly) {
    constexpr int kRuns = 20;
    for (int i = 0; i < kRuns; ++i) {
        const char* argv[] = {EXIT_WHILE_HASHING, nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, EXIT_WHILE_HASHING, nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "run " << i + 1 << " ended with " << (WIFSIGNALED(status) ? "signal " : "status ")
            << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    }
}
