/* Shared by the test plug-ins: parameter tables and the calls every plug-in answers the same
 * way. A plug-in defines its info, its parameter table and render(). */
#pragma once

#include <GL/gl.h>
#include <stdlib.h>
#include <string.h>

#include "platform/ffgl/FFGL.h"

/* Answers the host's numbered requests through the single exported function plugMain(), from
   tables the including plug-in fills in. A host reads the info and parameters, creates an instance
   with FF_INSTANTIATEGL, sets values on it, has it drawn through render() and gives it back with
   FF_DEINSTANTIATEGL. Unknown codes and parameter numbers out of range get FF_FAIL. All but
   plugMain() is static, so each library has its own copy. */
typedef struct {
    const char* name;
    uint32_t type;
    float def;
} TestParam;

/* State of one instance. Values are indexed by parameter number, so a table may have at most 8
   entries. */
typedef struct {
    float values[8];
    char text[64];
    double time;
} TestInstance;

/* Numbers travel as the bit pattern of a float inside an integer: 1.0f is 0x3F800000. A plain cast
   would convert the number instead, and memcpy avoids aliasing trouble. */
static float bitsToFloat(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}
static uint32_t floatToBits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

static FFMixed ok(void) {
    FFMixed m;
    m.UIntValue = FF_SUCCESS;
    return m;
}
static FFMixed fail(void) {
    FFMixed m;
    m.UIntValue = FF_FAIL;
    return m;
}
static FFMixed uintValue(uint32_t v) {
    FFMixed m;
    m.UIntValue = v;
    return m;
}
static FFMixed pointerValue(void* p) {
    FFMixed m;
    m.PointerValue = p;
    return m;
}

/* The plug-in's own part. */
static FFPluginInfoStruct kInfo;
/* Declared ahead so that plugMain() can use them; the plug-in defines them after including this
   header. */
static const TestParam kParams[];
static const uint32_t kParamCount;
static const uint32_t kInputs;
static FFMixed render(TestInstance* instance, const FFGLProcessGLStruct* process);

__attribute__((visibility("default"))) FFMixed plugMain(uint32_t code, FFMixed input, FFInstanceID id) {
    TestInstance* instance = (TestInstance*)id;
    switch (code) {
        case FF_GETINFO: return pointerValue(&kInfo);
        case FF_INITIALISE:
        case FF_DEINITIALISE: return ok();
        case FF_GETNUMPARAMETERS: return uintValue(kParamCount);
        case FF_GETPARAMETERNAME:
            return input.UIntValue < kParamCount ? pointerValue((void*)kParams[input.UIntValue].name) : fail();
        case FF_GETPARAMETERTYPE:
            return input.UIntValue < kParamCount ? uintValue(kParams[input.UIntValue].type) : fail();
        case FF_GETPARAMETERDEFAULT:
            if (input.UIntValue >= kParamCount) return fail();
            if (kParams[input.UIntValue].type == FF_TYPE_TEXT) return pointerValue((void*)"");
            return uintValue(floatToBits(kParams[input.UIntValue].def));
        case FF_GETPLUGINCAPS:
            switch (input.UIntValue) {
                case FF_CAP_PROCESSOPENGL:
                case FF_CAP_SETTIME: return uintValue(FF_SUPPORTED);
                case FF_CAP_MINIMUMINPUTFRAMES:
                /* Minimum and maximum are the same, so a plug-in takes exactly kInputs images:
                   none for a source, one for the effect. */
                case FF_CAP_MAXIMUMINPUTFRAMES: return uintValue(kInputs);
                default: return uintValue(FF_UNSUPPORTED);
            }
        case FF_INSTANTIATEGL: {
            TestInstance* made = (TestInstance*)calloc(1, sizeof(TestInstance));
            /* A new instance starts from the table's defaults and draws correctly before any value
               is set. */
            for (uint32_t i = 0; i < kParamCount && i < 8; ++i) made->values[i] = kParams[i].def;
            return pointerValue(made);
        }
        case FF_DEINSTANTIATEGL: free(instance); return ok();
        case FF_SETPARAMETER: {
            const FFSetParameterStruct* set = (const FFSetParameterStruct*)input.PointerValue;
            if (!instance || !set || set->ParameterNumber >= kParamCount) return fail();
            if (kParams[set->ParameterNumber].type == FF_TYPE_TEXT) {
                const char* text = (const char*)set->NewParameterValue.PointerValue;
                /* At most 63 characters are copied. The last byte stays zero from calloc(), so
                   longer text is cut but still terminated. */
                strncpy(instance->text, text ? text : "", sizeof instance->text - 1);
            } else {
                instance->values[set->ParameterNumber] = bitsToFloat(set->NewParameterValue.UIntValue);
            }
            return ok();
        }
        case FF_SETTIME:
            if (instance && input.PointerValue) instance->time = *(const double*)input.PointerValue;
            return ok();
        case FF_PROCESSOPENGL:
            /* render() can rely on both pointers being set, but has to check the input textures
               itself. */
            return instance && input.PointerValue ? render(instance, (const FFGLProcessGLStruct*)input.PointerValue)
                                                  : fail();
        default: return fail();
    }
}
