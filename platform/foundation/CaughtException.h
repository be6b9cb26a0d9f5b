#pragma once
// The text a catch-all handler logs for what it caught: a standard exception's message, else
// "unknown". Every guard that outside input can reach catches everything (`catch (...)`): a
// thrown value of any other type would otherwise end the program.

#include <exception>
#include <string>

namespace caught {
// Only inside a catch block ("none" elsewhere).
inline std::string what() {
    if (!std::current_exception()) return "none";
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown";
    }
}
}  // namespace caught
