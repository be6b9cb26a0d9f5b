/*
 * Turns a table row into a working filter. create makes the object and runs configure, which
 * fetches the class kernel and declares the inputs; outputImage then converts the inputs to kernel
 * arguments as the row lists them. configure has to come before any output, since it sets the row
 * pointer that the other methods follow, and the row must outlive the filter.
 */
#include "bundles/filters/TintworksFilter.h"

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/foundation/Log.h"

namespace {

// The flag tells a kernel not yet looked for from one that failed; both have a null kernel.
struct ClassKernel {
    bool tried = false;
    Ref<CIKernel> kernel;
};

// Read and compiled once per class; a failure is logged once and the class stays unavailable.
Ref<CIKernel> classKernel(const std::string& filterName, const std::string& resource) {
    static std::mutex mutex;
    static std::map<std::string, ClassKernel> kernels;
    // Held through reading and compiling, so two threads asking for the same class cannot build it
    // twice. Requests for other classes wait as well.
    std::lock_guard lock(mutex);
    ClassKernel& slot = kernels[filterName];
    if (slot.tried) return slot.kernel;
    // Set before any work, so that each failure exit below is remembered too.
    slot.tried = true;
    const std::string path = TintworksFilter::resourcesFolder() + "/" + resource + ".cikernel";
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    // An empty file leaves the input stream good, hence the separate test of the text.
    if (!in || text.str().empty()) {
        KXLog("\t\terr: %s is unavailable: its kernel \"%s\" cannot be read", filterName.c_str(), path.c_str());
        return nullptr;
    }
    slot.kernel = CIKernel::kernelWithString(text.str());
    if (!slot.kernel)
        KXLog("\t\terr: %s is unavailable: its kernel \"%s\" does not build", filterName.c_str(), resource.c_str());
    return slot.kernel;
}

}  // namespace

std::string TintworksFilter::resourcesFolder() {
    // Looking up the address of this very function finds the module that contains it, not the host
    // program. A module in /a/b gives /a/b/Tintworks.resources.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&TintworksFilter::resourcesFolder), &info) || !info.dli_fname) return "";
    return (std::filesystem::path(info.dli_fname).parent_path() / "Tintworks.resources").string();
}

Ref<CIFilter> TintworksFilter::create(const FilterSpec& spec) {
    Ref<TintworksFilter> filter = spec.make ? spec.make() : makeObject<TintworksFilter>();
    if (!filter || !filter->configure(spec)) return nullptr;
    return filter;
}

bool TintworksFilter::configure(const FilterSpec& spec) {
    // Only the address is kept, so a temporary row would leave the filter with a dangling pointer.
    spec_ = &spec;
    if (!spec.kernelResource.empty()) {
        kernel_ = classKernel(spec.name, spec.kernelResource);
        // Stops before any input is declared; create then drops the object and returns null.
        if (!kernel_) return false;
    }
    setName(spec.name);
    for (const auto& input : spec.inputs) declareInput(input.key, InputKind(input.kind), input.initial);
    return true;
}

// Number has no case of its own and takes the default branch. Samplers must be handled by the
// caller, as that branch would read their key as a number.
CIKernelArgument TintworksFilter::valueArgument(const FilterSpec::Argument& a) const {
    using A = FilterSpec::Argument::Kind;
    switch (a.kind) {
        case A::Vector: return value(a.keys[0]).vector();
        case A::Color: {
            // The colour's own alpha never reaches the kernel.
            const CIColor c = value(a.keys[0]).color();
            return CIColor::colorWithRed(c.red(), c.green(), c.blue(), 1.0);
        }
        case A::Pack4:
            return CIVector::vectorWithXYZW(value(a.keys[0]).number(), value(a.keys[1]).number(),
                                            value(a.keys[2]).number(), value(a.keys[3]).number());
        case A::Constant: return a.constant;
        default: return value(a.keys[0]).number();
    }
}

Ref<CIImage> TintworksFilter::applyPattern(const std::vector<FilterSpec::Argument>& arguments) {
    using A = FilterSpec::Argument::Kind;
    std::vector<CIKernelArgument> args;
    Ref<CISampler> primary, second;
    for (const auto& a : arguments) {
        switch (a.kind) {
            case A::Sampler: {
                auto sampler = CISampler::samplerWithImage(image(a.keys[0]));
                // The first missing image ends the work without the kernel: "AlphaMask" without a
                // mask returns its input, "Luma" without an input returns its background.
                if (!sampler) return spec_->composite ? image(kCIInputBackgroundImageKey) : image(kCIInputImageKey);
                (primary ? second : primary) = sampler;
                args.push_back(sampler);
                break;
            }
            default: args.push_back(valueArgument(a)); break;
        }
    }
    if (!primary) return image(kCIInputImageKey);
    CIFilterShape domain = primary->definition();
    // A 100x100 input over a 320x240 background, both at the origin, gives a 320x240 domain.
    // Without the union the background would be cut to the input's area.
    if (spec_->composite && second) domain = domain.unionWithRect(second->extent());
    return apply(kernel_, args, domain);
}

Ref<CIImage> TintworksFilter::outputImage() { return applyPattern(spec_->arguments); }
