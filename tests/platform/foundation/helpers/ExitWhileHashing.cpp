// Ends the process while threads hash text: what the library's loaders do when a show closes
// with thumbnails still being filed.

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/foundation/Digest.h"

int main() {
    std::atomic<long> hashed{0};
    for (int t = 0; t < 4; ++t)
        std::thread([&hashed] {
            for (;;)
                if (digest::md5Hex("a thumbnail's path")) hashed.fetch_add(1);
        }).detach();
    while (hashed.load() < 2000) std::this_thread::yield();
    std::exit(0);
}
