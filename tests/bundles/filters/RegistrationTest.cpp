// What loading the module registers: the names, each filter's attribute dictionary (every
// described input in its shape), the values filters start with, and setter behaviour.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/coreimage/CIFilter.h"
#include "tests/bundles/filters/TintworksTestSupport.h"
#include "tests/platform/gl/GLTestSupport.h"
#include "tests/support/Afresh.h"

namespace {

// The 26 names that loading the module registers. Crop_KX is not among them, since it is
// registered only when its class is initialised; tests that need it call initializeClass and add
// the name themselves. A filter added to the module belongs here, or the loops below never see it.
const std::vector<std::string> kInitialised = {"KXFilterAlpha",   "KXFilterFullAlpha",
                                               "AlphaMask",       "LayerMask",
                                               "ChannelSlide",    "MotionBlur",
                                               "Contrast",        "Bright",
                                               "FadeToBlack",     "FrameHoldManual",
                                               "AddModulus",      "Luma",
                                               "KXZoom",          "RGB_Trails",
                                               "SourceAtop_KX",   "ChromaMask",
                                               "XYZoom",          "LayerPosition",
                                               "BWDuotone",       "TwoColorDuotone",
                                               "FlipH",           "FlipV",
                                               "KXColorControls", "Strobe",
                                               "UnPremultiply",   "Invert"};

// The input shapes, written out from their definition.
Value scalar(double min, double max, double def, bool basic = true) {
    // The slider has the same limits as the value itself, and the default doubles as the identity:
    // scalar(0, 1, 0.5) gives 0 and 1 twice and 0.5 twice. Whole dictionaries are compared, so a
    // key too many fails just like a missing one.
    Value d = Value::dictionary({{"CIAttributeMin", min},
                                 {"CIAttributeMax", max},
                                 {"CIAttributeSliderMin", min},
                                 {"CIAttributeSliderMax", max},
                                 {"CIAttributeDefault", def},
                                 {"CIAttributeIdentity", def},
                                 {"CIAttributeType", "CIAttributeTypeScalar"}});
    // Left out only for alphaNumber of KXFilterAlpha, which is described without a parameter set.
    if (basic) d.set("CIUIParameterSet", "CIUISetBasic");
    return d;
}
// Names its value class, which the scalar shape does not, and has no limits.
const Value kBoolean = Value::dictionary({{"CIAttributeClass", "NSNumber"},
                                          {"CIAttributeDefault", false},
                                          {"CIAttributeIdentity", false},
                                          {"CIUIParameterSet", "CIUISetBasic"},
                                          {"CIAttributeType", "CIAttributeTypeBoolean"}});
// Carries no default. The colours a new filter starts with are therefore checked separately, in
// ValuesAtCreation.
const Value kColour =
    Value::dictionary({{"CIAttributeClass", "CIColor"}, {"CIAttributeType", "CIAttributeTypeOpaqueColor"}});
const Value kMask = Value::dictionary({{"CIAttributeClass", "CIImage"}, {"CIAttributeDisplayName", "Mask Image"}});
// Has neither a default nor a display name, unlike the positions made by vector(). It serves the
// centres of the two zooms and the offset of FrameHoldManual, whose starting values appear only on
// a created filter.
const Value kPosition = Value::dictionary({{"CIAttributeType", "CIAttributeTypePosition"}});
// The default is a plain array of numbers, although the filter itself holds a CIVector. Crop_KX is
// described with the array 0, 40, 320, 200 and starts with the vector of the same four numbers.
// The display name is fixed, as both users call their input center.
Value vector(const char* type, Value def) {
    return Value::dictionary({{"CIAttributeType", type},
                              {"CIAttributeDisplayName", "Center"},
                              {"CIAttributeClass", "CIVector"},
                              {"CIAttributeDefault", def}});
}

// What one filter is expected to register. Looking a filter up goes by name, while filterName is
// only what its dictionary says; the two differ for RGB_Trails, which describes itself as
// RGBTrails.
struct Registration {
    const char* name;
    const char* filterName;
    const char* displayName;
    const char* description;  // nullptr: none
    std::vector<const char*> categories;
    // Only inputs that have a description. A filter can accept more than these: KXColorControls
    // takes a saturation that its dictionary does not mention.
    std::vector<std::pair<const char*, Value>> inputs;
};

const char* kAdj = "CICategoryColorAdjustment";
const char* kEff = "CICategoryColorEffect";
const char* kComp = "CICategoryCompositeOperation";
const char* kGeo = "CICategoryGeometryAdjustment";
const char* kDist = "CICategoryDistortionEffect";
const char* kVid = "CICategoryVideo";

// Covers 25 filters; KXFilterFullAlpha and UnPremultiply have no description to list and are
// checked in the test itself. The texts are compared character by character, double spaces and
// spelling included, so they have to stay exactly as the module gives them. The compositing
// filters have empty inputs because their two images are not described.
const std::vector<Registration>& registrations() {
    static const std::vector<Registration> table = {
        {"Bright", "Bright", "Bright", "A simple bright adjustment", {kAdj, kVid}, {{"bright", scalar(-1, 1, 0)}}},
        {"Contrast",
         "Contrast",
         "Contrast",
         "Adjust the image contrast (including negative contrast)",
         {kAdj, kVid},
         {{"contrast", scalar(-4, 4, 1)}}},
        {"KXColorControls",
         "KXColorControls",
         "KXColorControls",
         "Brightness and contrast controls in one effect",
         {kAdj, kVid},
         {{"contrast", scalar(-2, 2, 1)}, {"brightness", scalar(-1.25, 1.25, 0)}}},
        {"BWDuotone",
         "BWDuotone",
         "Duotone- BW",
         "Simple duotone- if the image is brighter than the range, it becomes white.  If it's darker, it becomes "
         "black.",
         {kEff, kVid},
         {{"range", scalar(0, 1, 0.5)}}},
        {"TwoColorDuotone",
         "TwoColorDuotone",
         "Duotone- 2 color",
         "2 color duotone: where the image is lighter than the passed range it adopts the high color.  Where the "
         "image is darker than the passed range, it adopts the low color",
         {kEff, kVid},
         {{"preserveAlpha", kBoolean}, {"range", scalar(0, 1, 0.5)}, {"highColor", kColour}, {"lowColor", kColour}}},
        {"ChannelSlide",
         "ChannelSlide",
         "Channel Slide",
         "Modulate the R, G, and B values of the passed video image",
         {kEff, kVid},
         {{"rOffset", scalar(0, 1.001, 0)},
          {"gOffset", scalar(0, 1.001, 0)},
          {"bOffset", scalar(0, 1.001, 0)},
          {"aOffset", scalar(0, 1.001, 0)}}},
        {"FadeToBlack", "FadeToBlack", "Fade To Black", "Fades an image to black", {kEff, kVid}, {}},
        {"Strobe",
         "Strobe",
         "Strobe",
         "Rapidly switches between the inverse and original of the input image.",
         {kEff, kVid},
         {}},
        {"Invert", "Invert", "Invert", "Inverts the colours of the input image.", {kEff, kVid}, {}},
        {"KXFilterAlpha",
         "KXFilterAlpha",
         "KXOpacityAdjust",
         nullptr,
         {kAdj, kVid},
         {{"alphaNumber", scalar(0, 1, 1, false)}}},
        {"AlphaMask",
         "AlphaMask",
         "Alpha Mask",
         "Take video from a tap source and apply it to the alpha channel- this effect does NOT resize the mask "
         "image!  Resembles a lumakey.",
         {kEff, kVid},
         {{"maskImage", kMask}, {"contrast", scalar(-4, 4, 1)}, {"offset", scalar(-1, 1, 0)}}},
        {"LayerMask",
         "LayerMask",
         "Layer Mask",
         "Take video from a tap source and apply it to the alpha channel- this effect resizes the mask image to fit "
         "your source!  Resembles a lumakey.",
         {kEff, kVid},
         {{"maskImage", kMask}, {"contrast", scalar(-4, 4, 1)}, {"offset", scalar(-1, 1, 0)}}},
        {"ChromaMask",
         "ChromaMask",
         "Chroma Mask",
         "A bad chroma mask.  It works in the RGB color space, so color matching is very poor",
         {kEff, kVid},
         {{"range", scalar(0, 1, 0)}, {"keyColor", kColour}}},
        {"AddModulus", "AddModulus", "Add Modulus", nullptr, {kComp, kVid}, {}},
        {"Luma", "Luma", "Luma", nullptr, {kComp, kVid}, {}},
        {"SourceAtop_KX", "SourceAtop_KX", "Source Atop-KX", nullptr, {kComp, kVid}, {}},
        {"Crop_KX",
         "Crop_KX",
         "Crop (KX)",
         nullptr,
         {kGeo, kDist, kVid},
         {{"center", vector("CIAttributeTypeRectangle", Value::array({0.0, 40.0, 320.0, 200.0}))}}},
        {"FlipH", "FlipH", "Flip H", "Flip the image horizontally", {kGeo, kDist, kVid}, {}},
        {"FlipV", "FlipV", "Flip V", "Flip the image vertically", {kGeo, kDist, kVid}, {}},
        {"KXZoom",
         "KXZoom",
         "Zoom (KX)",
         "Simple zooming effect",
         {kGeo, kDist, kVid},
         {{"level", scalar(0.01, 10, 1)}, {"center", kPosition}}},
        {"XYZoom",
         "XYZoom",
         "X/Y Zoom (KX)",
         "Independent X and Y zoom effect",
         {kGeo, kDist, kVid},
         {{"levelX", scalar(0.01, 10, 1)}, {"levelY", scalar(0.01, 10, 1)}, {"center", kPosition}}},
        {"LayerPosition",
         "LayerPosition",
         "Layer Position",
         "Adjust the image's offset within its bounds",
         {kGeo, kDist, kVid},
         {{"center", vector("CIAttributeTypePosition", Value::array({150.0, 150.0}))}}},
        {"FrameHoldManual",
         "FrameHoldManual",
         "FrameHold-Manual",
         "Horizontal and vertical hold/offset controls",
         {kGeo, kVid},
         {{"offset", kPosition}}},
        {"MotionBlur",
         "MotionBlur",
         "KXMotion Blur",
         "Feedback-based motion blur",
         {"CICategoryBlur", kVid},
         {{"amount", scalar(0, 1, 0)}}},
        {"RGB_Trails",
         "RGBTrails",
         "RGB Trails",
         "Indpenendent R, G, and B blurs",
         {kEff, kVid},
         {{"rWeight", scalar(0, 1, 0)},
          {"gWeight", scalar(0, 1, 0)},
          {"bWeight", scalar(0, 1, 0)},
          {"aWeight", scalar(0, 1, 0)}}},
    };
    return table;
}

// Turns a table entry into the dictionary the filter should return, so that one comparison covers
// names, categories and inputs together.
Value expectedAttributes(const Registration& r) {
    Value d =
        Value::dictionary({{"CIAttributeFilterName", r.filterName}, {"CIAttributeFilterDisplayName", r.displayName}});
    // A missing description leaves the key out altogether. Setting it to an empty value would make
    // a different dictionary and fail the comparison for filters such as Luma.
    if (r.description) d.set("CIAttributeDescription", r.description);
    // The categories form an array, in the order in which the table lists them.
    Value cats = Value::array();
    for (const char* c : r.categories) cats.push_back(c);
    d.set("CIAttributeFilterCategories", cats);
    // Inputs sit at the top level under their own names, next to the CIAttribute keys: Bright has
    // a bright entry beside its display name.
    for (const auto& [key, shape] : r.inputs) d.set(key, shape);
    return d;
}

// Loads the module ahead of each test. Registration lasts for the whole process, so tests here
// share it and must not assume that a filter is still unregistered.
class RegistrationTest : public gltest::GLTest {
protected:
    void SetUp() override {
        gltest::GLTest::SetUp();
        // Loading again is harmless, as the module initialises itself once a process. If it fails,
        // the assertion ends the set-up and the test body does not run.
        module = twtest::loadModule();
        ASSERT_TRUE(module);
    }
    // The handle that initializeClass needs to reach a class in the module. It is set anew for
    // each test and not released here.
    void* module = nullptr;
};

// The checks depend on a state that exists only before Crop_KX is registered. When another test in
// this process has already done that, the check is handed to expectPassesAfresh and nothing below
// it runs.
TEST_F(RegistrationTest, LoadingRegistersAllButCropOnceAndCropByItsClass) {
    // Crop is registered by its class once a process.
    if (CIFilter::isRegistered("Crop_KX")) return testenv::expectPassesAfresh();
    EXPECT_EQ(twtest::loadLog().count("+[Tintworks initialize]"), 1u);
    for (const std::string& name : kInitialised) EXPECT_TRUE(CIFilter::isRegistered(name)) << name;
    // This has to come before the class is initialised a few lines down, because nothing here
    // takes a registration back.
    EXPECT_FALSE(CIFilter::isRegistered("Crop_KX"));
    EXPECT_EQ(CIFilter::filterWithName("Crop_KX"), nullptr);
    // A class the module does not have is reported as false, so the assertion on the next line
    // does tell success from failure.
    EXPECT_FALSE(twtest::initializeClass(module, "NoSuchFilter"));
    ASSERT_TRUE(twtest::initializeClass(module, "Crop_KX"));
    EXPECT_TRUE(CIFilter::isRegistered("Crop_KX"));
    // Loading again registers nothing again.
    EXPECT_TRUE(twtest::loadModule());
    // The count is still 1 after the further loads, both this one and those made while setting up
    // other tests.
    EXPECT_EQ(twtest::loadLog().count("+[Tintworks initialize]"), 1u);
}

// The dictionary is asked for twice, by name and from a created filter, and both must equal the
// one built from the table. A difference between class and instance would otherwise go unnoticed.
TEST_F(RegistrationTest, AttributeDictionariesAreAsDescribed) {
    // The table includes Crop_KX, and filterWithName gives null for it until its class has been
    // initialised.
    twtest::initializeClass(module, "Crop_KX");
    for (const Registration& r : registrations()) {
        const Value expected = expectedAttributes(r);
        EXPECT_EQ(CIFilter::classAttributesForName(r.name), expected) << r.name;
        auto filter = CIFilter::filterWithName(r.name);
        ASSERT_TRUE(filter) << r.name;
        EXPECT_EQ(filter->attributes(), expected) << r.name;
        // A filter reports the name it was looked up by: RGB_Trails here, although the dictionary
        // compared just above says RGBTrails.
        EXPECT_EQ(filter->name(), r.name);
        // The image inputs of Core Image's own naming are never described.
        EXPECT_FALSE(expected.has("inputImage"));
        // Both checks look at the expected dictionary and carry over to the filter through the
        // equalities above. They guard the table against an entry that describes an image input.
        EXPECT_FALSE(expected.has("inputBackgroundImage"));
    }
    // Two different answers for a filter without a description: KXFilterFullAlpha gives an empty
    // dictionary, UnPremultiply gives none at all. Code that reads attributes has to cope with
    // both.
    EXPECT_EQ(CIFilter::classAttributesForName("KXFilterFullAlpha"), Value::dictionary());
    EXPECT_TRUE(CIFilter::classAttributesForName("UnPremultiply").isNull());
    // Neither appears in any category listing.
    for (const char* category : {"CICategoryVideo", "CICategoryColorAdjustment"}) {
        auto names = CIFilter::filterNamesInCategory(category);
        EXPECT_EQ(std::count(names.begin(), names.end(), "KXFilterFullAlpha"), 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), "UnPremultiply"), 0);
    }
    // Exactly one is required, so a filter listed twice fails as well as one that is absent.
    auto composites = CIFilter::filterNamesInCategory("CICategoryCompositeOperation");
    for (const char* name : {"AddModulus", "Luma", "SourceAtop_KX"})
        EXPECT_EQ(std::count(composites.begin(), composites.end(), name), 1) << name;
}

