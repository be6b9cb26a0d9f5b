#pragma once
// The test plug-ins' folder is the plug-in search path of every process of these tests (the
// helper inherits it), set before anything scans.

#include <cstdlib>
#include <string>

#include "GLKitTestSupport.h"
#include "tests/support/TreePaths.h"

namespace ffgltest {

inline const std::string kPluginDir = FFGL_TEST_PLUGIN_DIR;
inline const std::string kSource = kPluginDir + "/TestSource.so";
inline const std::string kEffect = kPluginDir + "/TestEffect.so";
inline const std::string kCrasher = kPluginDir + "/Crasher.so";
inline const std::string kNotAPlugin = kPluginDir + "/NotAPlugin.so";

inline const bool kSearchPathSet = [] {
    setenv("JEXO_FFGL_PATH", FFGL_TEST_PLUGIN_DIR, 1);
    return true;
}();

}  // namespace ffgltest
