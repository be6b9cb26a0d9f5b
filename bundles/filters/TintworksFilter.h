#pragma once
// A filter of the bundle described by a table row: its registration, its inputs with their
// values at creation, its class kernel (read from the bundle's resources on first use, then
// kept for the process) and how its inputs become kernel arguments. Filters whose output goes
// beyond "samplers and arguments into the kernel" subclass it.

#include <functional>
#include <string>
#include <vector>

#include "platform/coreimage/CIFilter.h"

class TintworksFilter;

struct FilterSpec {
    struct Input {
        std::string key;
        int kind = 0;  // CIFilter::InputKind as int (image, number, vector, colour)
        CIValue initial = {};
    };
    // How one kernel argument is made from the inputs.
    struct Argument {
        enum class Kind { Sampler, Number, Vector, Color, Pack4, Constant } kind = Kind::Constant;
        std::vector<std::string> keys = {};
        double constant = 0;
    };
    std::string name = {};
    std::string kernelResource = {};  // empty: no kernel
    Value attributes = {};            // the registration dictionary (null: none)
    std::vector<Input> inputs = {};
    std::vector<Argument> arguments = {};
    bool composite = false;  // falls back to the background; domain joins the background's extent
    // Makes the instance (a TintworksFilter unless a subclass is needed).
    std::function<Ref<TintworksFilter>()> make = nullptr;
};

class TintworksFilter : public CIFilter {
    friend struct ::ObjectFactory;

public:
    enum Kind { kImage = 0, kNumber = 1, kVector = 2, kColor = 3 };

    // A configured instance, or nullptr when the class kernel cannot be had (logged).
    static Ref<CIFilter> create(const FilterSpec& spec);
    Ref<CIImage> outputImage() override;

    // The folder the kernel resources are read from (next to the loaded module).
    static std::string resourcesFolder();

protected:
    TintworksFilter() = default;
    // Sets up inputs and kernel; false when the kernel is unavailable.
    virtual bool configure(const FilterSpec& spec);
    // A numeric argument (not a sampler) from the inputs.
    CIKernelArgument valueArgument(const FilterSpec::Argument& argument) const;
    // The pattern output: samplers, arguments, the kernel over the primary's domain.
    Ref<CIImage> applyPattern(const std::vector<FilterSpec::Argument>& arguments);
    const FilterSpec& spec() const { return *spec_; }
    const Ref<CIKernel>& kernel() const { return kernel_; }
    CIValue value(const std::string& key) const { return storedValue(key); }
    Ref<CIImage> image(const std::string& key) const { return imageForKey(key); }

private:
    const FilterSpec* spec_ = nullptr;
    Ref<CIKernel> kernel_;
};
