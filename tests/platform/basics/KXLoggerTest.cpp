#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/basics/KXLogger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/foundation/Paths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TimePoint = KXLogger::TimePoint;

namespace {
// 2023-01-01 00:00:00 UTC.
const TimePoint kBase = TimePoint(std::chrono::seconds(1672531200));

class KXLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        name_ = "Logs" + std::to_string(++counter);
        folder_ = paths::stateFolder() + "/" + name_;
        fs::create_directories(folder_);
    }
    // An earlier launch's log, started and last written at the given times.
    std::string makeLog(TimePoint start, TimePoint lastWrite) {
        std::string path = folder_ + "/" + KXLogger::logFileNameForStartTime(start);
        std::ofstream(path) << "old log\n";
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(lastWrite.time_since_epoch()).count();
        timespec times[2] = {{ns / 1000000000, ns % 1000000000}, {ns / 1000000000, ns % 1000000000}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    }
    std::string name_;
    std::string folder_;
};
}  // namespace

TEST_F(KXLoggerTest, KeepsOnlyTheNewestLogs) {
    std::vector<std::string> old;
    for (int i = 0; i < 25; ++i) old.push_back(makeLog(kBase + i * 1h, kBase + i * 1h + 10min));
    const std::string foreign[] = {folder_ + "/notes.txt", folder_ + "/2023-13-01_00-00-00.000.log",
                                   folder_ + "/2023-01-01_00-00-00.000.log.bak"};
    for (auto& path : foreign) std::ofstream(path) << "keep me\n";

    auto logger = KXLogger::initWithFolderName(name_, 20);
    ASSERT_NE(logger, nullptr);
    auto logs = logger->sortedLogURLs();
    ASSERT_EQ(logs.size(), 20u);
    EXPECT_EQ(logs.front(), old[6]);  // the six oldest went to make room
    EXPECT_EQ(logs[18], old.back());
    EXPECT_EQ(logs.back(), logger->currentLogPath());
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(fs::exists(old[i])) << old[i];
    for (auto& path : foreign) EXPECT_TRUE(fs::exists(path)) << path;

    // Launches within the same millisecond get distinct files, still in launch order.
    auto second = KXLogger::initWithFolderName(name_, 20);
    auto third = KXLogger::initWithFolderName(name_, 20);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(second->currentLogPath(), third->currentLogPath());
    logs = third->sortedLogURLs();
    EXPECT_EQ(logs.size(), 20u);
    EXPECT_EQ(logs.back(), third->currentLogPath());
    EXPECT_EQ(logs[18], second->currentLogPath());
    EXPECT_EQ(KXLogger::globalLogger(), third);
}

