// A chain of four filters on a 1920 x 1080 image through the image-filter layer (filters made
// by name, the graph built anew every frame as a host does, rendered by a CIContext into a
// texture) against the same four GLSL passes run bare (one program per pass, ping-pong between
// two textures, the last pass into the output). The passes: brightness, contrast, saturation
// and a horizontal mirror; both paths read with linear filtering at texel centres and write
// RGBA8 between passes. The paths take turns frame by frame; every frame ends with glFinish, so
// the times are whole frames. Printed: median ms per frame of each, the median and quartiles of
// the frame-by-frame ratio layer / bare, and the largest difference of the two outputs.
//
//   coreimage_bench [--frames=60] [--warmup=5]

#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/coreimage/CIContext.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/gl/Context.h"
#include "platform/gl/ShaderProgram.h"
#include "platform/gl/Texture.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// The four operations, as kernel bodies of a colour c read at p from the input.
struct Pass {
    const char* name;
    const char* read;  // the position read, from p (the pixel centre) and size
    const char* body;  // turns c into the result
};
const Pass kPasses[] = {
    {"BenchBright", "p", "c = vec4(clamp(c.rgb + 0.1, 0.0, 1.0), c.a);"},
    {"BenchContrast", "p", "c = vec4(clamp((c.rgb - 0.5) * 1.2 + 0.5, 0.0, 1.0), c.a);"},
    {"BenchSaturation", "p", "c = vec4(mix(vec3(dot(c.rgb, vec3(0.2126, 0.7152, 0.0722))), c.rgb, 0.8), c.a);"},
    {"BenchMirror", "vec2(size.x - p.x, p.y)", "c = c;"},
};

std::string kernelSource(const Pass& pass) {
    return std::string("kernel vec4 k(sampler src) {\n    vec2 p = destCoord();\n    vec2 size = samplerSize(src);\n") +
           "    vec4 c = sample(src, " + pass.read + ");\n    " + pass.body + "\n    return c;\n}\n";
}

std::string bareSource(const Pass& pass) {
    return std::string("#version 410\nuniform sampler2D src;\nuniform vec2 size;\nout vec4 color;\nvoid main() {\n") +
           "    vec2 p = gl_FragCoord.xy;\n    vec4 c = texture(src, (" + pass.read + ") / size);\n    " + pass.body +
           "\n    color = c;\n}\n";
}

