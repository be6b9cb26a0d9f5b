// A second program for the frame-sharing tests: publishes a flat colour under a program and a
// server name until it is killed or its standard input closes.
//   framesharing_publisher <program> <server> <r> <g> <b> <width> <height>
// or reads the first frame of a server of a program and prints its size and centre pixel:
//   framesharing_publisher --read <program> <server>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/framesharing/FrameSharing.h"

namespace {
int readOne(const std::string& program, const std::string& name) {
    for (int i = 0; i < 1000; ++i) {
        for (const auto& d : framesharing::listServers()) {
            if (d.appName != program || d.serverName != name) continue;
            auto client = framesharing::Client::create(d);
            if (!client) continue;
            if (auto f = client->newFrame()) {
                const size_t at = (size_t(f->height / 2) * size_t(f->width) + size_t(f->width / 2)) * 4;
                std::printf("%d %d %d %d %d\n", f->width, f->height, f->pixels[at], f->pixels[at + 1],
                            f->pixels[at + 2]);
                return 0;
            }
        }
        ::usleep(10000);
    }
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--read") return readOne(argv[2], argv[3]);
    if (argc != 8) return 2;
    const int w = std::atoi(argv[6]), h = std::atoi(argv[7]);
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = uint8_t(std::atoi(argv[3]));
        rgba[i + 1] = uint8_t(std::atoi(argv[4]));
        rgba[i + 2] = uint8_t(std::atoi(argv[5]));
        rgba[i + 3] = 255;
    }
    auto server = framesharing::Server::create(argv[1], argv[2]);
    if (!server) return 1;
    std::printf("%s\n", server->description().uuid.c_str());
    std::fflush(stdout);
    for (;;) {
        server->publish(rgba.data(), w, h, size_t(w) * 4);
        pollfd in{0, POLLIN, 0};
        if (::poll(&in, 1, 20) > 0) {
            char c;
            if (::read(0, &c, 1) <= 0) break;
        }
    }
    return 0;
}
