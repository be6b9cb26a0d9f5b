#pragma once
// A flood of OSC datagrams at an input from a socket of the test while the log goes into a
// launch's file (the application's logger, with its usual bound), for telling how much the file
// grew. The clock of the log's repeat limits runs 100 us a message the input received: the flood
// lands as 10 000 messages a second, however fast the machine takes it.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/devices/J5OSCManager.h"
#include "platform/basics/KXLogger.h"
#include "platform/foundation/LogLimits.h"
#include "platform/net/NetAddress.h"
#include "platform/net/Sockets.h"

namespace logflood {
class Rig {
public:
    explicit Rig(Ref<J5OSCInPort> input) : input_(std::move(input)) {
        const auto start = std::chrono::steady_clock::now();
        logging::RepeatedLines::setClock(
            [input = input_, start] { return start + std::chrono::microseconds(100) * input->receivedMessages(); });
        static int made = 0;
        logger_ = KXLogger::initWithFolderName("Flood" + std::to_string(getpid()) + "-" + std::to_string(++made), 4);
        saved_ = dup(STDERR_FILENO);
        redirected_ = logger_ && saved_ >= 0 && logger_->redirectLogs();
        if (redirected_) startBytes_ = fileBytes();
    }
    ~Rig() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
        logging::setByteBudget(SIZE_MAX);
        logging::RepeatedLines::setClock(nullptr);
        if (logger_) std::filesystem::remove_all(logger_->folderPath());
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool redirected() const { return redirected_; }
    // Sends each packet in turn, `count` datagrams in all, never more than 1 000 ahead of what
    // the input received (well within the kernel's queue); false when they did not all arrive.
    bool send(const std::vector<std::vector<uint8_t>>& packets, long count) {
        auto socket = net::UDPSocket::open();
        if (!socket || packets.empty()) return false;
        const long base = input_->receivedMessages();
        for (long i = 0; i < count; ++i) {
            const auto& p = packets[size_t(i) % packets.size()];
            if (!socket->sendTo({net::kLoopback, input_->port()}, p.data(), p.size())) return false;
            if (i % 500 == 499 && !waitReceived(base + i + 1 - 1000)) return false;
        }
        return waitReceived(base + count);
    }
    // Bytes the log file grew since the rig was made.
    size_t grownBytes() {
        std::fflush(stderr);
        return fileBytes() - startBytes_;
    }
    bool fileHas(const std::string& text) {
        std::fflush(stderr);
        std::stringstream s;
        s << std::ifstream(logger_->currentLogPath()).rdbuf();
        return s.str().find(text) != std::string::npos;
    }

private:
    bool waitReceived(long n) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (input_->receivedMessages() < n)
            if (std::chrono::steady_clock::now() > end)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        return true;
    }
    size_t fileBytes() const { return size_t(std::filesystem::file_size(logger_->currentLogPath())); }

    Ref<J5OSCInPort> input_;
    Ref<KXLogger> logger_;
    int saved_ = -1;
    bool redirected_ = false;
    size_t startBytes_ = 0;
};
}  // namespace logflood
