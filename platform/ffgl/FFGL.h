#pragma once
// The FFGL plug-in binary interface: one exported entry point, "plugMain", called with a
// function code, an argument and the instance. Only the calls this host makes are declared.
// Plain C so plug-ins built in C can include it.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef union FFMixed {
    uint32_t UIntValue;
    void* PointerValue;
} FFMixed;

typedef void* FFInstanceID;
typedef FFMixed (*FFPlugMainFunc)(uint32_t functionCode, FFMixed input, FFInstanceID instance);

#define FF_ENTRY_POINT_NAME "plugMain"

enum {
    FF_GETINFO = 0,
    FF_INITIALISE = 1,
    FF_DEINITIALISE = 2,
    FF_GETNUMPARAMETERS = 4,
    FF_GETPARAMETERNAME = 5,
    FF_GETPARAMETERDEFAULT = 6,
    FF_SETPARAMETER = 8,
    FF_GETPARAMETER = 9,
    FF_GETPLUGINCAPS = 10,
    FF_GETPARAMETERTYPE = 15,
    FF_PROCESSOPENGL = 17,
    FF_INSTANTIATEGL = 18,
    FF_DEINSTANTIATEGL = 19,
    FF_SETTIME = 20,
};

enum { FF_SUCCESS = 0, FF_FAIL = 0xFFFFFFFFu };

enum { FF_EFFECT = 0, FF_SOURCE = 1 };

// FF_GETPLUGINCAPS arguments.
enum { FF_CAP_PROCESSOPENGL = 4, FF_CAP_SETTIME = 5, FF_CAP_MINIMUMINPUTFRAMES = 10, FF_CAP_MAXIMUMINPUTFRAMES = 11 };
enum { FF_SUPPORTED = 1, FF_UNSUPPORTED = 0 };

// Parameter types (FF_GETPARAMETERTYPE).
enum {
    FF_TYPE_BOOLEAN = 0,
    FF_TYPE_EVENT = 1,
    FF_TYPE_RED = 2,
    FF_TYPE_GREEN = 3,
    FF_TYPE_BLUE = 4,
    FF_TYPE_XPOS = 5,
    FF_TYPE_YPOS = 6,
    FF_TYPE_STANDARD = 10,
    FF_TYPE_TEXT = 100,
};

typedef struct FFPluginInfoStruct {
    uint32_t APIMajorVersion;
    uint32_t APIMinorVersion;
    char PluginUniqueID[4];
    char PluginName[16];  // not necessarily NUL-terminated
    uint32_t PluginType;  // FF_EFFECT or FF_SOURCE
} FFPluginInfoStruct;

typedef struct FFGLViewportStruct {
    uint32_t x, y, width, height;
} FFGLViewportStruct;

typedef struct FFGLTextureStruct {
    uint32_t Width, Height;
    uint32_t HardwareWidth, HardwareHeight;
    uint32_t Handle;  // a GL_TEXTURE_2D name
} FFGLTextureStruct;

typedef struct FFGLProcessGLStruct {
    uint32_t numInputTextures;
    FFGLTextureStruct** inputTextures;
    uint32_t HostFBO;  // the framebuffer bound for the output
} FFGLProcessGLStruct;

// FF_SETPARAMETER argument; floats travel as their bit pattern, text as a char pointer.
typedef struct FFSetParameterStruct {
    uint32_t ParameterNumber;
    FFMixed NewParameterValue;
} FFSetParameterStruct;

#ifdef __cplusplus
}
#endif
