/* An effect: its input scaled by "amount"; with "invert" on, (1 - input) scaled by "amount". */

#include "TestPlugin.h"

/* Draws the input texture over the whole viewport and lets the fixed-function texture combiner do
   the arithmetic, without a shader. plugMain() in the shared header answers the host from these
   tables and calls render() for each frame. The order of kParams matters, because render() reads
   amount as values[0] and invert as values[1]. */
static FFPluginInfoStruct kInfo = {2, 1, {'J', 'X', 'E', 'F'}, "JX Test Effect", FF_EFFECT};
static const TestParam kParams[] = {
    {"amount", FF_TYPE_STANDARD, 1.0f},
    {"invert", FF_TYPE_BOOLEAN, 0.0f},
};
static const uint32_t kParamCount = 2;
static const uint32_t kInputs = 1;

static FFMixed render(TestInstance* instance, const FFGLProcessGLStruct* process) {
    if (process->numInputTextures < 1 || !process->inputTextures[0]) return fail();
    const FFGLTextureStruct* in = process->inputTextures[0];
    /* The picture may fill only part of its texture: 20 pixels in a width of 32 end at s = 0.625,
       and going on to 1 would draw the unused rest. */
    const float s = (float)in->Width / (float)in->HardwareWidth, t = (float)in->Height / (float)in->HardwareHeight;
    const float a = instance->values[0];
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, in->Handle);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, instance->values[1] > 0.5f ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    /* Alpha is copied from the texture, so neither amount nor invert changes it. */
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glColor4f(a, a, a, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(s, 0);
    glVertex2f(1, -1);
    glTexCoord2f(s, t);
    glVertex2f(1, 1);
    glTexCoord2f(0, t);
    glVertex2f(-1, 1);
    glEnd();
    /* Back to the default mode, so that the combiner does not affect what is drawn next in this
       context. */
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    return ok();
}
