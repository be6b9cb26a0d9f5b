#pragma once
// The conversation between the renderer client (OffscreenViewWindowXPCRemote) and the renderer
// service process. Every message is one-way, a dictionary whose "msg" is the message's name;
// answers are messages of their own. Frames travel as shared memory: the sealed memfd passed
// with "_renderedIOSurfaceID:" holds height rows of "rowBytes" bytes (BGRA, rows from the
// bottom) of the size the message gives. Each side checks what it receives with checkMessage.

#include <cstdint>
#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Value.h"

namespace ovwxpc {

// What the client sends.
inline constexpr const char* kEstablish = "establishConnectionWithContentMode:uploadMode:sized:";
inline constexpr const char* kSetSize = "setSize:";
inline constexpr const char* kUseFlashFile = "useFlashFile:";
inline constexpr const char* kGetParameterArray = "_getFlashParameterArray";
inline constexpr const char* kSetEvent = "setEventForFlashParam:";
inline constexpr const char* kSetFloat = "setFlashParam:floatVal:";
inline constexpr const char* kSetBool = "setFlashParam:boolVal:";
inline constexpr const char* kSetString = "setFlashParam:stringVal:";
inline constexpr const char* kRenderSurface = "renderAnIOSurface";
inline constexpr const char* kRenderBitmap = "renderABitmap";
// What the service sends.
inline constexpr const char* kEstablished = "_connectionEstablishedWithSize:";
inline constexpr const char* kFinishedLoading = "_finishedLoadingFile:";
inline constexpr const char* kServiceSize = "_setSize:";
inline constexpr const char* kParameterArray = "_setFlashParameterArray:";
inline constexpr const char* kRenderedSurface = "_renderedIOSurfaceID:";
inline constexpr const char* kRenderedBitmap = "_renderedBitmapData:";

inline constexpr const char* kMsgKey = "msg";
inline constexpr const char* kContentModeKey = "contentMode";
inline constexpr const char* kUploadModeKey = "uploadMode";
inline constexpr const char* kWidthKey = "width";
inline constexpr const char* kHeightKey = "height";
inline constexpr const char* kPathKey = "path";
inline constexpr const char* kIndexKey = "index";
inline constexpr const char* kValueKey = "value";
inline constexpr const char* kParamsKey = "params";
inline constexpr const char* kSurfaceIDKey = "surfaceID";
inline constexpr const char* kRowBytesKey = "rowBytes";
inline constexpr const char* kDataKey = "data";

inline constexpr int kMaxSide = 16384;
inline constexpr size_t kMaxPathBytes = 4096;
inline constexpr size_t kMaxStringBytes = 65536;
inline constexpr size_t kMaxParameters = 1024;

struct Message {
    std::string name;
    gfx::Size size;
    int64_t contentMode = 0, uploadMode = 0;
    std::string path;
    int32_t index = 0;
    Value value;   // the set messages' value: a real, a bool or a string
    Value params;  // the parameter list, only its valid entries
    uint64_t surfaceID = 0;
    int rowBytes = 0;
};

// Whole-number sides of 1 ... kMaxSide.
bool validSize(double width, double height);
// The surface identifiers that stand for "no frame" and come without a layout.
bool isNoFrameID(uint64_t surfaceID);
// A message of that name carrying the size's width and height.
Value sizeMessage(const char* name, gfx::Size size);
// A parameter that makes a control: "type" 0, 1, 10 or 100, a "name" of 1 ... 256 bytes and an
// "index" within the 32-bit range.
bool validParameter(const Value& parameter);
// The message in checked form; false for an unknown name or fields that do not fit it.
bool checkMessage(const Value& message, Message* out);

}  // namespace ovwxpc
