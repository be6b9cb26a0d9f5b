/* An effect that shows what reached it as a flat colour: red is "level", green a quarter per
 * "pulse" event seen, blue the length of "label" over 16, alpha 1 with both inputs bound and
 * 0.5 with one. */

#include "tests/kits/glkit/ffgl/plugins/TestPlugin.h"

static FFPluginInfoStruct kInfo = {2, 1, {'J', 'X', 'P', 'P'}, "JX Param Probe", FF_EFFECT};
static const TestParam kParams[] = {
    {"level", FF_TYPE_STANDARD, 0.25f},
    {"pulse", FF_TYPE_EVENT, 0.0f},
    {"label", FF_TYPE_TEXT, 0.0f},
    {"gate", FF_TYPE_BOOLEAN, 1.0f},
};
static const uint32_t kParamCount = 4;
static const uint32_t kInputs = 2;

static FFMixed render(TestInstance* instance, const FFGLProcessGLStruct* process) {
    if (process->numInputTextures < 1) return fail();
    /* values[6] counts the events; an event's value is spent by the render that sees it. */
    if (instance->values[1] > 0.5f) instance->values[6] += 1.0f;
    instance->values[1] = 0.0f;
    const float gate = instance->values[3] > 0.5f ? 1.0f : 0.0f;
    glBindFramebuffer(GL_FRAMEBUFFER, process->HostFBO);
    glClearColor(instance->values[0] * gate, instance->values[6] * 0.25f, (float)strlen(instance->text) / 16.0f,
                 process->numInputTextures == 2 ? 1.0f : 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    return ok();
}
