// A second program for the network-video tests: publishes a flat colour (and a 1/30-s audio
// block of a constant level with each frame) as a source until its standard input closes.
//   ndi_publisher <name> <r> <g> <b> <width> <height>
// Prints the sender's port once it listens.

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ndi/KXNDIKit.h"

int main(int argc, char** argv) {
    if (argc != 7) return 2;
    const int w = std::atoi(argv[5]), h = std::atoi(argv[6]);
    std::vector<uint8_t> bgra(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < bgra.size(); i += 4) {
        bgra[i] = uint8_t(std::atoi(argv[4]));
        bgra[i + 1] = uint8_t(std::atoi(argv[3]));
        bgra[i + 2] = uint8_t(std::atoi(argv[2]));
        bgra[i + 3] = 255;
    }
    Ref<KXNDIServer> server = KXNDIServer::make();
    server->setServerName(argv[1]);
    server->setEnableAudioOutput(true);
    server->setEnabled(true);
    if (!server->port()) return 1;
    std::printf("%u\n", unsigned(server->port()));
    std::fflush(stdout);
    for (;;) {
        server->uploadFrame(bgra.data(), w, h, size_t(w) * 4);
        ndiwire::AudioBlock block{48000, 2, 1600, std::vector<float>(3200, 0.25f)};
        server->uploadAudio(std::move(block));
        pollfd in{0, POLLIN, 0};
        if (::poll(&in, 1, 20) > 0) {
            char c;
            if (::read(0, &c, 1) <= 0) break;
        }
    }
    server->prepareToBeDeleted();
    return 0;
}
