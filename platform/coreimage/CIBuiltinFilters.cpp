// The built-in filters: affine and perspective transforms, colour matrix, addition
// compositing, Lanczos scaling and mask to alpha.

#include <cmath>
#include <mutex>

#include "platform/coreimage/private/CIBuiltins.h"
#include "platform/foundation/Log.h"

namespace {

// Puts the built-in category after whatever the caller lists, so no entry has to name it:
// {CICategoryGeometryAdjustment} becomes an array of that and CICategoryBuiltIn.
Value categories(std::initializer_list<const char*> names) {
    Value list = Value::array();
    for (const char* n : names) list.push_back(n);
    list.push_back(kCICategoryBuiltIn);
    return list;
}

// The default goes in as the vector's property-list form, not as a CIVector, because attribute
// dictionaries hold only property-list values.
Value vectorInput(const char* displayName, CIVector def, const char* type = kCIAttributeTypePosition) {
    return Value::dictionary({{kCIAttributeClass, "CIVector"},
                              {kCIAttributeType, type},
                              {kCIAttributeDisplayName, displayName},
                              {kCIAttributeDefault, def.propertyList()}});
}

// One range fills both the hard limits and the slider limits, and the default doubles as the
// identity. That suits only inputs whose default changes nothing, such as a scale of 1. The range
// is description here: the Lanczos output checks that its factors are above zero, not that they
// lie within 0.05 to 4.
Value scalarInput(const char* displayName, double min, double max, double def) {
    return Value::dictionary({{kCIAttributeClass, "NSNumber"},
                              {kCIAttributeType, kCIAttributeTypeScalar},
                              {kCIAttributeDisplayName, displayName},
                              {kCIAttributeMin, min},
                              {kCIAttributeMax, max},
                              {kCIAttributeSliderMin, min},
                              {kCIAttributeSliderMax, max},
                              {kCIAttributeDefault, def},
                              {kCIAttributeIdentity, def}});
}

// Stores no default, so the output functions below have to allow for an image that was never set.
Value imageInput(const char* displayName) {
    return Value::dictionary({{kCIAttributeClass, "CIImage"}, {kCIAttributeDisplayName, displayName}});
}

// The filter-wide keys go into the same dictionary as the inputs, so an input must not be named
// like one of them. Input names here have to match those declared in make, since the two lists are
// written separately.
Value attributes(const char* name, const char* displayName, Value cats,
                 std::initializer_list<std::pair<const std::string, Value>> inputs) {
    Value a = Value::dictionary(inputs);
    a.set(kCIAttributeFilterName, name);
    a.set(kCIAttributeFilterDisplayName, displayName);
    a.set(kCIAttributeFilterCategories, std::move(cats));
    return a;
}

// A kernel compiled once per process; nullptr (logged by the compiler) when it does not build.
class SharedKernel {
public:
    // Keeps the pointer without copying the text, so the source must outlive the object; the
    // string literals below do. Nothing is compiled here, which matters because the kernels are
    // globals constructed during program start.
    explicit SharedKernel(const char* source) : source_(source) {}
    // Compiles on the first call and hands out the same kernel afterwards. The lock is held during
    // the compile, so a second thread asking at that moment waits for the result instead of
    // compiling again.
    Ref<CIKernel> get() {
        std::lock_guard lock(mutex_);
        if (!kernel_ && !tried_) {
            // Set before the compile, so a source that fails is tried once; later calls return
            // nullptr without compiling or logging again.
            tried_ = true;
            kernel_ = CIKernel::kernelWithString(source_);
        }
        return kernel_;
    }

private:
    const char* source_;
    std::mutex mutex_;
    // Tells a kernel not yet compiled from one that failed, as kernel_ is null in both cases.
    bool tried_ = false;
    Ref<CIKernel> kernel_;
};

// Each vector is one row of the matrix: a colour of (0.5, 0.25, 0, 1) with r = (0, 1, 0, 0) gets
// red 0.25. The rows apply to unpremultiplied colour, so a half-transparent pixel is treated like
// an opaque one of the same colour. Clamping comes before premultiplying, which keeps each colour
// component at or below alpha.
SharedKernel gColorMatrix(R"(
kernel vec4 colorMatrix(sampler src, vec4 r, vec4 g, vec4 b, vec4 a, vec4 bias) {
    vec4 c = unpremultiply(sample(src, destCoord()));
    vec4 o = clamp(vec4(dot(c, r), dot(c, g), dot(c, b), dot(c, a)) + bias, 0.0, 1.0);
    return premultiply(o);
})");

// Adds colour and alpha alike, then clamps: 0.7 and 0.6 sum to 1.3 and give 1.
SharedKernel gAddition(R"(
kernel vec4 additionCompositing(sampler src, sampler background) {
    return clamp(sample(src, destCoord()) + sample(background, destCoord()), 0.0, 1.0);
})");

// The weights sum to 1, so opaque white gives 1 and opaque red gives 0.2126. The result is put in
// all four components, which is premultiplied white at that alpha. The source's own alpha is not
// read; it counts only through the premultiplied colour it has already darkened.
SharedKernel gMaskToAlpha(R"(
kernel vec4 maskToAlpha(sampler src) {
    vec4 c = sample(src, destCoord());
    float l = clamp(dot(c.rgb, vec3(0.2126, 0.7152, 0.0722)), 0.0, 1.0);
    return vec4(l);
})");

// One-dimensional Lanczos (three lobes) along axis, from the source's scale to the output's:
// out(p) = sum_k L((c_k - u) * f) src(c_k) / sum_k L((c_k - u) * f), u the source position of p,
// c_k the source texel centres within 3 / f of u, f = min(scale, 1).
SharedKernel gLanczos(R"(
float lanczos3(float x) {
    x = abs(x);
    if (x < 1e-5) return 1.0;
    if (x >= 3.0) return 0.0;
    float px = 3.14159265358979 * x;
    return 3.0 * sin(px) * sin(px / 3.0) / (px * px);
}
kernel vec4 lanczosScale(sampler src, vec2 axis, float scale, vec2 outOrigin) {
    vec4 e = samplerExtent(src);
    vec2 d = destCoord();
    float along = dot(d - outOrigin, axis) / scale + dot(e.xy, axis);
    vec2 across = d - axis * dot(d, axis);
    float f = min(scale, 1.0);
    float support = 3.0 / f;
    float lo = dot(e.xy, axis), hi = lo + dot(e.zw, axis);
    float first = max(lo + 0.5, floor(along - support - 0.5) + 0.5);
    float last = min(hi - 0.5, along + support);
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (float c = first; c <= last; c += 1.0) {
        float w = lanczos3((c - along) * f);
        sum += w * sample(src, across + axis * c);
        weights += w;
    }
    return weights != 0.0 ? clamp(sum / weights, 0.0, 1.0) : vec4(0.0);
})");

// One class serves all the built-in filters. What sets them apart is data handed to make: an
// optional kernel, the declared inputs and a function that builds the output image. The factory is
// a friend because the constructor is protected.
class BuiltinFilter : public CIFilter {
    friend struct ::ObjectFactory;

public:
    using Output = std::function<Ref<CIImage>(BuiltinFilter&)>;
    // Builds a filter in a fixed order: kernel, object, name, inputs, then defaults. The name and
    // the inputs are in place before setDefaults runs. A null kernel argument means the filter
    // needs none; a kernel that does not compile means no filter at all, so an output function
    // that uses kernel() can rely on having one.
    static Ref<CIFilter> make(const std::string& name, SharedKernel* kernel,
                              std::initializer_list<std::pair<const char*, InputKind>> inputs, Output output) {
        Ref<CIKernel> k;
        // The assignment happens only when a kernel was asked for, so k stays null for the two
        // transform filters and the test does not reject them.
        if (kernel && !(k = kernel->get())) {
            KXLog("\t\terr: CIFilter::filterWithName - %s is unavailable: its kernel does not build", name.c_str());
            return nullptr;
        }
        auto f = makeObject<BuiltinFilter>();
        f->setName(name);
        f->kernel_ = k;
        f->output_ = std::move(output);
        for (const auto& [key, kind] : inputs) f->declareInput(key, kind);
        f->setDefaults();
        return f;
    }
    // Calls the function anew on each request and caches nothing, so the result follows the inputs
    // as they stand at that moment.
    Ref<CIImage> outputImage() override { return output_ ? output_(*this) : nullptr; }
    // The output functions are lambdas outside the class, so they read their inputs through these
    // public wrappers and the using declaration below.
    Ref<CIImage> image(const char* key) const { return imageForKey(key); }
    CIValue value(const char* key) const { return storedValue(key); }
    const Ref<CIKernel>& kernel() const { return kernel_; }
    using CIFilter::apply;

protected:
    BuiltinFilter() = default;

private:
    Ref<CIKernel> kernel_;
    Output output_;
};

using K = BuiltinFilter;

}  // namespace

