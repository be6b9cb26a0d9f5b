#pragma once
// One instance of a plug-in rendering at a size in a GL context. Values are checked against
// the parameter's type (numbers and booleans for number, boolean and event parameters, clamped
// to 0...1; strings for text parameters; images for image inputs) and applied at the next
// render; anything else is refused.

#include <map>
#include <mutex>
#include <string>

#include "platform/ffgl/FFGLImage.h"
#include "platform/ffgl/FFGLPlugin.h"

namespace gl {
class Context;
}

enum FFGLPixelFormat : uint32_t { FFGLPixelFormatBGRA8888 = 1 };

class FFGLRenderer : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr (with a log line) without plug-in or context, for a size below 1 or an
    // unsupported pixel format, or when the plug-in refuses to instantiate.
    static Ref<FFGLRenderer> initWithPlugin(const Ref<FFGLPlugin>& plugin, const Ref<gl::Context>& context,
                                            uint32_t pixelFormat, int32_t outputHint, uint32_t width, uint32_t height);

    // False when the key is unknown or the value's type does not fit the parameter.
    bool setValue(const std::string& key, const Value& value);
    bool setImage(const std::string& key, const Ref<FFGLImage>& image);
    // A new image the caller owns, or nullptr when the plug-in fails or an effect lacks its input.
    Ref<FFGLImage> createOutputAtTime(double time);

    const Ref<FFGLPlugin>& plugin() const { return plugin_; }

    void prepareToBeDeleted() override;
    ~FFGLRenderer() override;

protected:
    FFGLRenderer() = default;

private:
    std::recursive_mutex mutex_;
    Ref<FFGLPlugin> plugin_;
    Ref<gl::Context> context_;
    uint32_t width_ = 0, height_ = 0;
    FFInstanceID instance_ = nullptr;
    GLuint fbo_ = 0;
    std::map<int32_t, Value> pending_;  // by parameter number
    std::map<std::string, Ref<FFGLImage>> images_;
    std::map<int32_t, std::string> texts_;  // kept alive for the plug-in
};