const char* kBareVertex = R"(#version 410
void main() {
    vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 2.0 - 1.0;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// A filter of one kernel, registered by name like any other.
class KernelFilter : public CIFilter {
    friend struct ::ObjectFactory;

public:
    static Ref<CIFilter> make(const Ref<CIKernel>& kernel) {
        auto f = makeObject<KernelFilter>();
        f->kernel_ = kernel;
        f->declareInput(kCIInputImageKey, InputKind::Image);
        return f;
    }
    Ref<CIImage> outputImage() override {
        auto s = CISampler::samplerWithImage(imageForKey(kCIInputImageKey));
        return s ? apply(kernel_, {s}, s->definition()) : nullptr;
    }

protected:
    KernelFilter() = default;

private:
    Ref<CIKernel> kernel_;
};

double now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 60, warmup = 5;
    if (!bench::readOptions(argc, argv, {{"--frames=", &frames, 1}, {"--warmup=", &warmup, 0}},
                            "coreimage_bench [--frames=60] [--warmup=5]"))
        return 2;
    auto context = gl::Context::create();
    if (!context || !context->makeCurrent()) {
        std::fprintf(stderr, "coreimage_bench: no GL\n");
        return 1;
    }

    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &pixels[(size_t(y) * kWidth + size_t(x)) * 4];
            p[0] = uint8_t(x * 255 / (kWidth - 1));
            p[1] = uint8_t(y * 255 / (kHeight - 1));
            p[2] = uint8_t((x ^ y) & 255);
            p[3] = 255;
        }
    auto source =
        gl::Texture::upload(GL_TEXTURE_2D, kWidth, kHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    auto layerOut = gl::Texture::create(GL_TEXTURE_2D, kWidth, kHeight);
    auto bareOut = gl::Texture::create(GL_TEXTURE_2D, kWidth, kHeight);
    auto ping = gl::Texture::create(GL_TEXTURE_2D, kWidth, kHeight);
    auto pong = gl::Texture::create(GL_TEXTURE_2D, kWidth, kHeight);
    auto ci = CIContext::contextWithGLContext(context);

    std::vector<std::string> names;
    std::vector<Ref<gl::ShaderProgram>> programs;
    for (const Pass& pass : kPasses) {
        auto kernel = CIKernel::kernelWithString(kernelSource(pass));
        auto program = gl::ShaderProgram::create(kBareVertex, bareSource(pass));
        if (!kernel || !program) {
            std::fprintf(stderr, "coreimage_bench: %s does not build\n", pass.name);
            return 1;
        }
        CIFilter::registerFilterName(
            pass.name, [kernel](const std::string&) { return KernelFilter::make(kernel); }, Value());
        names.push_back(pass.name);
        programs.push_back(program);
    }
    GLuint fbo = 0, vao = 0;
    glGenFramebuffers(1, &fbo);
    glGenVertexArrays(1, &vao);

    auto layerFrame = [&] {
        Ref<CIImage> image = CIImage::imageWithTexture(source);
        for (const std::string& name : names) {
            auto filter = CIFilter::filterWithName(name);
            filter->setValue(image, kCIInputImageKey);
            image = filter->outputImage();
        }
        ci->render(image, layerOut->name(), GL_TEXTURE_2D, {kWidth, kHeight}, {0, 0, kWidth, kHeight});
        glFinish();
    };
    auto bareFrame = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glBindVertexArray(vao);
        glViewport(0, 0, kWidth, kHeight);
        GLuint input = source->name();
        for (size_t i = 0; i < programs.size(); ++i) {
            GLuint output = i + 1 == programs.size() ? bareOut->name() : (i % 2 ? pong : ping)->name();
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output, 0);
            programs[i]->use();
            glUniform1i(programs[i]->uniformLocation("src"), 0);
            glUniform2f(programs[i]->uniformLocation("size"), kWidth, kHeight);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, input);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            input = output;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
    };

    for (int i = 0; i < warmup; ++i) {
        layerFrame();
        bareFrame();
    }
    const uint64_t passesBefore = ci->passCount();
    std::vector<double> layerMs, bareMs, ratios;
    for (int i = 0; i < frames; ++i) {
        double layer = 0, bare = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool layerFirst = i % 2 == 0;
            const double start = now();
            (turn == 0) == layerFirst ? layerFrame() : bareFrame();
            ((turn == 0) == layerFirst ? layer : bare) = now() - start;
        }
        layerMs.push_back(layer);
        bareMs.push_back(bare);
        ratios.push_back(layer / bare);
    }

    auto readBack = [&](GLuint texture) {
        std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return out;
    };
    const int differ = bench::mostDifference(readBack(layerOut->name()), readBack(bareOut->name()));
    const double passes = double(ci->passCount() - passesBefore) / frames;

    std::printf(
        "4 filters on %dx%d, %d frames per path after %d warm-up frames, paths taking turns; "
        "%.1f layer passes per frame\n",
        kWidth, kHeight, frames, warmup, passes);
    std::printf(
        "layer %.2f ms, bare %.2f ms per frame (median); ratio layer/bare %.3f (quartiles %.3f-%.3f); "
        "outputs differ by at most %d/255\n",
        bench::quantile(layerMs, 0.5), bench::quantile(bareMs, 0.5), bench::quantile(ratios, 0.5),
        bench::quantile(ratios, 0.25), bench::quantile(ratios, 0.75), differ);
    glDeleteFramebuffers(1, &fbo);
    glDeleteVertexArrays(1, &vao);
    return 0;
}
