#pragma once
// An OSC address no other case of the program uses, so that a case run again in one process
// (--gtest_repeat) finds none of the nodes, values or rate-limited log keys an earlier run left
// on its addresses. The prefix's first component (the kind word, "/OSC", "/MIDI") stays first.

#include <atomic>
#include <string>

namespace testenv {
inline std::string uniquePath(const std::string& prefix) {
    static std::atomic<int> n{0};
    return prefix + "/n" + std::to_string(++n);
}
}  // namespace testenv
