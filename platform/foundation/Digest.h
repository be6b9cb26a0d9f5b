#pragma once
// MD5 digests of text, as upper-case hexadecimal (32 characters). The digest library is set up
// when this library loads, without its clean-up at exit: loader threads may still hash while
// the process ends, and a library cleaned up under them crashed.

#include <optional>
#include <string>
#include <string_view>

namespace digest {
// nullopt when the digest could not be made.
std::optional<std::string> md5Hex(std::string_view text);
}  // namespace digest
