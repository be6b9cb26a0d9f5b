#pragma once
// How the effect factory makes an effect of one kind. Every effect class registers itself in
// its own source file as a kind of "VidFXObject" with this description:
//   JEXO_REGISTER_KIND(VRAMDelay, "VidFXObject", nullptr,
//                      (ClassRegistry::Kind{std::nullopt, 20, VidFXKind::builtIn<VRAMDelay>()}))
// A built-in kind is made by its class name (snapshots and built-in assets, in rank order); a
// hosted kind from a resource, and its stored number is the asset type that names it. A kind
// without a maker is one of a host this build does not have.

#include <string>

#include "app/effects/core/VidFXObject.h"

struct VidFXKind {
    // What a maker gets: the resource (a snapshot's "resourcePath" or an asset's resourceName,
    // ignored by built-in kinds), the context and size to make the effect with and, for log
    // lines, the factory method that asks.
    struct Request {
        std::string resource;
        Ref<gl::Context> context;
        gfx::Size size;
        const char* caller = "";
    };
    using Maker = Ref<VidFXObject> (*)(const Request&);
    enum Origin { kBuiltIn, kHosted };

    Origin origin = kBuiltIn;
    Maker make = nullptr;

    // A built-in kind made by T::initWithSharedContext(context, size).
    template <class T>
    static VidFXKind builtIn() {
        return {kBuiltIn,
                [](const Request& r) -> Ref<VidFXObject> { return T::initWithSharedContext(r.context, r.size); }};
    }
};
