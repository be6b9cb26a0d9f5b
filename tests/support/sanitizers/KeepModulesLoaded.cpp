// Linked into every executable of the AddressSanitizer tree. Libraries unload modules before
// LeakSanitizer runs at exit (Mesa its GL driver on eglTerminate, Qt its platform plugins), and
// the leaks those modules made then show "<unknown module>" frames, or frames attributed to
// whatever was mapped at the address later, that no suppression can name. This dlclose keeps
// every module loaded; the process is about to end anyway.
#include <dlfcn.h>

extern "C" int dlclose(void*) { return 0; }
