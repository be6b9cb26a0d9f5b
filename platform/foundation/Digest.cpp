#include "platform/foundation/Digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>

namespace {
// The first set-up decides: made before main, no clean-up runs at exit.
const bool kDigestsReady = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
}  // namespace

namespace digest {
std::optional<std::string> md5Hex(std::string_view text) {
    if (!kDigestsReady) return std::nullopt;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), md, &length, EVP_md5(), nullptr) != 1 || length != 16) return std::nullopt;
    char out[33];
    for (unsigned i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02X", md[i]);
    return std::string(out, 32);
}
}  // namespace digest