// What a filter of each name declares is known from its registration, so a catalogue can ask
// without making one (which builds its kernels).
TEST_F(RegistrationTest, RegisteredInputKeysAreTheMadeFiltersInputs) {
    // Needed for the name added below, which would otherwise give no filter.
    twtest::initializeClass(module, "Crop_KX");
    std::vector<std::string> names = kInitialised;
    names.push_back("Crop_KX");
    for (const std::string& name : names) {
        auto filter = CIFilter::filterWithName(name);
        ASSERT_TRUE(filter) << name;
        // The keys come back as an optional, which keeps a registered filter with an empty list
        // apart from a name that is not registered, checked after the loop.
        const std::optional<std::vector<std::string>> keys = CIFilter::classInputKeysForName(name);
        ASSERT_TRUE(keys) << name;
        // The lists are compared as vectors, so the keys must come in the same order too.
        EXPECT_EQ(*keys, filter->inputKeys()) << name;
    }
    EXPECT_FALSE(CIFilter::classInputKeysForName("NoSuchFilter"));
}

// Covers the values before anything is set, then what setValue accepts and refuses, and last what
// setDefaults changes. The steps on the Bright filter build on each other: the 0.25 set early is
// what the later checks expect to find untouched.
TEST_F(RegistrationTest, ValuesAtCreationAndSetterRules) {
    twtest::initializeClass(module, "Crop_KX");
    struct Case {
        const char* filter;
        const char* key;
        // What a filter just made holds, with neither setDefaults nor setValue called. It may
        // differ from the default in the attributes.
        CIValue atCreation;
    };
    // Covers the inputs described without a default, such as the colours and zoom centres, and
    // those where the created value deserves its own check.
    const Case cases[] = {
        {"MotionBlur", "amount", 0.5},  // not the registered default 0
        {"KXColorControls", "saturation", 1.0},
        {"TwoColorDuotone", "highColor", CIColor::colorWithRed(0, 1, 0, 1)},
        {"TwoColorDuotone", "lowColor", CIColor::colorWithRed(1, 0, 0, 1)},
        {"TwoColorDuotone", "preserveAlpha", false},
        {"ChromaMask", "keyColor", CIColor::colorWithRed(0, 0, 0, 1)},
        {"Crop_KX", "center", CIVector::vectorWithXYZW(0, 40, 320, 200)},
        {"FrameHoldManual", "offset", CIVector::vectorWithXY(0, 0)},
        {"KXZoom", "center", CIVector::vectorWithXY(0.5, 0.5)},
        {"XYZoom", "center", CIVector::vectorWithXY(0.5, 0.5)},
        {"LayerPosition", "center", CIVector::vectorWithXY(150, 150)},
        {"KXFilterAlpha", "alphaNumber", 1.0},
    };
    for (const Case& c : cases) {
        auto filter = CIFilter::filterWithName(c.filter);
        ASSERT_TRUE(filter) << c.filter;
        EXPECT_EQ(filter->valueForKey(c.key), c.atCreation) << c.filter << " " << c.key;
    }
    // Two look-ups give two independent instances.
    auto a = CIFilter::filterWithName("Bright"), b = CIFilter::filterWithName("Bright");
    // Checked before either is used, since the next steps go through both pointers.
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // Only a is changed. If the parameters were shared, b would read 0.25 instead of its starting
    // 0.
    a->setValue(0.25, "bright");
    EXPECT_EQ(b->valueForKey("bright"), CIValue(0.0));
    // Nothing leaves a parameter as it was; a wrong kind, NaN or an unknown key is refused.
    EXPECT_TRUE(a->setValue(CIValue(), "bright"));
    // An empty value counts as accepted, yet it neither clears the parameter nor resets it to 0.
    EXPECT_EQ(a->valueForKey("bright"), CIValue(0.25));
    // Capturing starts after the accepted calls, so the count of 3 at the end stands for the three
    // refusals alone: each leaves one entry that mentions Bright.
    logging::Capture log;
    EXPECT_FALSE(a->setValue(CIVector::vectorWithXY(1, 2), "bright"));
    EXPECT_FALSE(a->setValue(std::nan(""), "bright"));
    // brightness is a key of KXColorControls and not of Bright, so a similar name is not enough.
    EXPECT_FALSE(a->setValue(1.0, "brightness"));
    EXPECT_EQ(a->valueForKey("bright"), CIValue(0.25));
    EXPECT_EQ(log.count("Bright"), 3u);
    // setDefaults gives the registered defaults.
    auto blur = CIFilter::filterWithName("MotionBlur");
    // Moves amount from the 0.5 it was created with to the registered 0. Creating a filter and
    // resetting it are therefore not the same for MotionBlur.
    blur->setDefaults();
    EXPECT_EQ(blur->valueForKey("amount"), CIValue(0.0));
    // Only the feedback filters take a host.
    for (const std::string& name : kInitialised)
        EXPECT_EQ(CIFilter::filterWithName(name)->answersSetCIFilterHolder(),
                  name == "MotionBlur" || name == "RGB_Trails")
            << name;
}

}  // namespace
