#pragma once
// The conversation between the application (FFGLPluginRemote) and the FFGL helper process
// (FFGLPluginLocal). Every message is a dictionary with "msg" (its name) and "seq": requests
// carry the client's sequence number, and the answers to a load or a render carry the number
// of the request they answer, so a late answer is recognised and dropped.
//
// Frames and image inputs travel as shared memory: a sealed memfd passed with the message and
// a frame string "ffgl-shm;size=<w>x<h>;rowbytes=<n>;flipped=<0|1>" (BGRA rows from the bottom).

#include <cstdint>
#include <string>

#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Value.h"

namespace gl {
class Surface;
}
class KXBufferPool;

namespace ffglservice {

// Requests.
inline constexpr const char* kEject = "eject";
inline constexpr const char* kLoadFileAtPath = "loadFileAtPath";
inline constexpr const char* kSetParamVals = "setParamVals";
inline constexpr const char* kRenderAFrameForInputVals = "renderAFrameForInputVals";
inline constexpr const char* kSetSize = "setSize";
// Answers.
inline constexpr const char* kServiceLoaded32BitPlugins = "serviceLoaded32BitPlugins";
inline constexpr const char* kLoadFailed = "loadFailed";
inline constexpr const char* kRenderedBufferString = "renderedBufferString";

inline constexpr const char* kMsgKey = "msg";
inline constexpr const char* kSeqKey = "seq";
inline constexpr const char* kPathKey = "path";
inline constexpr const char* kValsKey = "vals";
inline constexpr const char* kImagesKey = "images";  // array of {"key", "frame"}, one descriptor each in order
inline constexpr const char* kFrameKey = "frame";
inline constexpr const char* kWidthKey = "width";
inline constexpr const char* kHeightKey = "height";
inline constexpr const char* kPluginsKey = "plugins";

inline constexpr int kMaxDimension = 8192;
inline constexpr const char* kServiceName = "JEXO5FFGLHost";

struct FrameInfo {
    int width = 0, height = 0, bytesPerRow = 0;
    bool flipped = false;
};

std::string frameString(const FrameInfo& info);
// Strict: exactly the fields above, sizes 1...kMaxDimension, rowbytes = width * 4.
bool parseFrameString(const std::string& text, FrameInfo* info);

// A render size both sides accept: whole numbers 1...kMaxDimension.
bool validSize(double width, double height);

// The buffer's pixels read back into new shared memory (in the pool's context), or nullptr.
Ref<gl::Surface> sharedSurfaceForBuffer(const Ref<KXBuffer>& buffer, const Ref<KXBufferPool>& pool, FrameInfo* info);
// A texture buffer of the pool filled from shared memory of the frame's layout, or nullptr.
Ref<KXBuffer> bufferForSharedSurface(const Ref<gl::Surface>& surface, const FrameInfo& info,
                                     const Ref<KXBufferPool>& pool);

// A plug-in description as the facade builds it: name, absolute path, type 0 or 1, integer
// mode, string keys each with an attribute dictionary that has a known type.
bool validDescription(const Value& description);

// The value converted for the parameter (its attribute dictionary), or null when its type
// does not fit: numbers (finite) for number, boolean and event parameters, strings for text.
// Image parameters take no value here.
Value checkedParamValue(const Value& attributes, const Value& value);

}  // namespace ffglservice
