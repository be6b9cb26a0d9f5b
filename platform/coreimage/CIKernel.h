#pragma once
// A GLSL image kernel. A kernel source holds one or more kernel functions, written in GLSL 4.1
// with these additions, and any helper functions (which must not take samplers):
//
//   kernel vec4 name(sampler src, float amount, vec2 point, vec4 v, __color c) { ... }
//
//   destCoord()            the working-space position (pixel centre) being computed
//   sample(src, p)         src at working-space position p (transparent outside its extent)
//   samplerCoord(src)      the position in src that lines up with destCoord() (equal to it)
//   samplerExtent(src)     src's extent as (x, y, width, height)
//   samplerSize(src)       its width and height
//   premultiply(c), unpremultiply(c)
//
// Colours are premultiplied. Parameters are sampler, float, vec2, vec3, vec4 or __color; a
// numeric argument fills the components it has and leaves the rest 0.
//
// Outside its extent an image is transparent; between its edge texels and the edge a read
// blends towards transparent, as between any two texels.
//
// kernelsWithString translates and compiles every kernel at once (in the layer's own GL
// context, so the program serves the whole share group): a text that does not parse or whose
// GLSL fails gives no kernels and a log line saying why. Each way the samplers are read (the
// texture target, the kind of transform, a crop) gets its own program, made on first use.

#include <GL/gl.h>

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/coreimage/CIColor.h"
#include "platform/coreimage/CIFilterShape.h"
#include "platform/coreimage/CIVector.h"
#include "platform/foundation/Object.h"

class CIImage;
class CISampler;
namespace ci::detail {
struct KernelProgram;
}

// One argument of a kernel application: a sampler, or a value for a numeric parameter.
using CIKernelArgument = std::variant<Ref<CISampler>, CIVector, CIColor, double>;

class CIKernel : public Object {
    friend struct ::ObjectFactory;

public:
    enum class ParameterType { Sampler, Float, Vec2, Vec3, Vec4, Color };
    struct Parameter {
        ParameterType type;
        std::string name;
    };

    // The kernels of the source in order; empty (with a log line) on any error.
    static std::vector<Ref<CIKernel>> kernelsWithString(const std::string& source);
    // The first kernel of the source, or nullptr (with a log line).
    static Ref<CIKernel> kernelWithString(const std::string& source);

    const std::string& name() const { return name_; }
    const std::vector<Parameter>& parameters() const { return parameters_; }
    size_t samplerCount() const;
    // Whether the kernel reads its sampler of that index (among the samplers) only at the
    // position it draws, sample(src, destCoord()) or sample(src, samplerCoord(src)).
    bool readsOnlyAtDestination(size_t sampler) const;

    // The image of the kernel over the domain, or nullptr (with a log line) when the arguments
    // do not match the parameters (count, or a sampler where a value is due and back).
    Ref<CIImage> applyWithExtent(const CIFilterShape& domain, const std::vector<CIKernelArgument>& arguments);

    // The linked program for one way of reading its samplers (ci::detail::samplerVariant per
    // sampler, packed), compiled on first use in the current context. Each context gets its
    // own programs: uniforms are program state, and contexts on other threads set them too.
    // nullptr on failure.
    const ci::detail::KernelProgram* programForVariant(uint64_t variant);

    void prepareToBeDeleted() override;

protected:
    CIKernel() = default;

private:
    std::string name_;
    std::vector<Parameter> parameters_;
    std::string shaderBody_;                // the translated source, without the sampler declarations
    std::vector<bool> readsAtDestination_;  // per sampler
    std::mutex programsMutex_;
    struct ProgramKey {
        const void* context;
        uint64_t variant;
        auto operator<=>(const ProgramKey&) const = default;
    };
    std::map<ProgramKey, std::unique_ptr<ci::detail::KernelProgram>> programs_;
};
