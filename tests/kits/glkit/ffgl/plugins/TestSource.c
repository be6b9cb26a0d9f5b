/* A source: the colour of its red, green and blue parameters; "delay" holds each frame back
 * by that many seconds. */
#include <unistd.h>

#include "TestPlugin.h"

static FFPluginInfoStruct kInfo = {2, 1, {'J', 'X', 'S', 'R'}, "JX Test Source", FF_SOURCE};
static const TestParam kParams[] = {
    {"red", FF_TYPE_RED, 1.0f},        {"green", FF_TYPE_GREEN, 0.0f}, {"blue", FF_TYPE_BLUE, 0.0f},
    {"delay", FF_TYPE_STANDARD, 0.0f}, {"label", FF_TYPE_TEXT, 0.0f},
};
static const uint32_t kParamCount = 5;
static const uint32_t kInputs = 0;

static FFMixed render(TestInstance* instance, const FFGLProcessGLStruct* process) {
    (void)process;
    if (instance->values[3] > 0) usleep((useconds_t)(instance->values[3] * 1e6f));
    glClearColor(instance->values[0], instance->values[1], instance->values[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return ok();
}
