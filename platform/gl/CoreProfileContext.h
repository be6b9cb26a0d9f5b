#pragma once
// A core-profile engine context (the highest of 4.6 down to 3.2 the driver gives), for shaders
// written for the core profile. It is a Context like any other (lock, trash, binding) and
// shares with shareWith (nullptr: the process's share group), so the engine's textures are
// its textures too. nullptr, without a log line, when the driver makes no core-profile
// context: the caller says what it does without one.

#include "platform/gl/Context.h"

namespace gl {

Ref<Context> createCoreProfileContext(const Ref<Context>& shareWith = nullptr);

}  // namespace gl
