/* A library whose constructor crashes its process as it is loaded, before any call. */
#include <signal.h>
#include <sys/resource.h>

__attribute__((constructor)) static void crashWhenLoaded(void) {
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    raise(SIGSEGV);
}

__attribute__((visibility("default"))) void* plugMain(unsigned code, void* input, void* instance) {
    (void)code;
    (void)input;
    (void)instance;
    return 0;
}
