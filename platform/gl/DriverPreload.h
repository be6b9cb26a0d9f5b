#pragma once
// Opening the GL driver's shader compiler ahead of the first display.

#include <string>

namespace gl {
// The compiler library the system's GL driver links (its soname, found when the build was
// configured); empty when the driver links none.
std::string driverCompilerLibrary();

// Opens driverCompilerLibrary() with its own symbols bound before the application's libraries,
// so the driver's load later finds it in place: its ~19 000 references to symbols, mostly its
// own, are then resolved in itself first rather than after a search of every library the
// application loaded (which cost about as much as the rest of its load). What it imports comes
// from the C and C++ runtimes, which come first in either order, so it binds alike; where an
// earlier library replaces the allocator (a sanitizer, a preloaded heap profiler) binding it
// first would bypass that, and nothing is opened. True when the library is loaded now, by this
// call or an earlier one.
bool preloadDriverCompiler();
}  // namespace gl
