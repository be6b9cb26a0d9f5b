/* An effect that loads like any other and fails every frame. */

#include "tests/kits/glkit/ffgl/plugins/TestPlugin.h"

static FFPluginInfoStruct kInfo = {2, 1, {'J', 'X', 'F', 'E'}, "JX Failing", FF_EFFECT};
static const TestParam kParams[] = {{"amount", FF_TYPE_STANDARD, 0.5f}};
static const uint32_t kParamCount = 1;
static const uint32_t kInputs = 1;

static FFMixed render(TestInstance* instance, const FFGLProcessGLStruct* process) {
    (void)instance;
    (void)process;
    return fail();
}
