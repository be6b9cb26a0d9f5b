/* A source that scans and loads like any other and crashes its process on the first frame. */
#include <signal.h>
#include <sys/resource.h>

#include "TestPlugin.h"

static FFPluginInfoStruct kInfo = {2, 1, {'J', 'X', 'C', 'R'}, "JX Crasher", FF_SOURCE};
static const TestParam kParams[] = {{"unused", FF_TYPE_STANDARD, 0.0f}};
static const uint32_t kParamCount = 1;
static const uint32_t kInputs = 0;

static FFMixed render(TestInstance* instance, const FFGLProcessGLStruct* process) {
    (void)instance;
    (void)process;
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    raise(SIGSEGV);
    return fail();
}