// The input kinds are protected in CIFilter; the builtins use them through BuiltinFilter.
namespace {
// Deriving from CIFilter gives access to the protected enum, and the public constants pass its
// values on to code outside the class. No object of this type is made here.
struct Kinds : CIFilter {
    static constexpr InputKind image = InputKind::Image, number = InputKind::Number, vector = InputKind::Vector,
                               transform = InputKind::Transform;
};
}  // namespace

// Returns one entry per filter: its name, a factory and its attributes. Building the list compiles
// no kernel, since that waits until a factory calls make. Two types share a name here:
// ci::detail::BuiltinFilter is the list entry, while the filter class above is reached as K,
// because the plain name would find the entry type first.
std::vector<ci::detail::BuiltinFilter> ci::detail::builtinFilters() {
    std::vector<ci::detail::BuiltinFilter> list;
    // The name appears both as the entry's own and inside its attributes, and the two must agree.
    list.push_back({"CIAffineTransform",
                    [](const std::string& name) {
                        return K::make(name, nullptr,
                                       {{"inputImage", Kinds::image}, {"inputTransform", Kinds::transform}},
                                       [](K& f) -> Ref<CIImage> {
                                           auto image = f.image("inputImage");
                                           if (!image) return nullptr;
                                           const CIValue t = f.value("inputTransform");
                                           // An input that holds no transform lets the image
                                           // through unchanged.
                                           return t.kind() == CIValue::Kind::Transform
                                                      ? image->imageByApplyingTransform(t.transform())
                                                      : image;
                                       });
                    },
                    attributes("CIAffineTransform", "Affine Transform", categories({kCICategoryGeometryAdjustment}),
                               {{"inputImage", imageInput("Image")},
                                {"inputTransform", Value::dictionary({{kCIAttributeClass, "NSAffineTransform"},
                                                                      {kCIAttributeType, kCIAttributeTypeTransform},
                                                                      {kCIAttributeDisplayName, "Transform"}})}})});
    list.push_back(
        {"CIPerspectiveTransform",
         [](const std::string& name) {
             return K::make(name, nullptr,
                            {{"inputImage", Kinds::image},
                             {"inputTopLeft", Kinds::vector},
                             {"inputTopRight", Kinds::vector},
                             {"inputBottomRight", Kinds::vector},
                             {"inputBottomLeft", Kinds::vector}},
                            [](K& f) -> Ref<CIImage> {
                                auto image = f.image("inputImage");
                                if (!image) return nullptr;
                                // Captures the filter by reference, which is fine because the
                                // lambda is used up within this call.
                                auto p = [&](const char* key) { return f.value(key).vector().CGPointValue(); };
                                // The corners go clockwise from the top left with y pointing up;
                                // the defaults (0, 300), (300, 300), (300, 0) and (0, 0) are a
                                // square of 300 standing on the origin.
                                return image->imageByApplyingPerspective(p("inputTopLeft"), p("inputTopRight"),
                                                                         p("inputBottomRight"), p("inputBottomLeft"));
                            });
         },
         attributes("CIPerspectiveTransform", "Perspective Transform", categories({kCICategoryGeometryAdjustment}),
                    {{"inputImage", imageInput("Image")},
                     {"inputTopLeft", vectorInput("Top Left", CIVector::vectorWithXY(0, 300))},
                     {"inputTopRight", vectorInput("Top Right", CIVector::vectorWithXY(300, 300))},
                     {"inputBottomRight", vectorInput("Bottom Right", CIVector::vectorWithXY(300, 0))},
                     {"inputBottomLeft", vectorInput("Bottom Left", CIVector::vectorWithXY(0, 0))}})});
    list.push_back(
        {"CIColorMatrix",
         [](const std::string& name) {
             return K::make(name, &gColorMatrix,
                            {{"inputImage", Kinds::image},
                             {"inputRVector", Kinds::vector},
                             {"inputGVector", Kinds::vector},
                             {"inputBVector", Kinds::vector},
                             {"inputAVector", Kinds::vector},
                             {"inputBiasVector", Kinds::vector}},
                            [](K& f) -> Ref<CIImage> {
                                auto sampler = CISampler::samplerWithImage(f.image("inputImage"));
                                if (!sampler) return nullptr;
                                auto v = [&](const char* key) { return f.value(key).vector(); };
                                // The values after the sampler must follow the order of the
                                // kernel's parameters: r, g, b, a, bias. All are four-component
                                // vectors, so swapping two would still run, with wrong colours.
                                // The default rows are unit vectors with zero bias, which
                                // reproduce the input.
                                return K::apply(f.kernel(),
                                                {sampler, v("inputRVector"), v("inputGVector"), v("inputBVector"),
                                                 v("inputAVector"), v("inputBiasVector")},
                                                sampler->definition());
                            });
         },
         attributes("CIColorMatrix", "Color Matrix", categories({kCICategoryColorAdjustment, kCICategoryVideo}),
                    {{"inputImage", imageInput("Image")},
                     {"inputRVector", vectorInput("Red Vector", CIVector::vectorWithXYZW(1, 0, 0, 0), "")},
                     {"inputGVector", vectorInput("Green Vector", CIVector::vectorWithXYZW(0, 1, 0, 0), "")},
                     {"inputBVector", vectorInput("Blue Vector", CIVector::vectorWithXYZW(0, 0, 1, 0), "")},
                     {"inputAVector", vectorInput("Alpha Vector", CIVector::vectorWithXYZW(0, 0, 0, 1), "")},
                     {"inputBiasVector", vectorInput("Bias Vector", CIVector::vectorWithXYZW(0, 0, 0, 0), "")}})});
    list.push_back(
        {"CIAdditionCompositing",
         [](const std::string& name) {
             return K::make(name, &gAddition, {{"inputImage", Kinds::image}, {"inputBackgroundImage", Kinds::image}},
                            [](K& f) -> Ref<CIImage> {
                                auto src = CISampler::samplerWithImage(f.image("inputImage"));
                                auto bg = CISampler::samplerWithImage(f.image("inputBackgroundImage"));
                                // With one image missing the other is the result as it is, with no
                                // pass drawn; with both missing there is no output.
                                if (!src || !bg) return src ? src->image() : bg ? bg->image() : nullptr;
                                // The domain covers both images, so each shows where the other
                                // does not reach: x from 0 to 100 joined with 50 to 200 gives 0 to
                                // 200.
                                return K::apply(f.kernel(), {src, bg}, src->definition().unionWithRect(bg->extent()));
                            });
         },
         attributes("CIAdditionCompositing", "Addition", categories({kCICategoryCompositeOperation, kCICategoryVideo}),
                    {{"inputImage", imageInput("Image")}, {"inputBackgroundImage", imageInput("Background Image")}})});
    list.push_back(
        {"CILanczosScaleTransform",
         [](const std::string& name) {
             return K::make(
                 name, &gLanczos,
                 {{"inputImage", Kinds::image}, {"inputScale", Kinds::number}, {"inputAspectRatio", Kinds::number}},
                 [](K& f) -> Ref<CIImage> {
                     auto image = f.image("inputImage");
                     if (!image) return nullptr;
                     const double scale = f.value("inputScale").number(1);
                     // The aspect ratio stretches only the width: a scale of 2 with a ratio of 0.5
                     // gives sx = 1 and sy = 2. Both numbers fall back to 1.
                     const double sx = scale * f.value("inputAspectRatio").number(1), sy = scale;
                     const gfx::Rect e = image->extent();
                     // Written as negated comparisons so that a NaN factor is caught along with
                     // zero and negative ones. These cases, and an image without bounds, return
                     // the image unscaled.
                     if (!(sx > 0) || !(sy > 0) || CGRectIsInfinite(e)) return image;
                     // Horizontal pass, then vertical; each output keeps the scaled extent.
                     const gfx::Rect ex(e.x() * sx, e.y(), e.width() * sx, e.height());
                     auto s1 = CISampler::samplerWithImage(image);
                     // Two one-dimensional passes replace one two-dimensional pass. At a scale of
                     // 0.5 the filter reaches 6 texels to each side, so about 12 reads per pass,
                     // 24 in all, stand in for about 144. The last value is where the output
                     // starts along the axis: for a source from x = 10 to 110 at sx = 0.5 it is 5,
                     // which the kernel maps back to 10.
                     auto h =
                         K::apply(f.kernel(), {s1, CIVector::vectorWithXY(1, 0), sx, CIVector::vectorWithXY(ex.x(), 0)},
                                  CIFilterShape::shapeWithRect(ex.integral()));
                     if (!h) return nullptr;
                     // Starts from the first pass's horizontal placement and scales only y and the
                     // height, as x is already done.
                     const gfx::Rect ey(ex.x(), e.y() * sy, ex.width(), e.height() * sy);
                     // The crop gives the second sampler the bounds of the first pass's result.
                     // The kernel reads them through samplerExtent to stop its loop at the image's
                     // edges.
                     auto s2 = CISampler::samplerWithImage(h->imageByCroppingToRect(ex.integral()));
                     return K::apply(f.kernel(),
                                     {s2, CIVector::vectorWithXY(0, 1), sy, CIVector::vectorWithXY(0, ey.y())},
                                     CIFilterShape::shapeWithRect(ey.integral()));
                 });
         },
         attributes("CILanczosScaleTransform", "Lanczos Scale Transform",
                    categories({kCICategoryGeometryAdjustment, kCICategoryVideo}),
                    {{"inputImage", imageInput("Image")},
                     {"inputScale", scalarInput("Scale", 0.05, 4, 1)},
                     {"inputAspectRatio", scalarInput("Aspect Ratio", 0.05, 4, 1)}})});
    list.push_back({"CIMaskToAlpha",
                    [](const std::string& name) {
                        return K::make(name, &gMaskToAlpha, {{"inputImage", Kinds::image}}, [](K& f) -> Ref<CIImage> {
                            auto sampler = CISampler::samplerWithImage(f.image("inputImage"));
                            if (!sampler) return nullptr;
                            // The domain is that of the source, so nothing is produced outside the
                            // mask image.
                            return K::apply(f.kernel(), {sampler}, sampler->definition());
                        });
                    },
                    attributes("CIMaskToAlpha", "Mask to Alpha", categories({kCICategoryColorEffect, kCICategoryVideo}),
                               {{"inputImage", imageInput("Image")}})});
    return list;
}
