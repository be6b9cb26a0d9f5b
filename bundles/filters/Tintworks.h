#pragma once
// The module's principal class. Loading the module runs initialize(), which registers every
// filter class but Crop_KX, in the fixed order; a class registers once per process, under its
// name, with its attribute dictionary. initializeClass registers one class by name (the only
// way Crop_KX gets registered). Both are reached with dlsym as well:
//   extern "C" void TintworksInitialize();
//   extern "C" bool TintworksInitializeClass(const char* className);

#include <string>

class Tintworks {
public:
    static void initialize();
    // False for a name that is no filter class of the module.
    static bool initializeClass(const std::string& className);
};
