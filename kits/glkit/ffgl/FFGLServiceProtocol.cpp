/*
 * Turns buffers and plug-in data into the form that crosses the process boundary and back, with
 * strict checks on the incoming side. Going out, a buffer's pixels are read into shared memory,
 * and the FrameInfo filled in on the way can be written as a frame string. Coming back, the parsed
 * string's FrameInfo must agree with the surface before a texture is filled from it. The functions
 * keep no state between calls and report failure as false, nullptr or a null Value.
 */
#include "kits/glkit/ffgl/FFGLServiceProtocol.h"

#include <GL/glext.h>

#include <cmath>
#include <cstdio>

#include "platform/bufferpool/KXBufferPool.h"
#include "platform/ffgl/FFGLPlugin.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/GLBinders.h"
#include "platform/gl/Surface.h"

namespace ffglservice {

std::string frameString(const FrameInfo& info) {
    return "ffgl-shm;size=" + std::to_string(info.width) + "x" + std::to_string(info.height) +
           ";rowbytes=" + std::to_string(info.bytesPerRow) + ";flipped=" + (info.flipped ? "1" : "0");
}

bool parseFrameString(const std::string& text, FrameInfo* info) {
    // A valid string is far shorter than this, so the limit only stops oversized input before it
    // is scanned.
    if (text.size() > 96) return false;
    int w = 0, h = 0, rb = 0, flipped = -1, consumed = 0;
    // %n stores how many characters were read and is reached only after all four fields match, so
    // comparing it with the length rejects trailing text.
    if (std::sscanf(text.c_str(), "ffgl-shm;size=%5dx%5d;rowbytes=%6d;flipped=%1d%n", &w, &h, &rb, &flipped,
                    &consumed) != 4)
        return false;
    if (size_t(consumed) != text.size() || (flipped != 0 && flipped != 1)) return false;
    // The range check comes first, so w * 4 is at most 32768 and cannot overflow.
    if (!validSize(w, h) || rb != w * 4) return false;
    // Round trip: no signs, spaces or leading zeros slip through.
    FrameInfo parsed{w, h, rb, flipped == 1};
    // sscanf accepts "+640", " 640" and "0640" as 640, but frameString writes only "640", so those
    // spellings fail here. *info stays untouched on every failure.
    if (frameString(parsed) != text) return false;
    *info = parsed;
    return true;
}

bool validSize(double width, double height) {
    // The isfinite test keeps NaN and infinities out, and the floor comparison refuses fractions
    // such as 640.5, so callers can convert to int without loss.
    auto ok = [](double v) { return std::isfinite(v) && v >= 1 && v <= kMaxDimension && v == std::floor(v); };
    return ok(width) && ok(height);
}

Ref<gl::Surface> sharedSurfaceForBuffer(const Ref<KXBuffer>& buffer, const Ref<KXBufferPool>& pool, FrameInfo* info) {
    if (!buffer || !pool || !buffer->name()) return nullptr;
    const GLenum target = buffer->target();
    if (target != GL_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE) return nullptr;
    const gfx::Size size = buffer->size();
    if (!validSize(size.width, size.height)) return nullptr;
    const int w = int(size.width), h = int(size.height);
    Ref<gl::Surface> surface = gl::Surface::createSharedMemory(w, h, w * 4);
    if (!surface) return nullptr;
    // The texture can be read only while the pool's context is current, and the lock has to
    // outlive the GL calls and the error query below.
    gl::ContextLock lock(pool->context());
    if (!lock) return nullptr;
    {
        gl::ScopedTextureBinding bind(target, buffer->name());
        // With a pixel pack buffer bound, GL would take the address as an offset into that buffer,
        // so it is unbound for the duration of the read.
        gl::ScopedBufferBinding toClientMemory(GL_PIXEL_PACK_BUFFER, 0);
        gl::ScopedPackState pack(0, 4);
        glGetTexImage(target, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, surface->baseAddress());
    }
    if (glGetError() != GL_NO_ERROR) return nullptr;
    *info = FrameInfo{w, h, w * 4, buffer->flipped()};
    return surface;
}

Ref<KXBuffer> bufferForSharedSurface(const Ref<gl::Surface>& surface, const FrameInfo& info,
                                     const Ref<KXBufferPool>& pool) {
    if (!surface || !pool || !surface->baseAddress()) return nullptr;
    // The surface and its description are separate arguments, so their layouts are compared before
    // the pixels are used; a mismatch would make the upload read rows at the wrong places.
    if (surface->width() != info.width || surface->height() != info.height ||
        surface->bytesPerRow() != info.bytesPerRow)
        return nullptr;
    Ref<KXBuffer> buffer = pool->allocBGR2DTexSized({double(info.width), double(info.height)});
    if (!buffer || !KXBufferPool::pushProperlySizedRAM(surface->baseAddress(), buffer, pool->context())) return nullptr;
    buffer->setSrcRect({0, 0, double(info.width), double(info.height)});
    buffer->setFlipped(info.flipped);
    return buffer;
}

namespace {
bool knownType(const Value& t) {
    if (!t.isString()) return false;
    for (const char* name : {FFGLParameterTypeNumber, FFGLParameterTypeBoolean, FFGLParameterTypeEvent,
                             FFGLParameterTypeString, FFGLParameterTypeImage})
        if (t.asString() == name) return true;
    return false;
}
}  // namespace

bool validDescription(const Value& d) {
    if (!d.isDictionary()) return false;
    const Value& name = d[FFGLPluginAttributeNameKey];
    const Value& path = d[FFGLPluginAttributePathKey];
    if (!name.isString() || name.asString().empty() || name.asString().size() > 64) return false;
    if (!path.isString() || path.asString().empty() || path.asString()[0] != '/' || path.asString().size() > 4096)
        return false;
    const Value& type = d["pluginType"];
    if (!type.isInteger() || (type.toInt() != FFGLPluginTypeEffect && type.toInt() != FFGLPluginTypeSource))
        return false;
    if (!d["pluginMode"].isInteger()) return false;
    const Value& keys = d["paramKeys"];
    const Value& params = d["params"];
    // Equal counts are required as well as the lookup of each key below, so a parameter that the
    // key list leaves out altogether cannot go unnoticed.
    if (!keys.isArray() || !params.isDictionary() || keys.size() != params.size()) return false;
    if (keys.size() > FFGLPlugin::kMaxParameters + FFGLPlugin::kMaxInputs) return false;
    for (size_t i = 0; i < keys.size(); ++i) {
        const Value& key = keys.at(i);
        if (!key.isString() || !params.has(key.asString())) return false;
        const Value& attrs = params[key.asString()];
        if (!attrs.isDictionary() || !knownType(attrs[FFGLParameterAttributeTypeKey])) return false;
    }
    return true;
}

Value checkedParamValue(const Value& attributes, const Value& value) {
    const Value& t = attributes[FFGLParameterAttributeTypeKey];
    if (!t.isString()) return Value();
    const std::string& type = t.asString();
    if (type == FFGLParameterTypeString) return value.isString() && value.asString().size() <= 4096 ? value : Value();
    if (type == FFGLParameterTypeImage || !value.isNumber()) return Value();
    const double d = value.toDouble();
    if (!std::isfinite(d)) return Value();
    // Strictly above one half counts as on: 0.5 gives false and 0.51 gives true.
    if (type == FFGLParameterTypeBoolean || type == FFGLParameterTypeEvent) return Value(d > 0.5);
    // Out-of-range numbers are clamped rather than refused: 1.7 becomes 1.0 and -0.2 becomes 0.0.
    return Value(d < 0 ? 0.0 : d > 1 ? 1.0 : d);
}

}  // namespace ffglservice