TEST_F(KXLoggerTest, FindsLogsByDate) {
    std::string a = makeLog(kBase + 10h, kBase + 10h + 30min);
    std::string b = makeLog(kBase + 11h, kBase + 11h + 45min);
    auto logger = KXLogger::initWithFolderName(name_, 20);
    ASSERT_NE(logger, nullptr);
    std::string current = logger->currentLogPath();
    const std::string none;
    struct Case {
        TimePoint date;
        std::string encompassing;
        std::string rightBefore;
    };
    const Case cases[] = {
        {kBase + 9h, none, none},
        {kBase + 10h, a, none},
        {kBase + 10h + 15min, a, none},
        {kBase + 10h + 45min, none, a},
        {kBase + 11h, b, a},
        {kBase + 12h, none, b},
        {std::chrono::system_clock::now() + 1h, current, b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(KXLogger::logFileNameForStartTime(c.date));
        auto date = Value::Date::fromUnixTime(std::chrono::duration<double>(c.date.time_since_epoch()).count());
        EXPECT_EQ(logger->pathForLogEncompassingDate(c.date).value_or(none), c.encompassing);
        EXPECT_EQ(logger->pathForLogEncompassingDate(date).value_or(none), c.encompassing);
        EXPECT_EQ(logger->pathForLogRightBeforeDate(c.date).value_or(none), c.rightBefore);
        EXPECT_EQ(logger->pathForLogRightBeforeDate(date).value_or(none), c.rightBefore);
    }
}

TEST_F(KXLoggerTest, RefusesBadArguments) {
    auto before = KXLogger::globalLogger();
    struct Case {
        std::string folder;
        int count;
    };
    const Case cases[] = {{"", 20}, {".", 20}, {"..", 20}, {"../escape", 20}, {"a/b", 20}, {name_, 0}, {name_, -3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + " " + std::to_string(c.count));
        logging::Capture capture;
        EXPECT_EQ(KXLogger::initWithFolderName(c.folder, c.count), nullptr);
        EXPECT_TRUE(capture.contains("err:"));
    }
    EXPECT_EQ(KXLogger::globalLogger(), before);
    EXPECT_FALSE(fs::exists(paths::stateFolder() + "/../escape"));
}

TEST_F(KXLoggerTest, RedirectsStderrIntoTheCurrentLog) {
    auto logger = KXLogger::initWithFolderName(name_, 20);
    ASSERT_NE(logger, nullptr);
    int saved = dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    bool redirected = logger->redirectLogs();
    KXLog("redirect marker %d", 42);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    ASSERT_TRUE(redirected);
    std::stringstream text;
    text << std::ifstream(logger->currentLogPath()).rdbuf();
    EXPECT_NE(text.str().find("redirect marker 42"), std::string::npos);
}

TEST_F(KXLoggerTest, TheFolderStaysWithinItsSizeAndLongLinesAreCut) {
    const std::string big(300 << 10, 'x');
    std::vector<std::string> old;
    for (int i = 0; i < 5; ++i) {
        old.push_back(makeLog(kBase + i * 1h, kBase + i * 1h + 10min));
        std::ofstream(old.back(), std::ios::app) << big;
    }
    const size_t bound = 1 << 20;
    auto logger = KXLogger::initWithFolderName(name_, 20, bound);
    ASSERT_NE(logger, nullptr);
    // The older logs keep half the bound: only the newest old one stays.
    auto logs = logger->sortedLogURLs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs.front(), old.back());
    int saved = dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_TRUE(logger->redirectLogs());
    // A megabyte of remote text, logged over and over.
    const std::string remote(1 << 20, 'y');
    for (int i = 0; i < 300; ++i) KXLog("remote type %s", remote.c_str());
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    logging::setByteBudget(SIZE_MAX);
    size_t total = 0;
    for (const auto& path : logger->sortedLogURLs()) total += fs::file_size(path);
    EXPECT_LE(total, bound);
    std::stringstream text;
    text << std::ifstream(logger->currentLogPath()).rdbuf();
    EXPECT_NE(text.str().find("(1048588 bytes)"), std::string::npos) << "a long line was not cut";
    EXPECT_NE(text.str().find("the log is full"), std::string::npos);
}

TEST(LogLines, RemoteTextIsCappedAndASourcesLinesRateLimited) {
    EXPECT_EQ(logging::capped("short"), "short");
    EXPECT_EQ(logging::capped(std::string(300, 'a'), 4), "aaaa... (300 bytes)");
    logging::LineBudget budget("<server>", 3, std::chrono::hours(1));
    logging::Capture capture;
    {
        logging::BudgetScope scope(budget);
        for (int i = 0; i < 1000; ++i) KXLog("same %d", i % 2);
    }
    KXLog("outside the scope");
    EXPECT_EQ(capture.count("same"), 3u);
    EXPECT_TRUE(capture.contains("outside the scope"));
}

TEST(LogLines, RepeatedLinesAreCountedPerKeyAndSaidOnceASecond) {
    auto now = std::chrono::steady_clock::now();
    logging::RepeatedLines::setClock([&] { return now; });
    logging::RepeatedLines lines;
    logging::Capture capture;
    // One key, 10 000 times a second for 3 s: a line a second, each with the count before it.
    for (int i = 0; i < 30000; ++i) {
        lines.log("a", "refused a");
        now += std::chrono::microseconds(100);
    }
    EXPECT_EQ(capture.count("refused a"), 3u);
    EXPECT_EQ(capture.count("refused a (9999 more like it left out)"), 2u);
    // Many keys at once: kLinesPerSecond lines a second for all of them.
    now += std::chrono::seconds(1);
    for (int i = 0; i < 1000; ++i) lines.log("k" + std::to_string(i), "refused k");
    EXPECT_EQ(capture.count("refused k"), size_t(logging::RepeatedLines::kLinesPerSecond));
    // The keys the table has no room for share a count; idle keys make room and their counts
    // are said with the next line.
    now += std::chrono::seconds(2);
    lines.log("late", "refused late");
    EXPECT_TRUE(capture.contains("refused late (")) << capture.lines().back();
    EXPECT_TRUE(capture.contains("more from other sources left out")) << capture.lines().back();
    logging::RepeatedLines::setClock(nullptr);
}
