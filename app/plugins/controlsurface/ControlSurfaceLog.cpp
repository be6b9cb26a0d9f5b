/*
 * Formats a line of any length and hands it to one shared, rate-limited logger under its reason.
 */
#include "app/plugins/controlsurface/ControlSurfaceLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/foundation/LogLimits.h"

void cslog::entryLine(const char* reason, const char* format, ...) {
    static auto* lines = new logging::RepeatedLines;  // outlives every thread that logs
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up the copy, so args is still fresh for the second pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) std::vsnprintf(line.data(), line.size() + 1, format, args);
    va_end(args);
    lines->log(reason, line);
}
