#pragma once
// KXGLKit: frames and the kit's buffer pool, GLSL composition modes and recipes, the recipe
// scene, pixel-format swizzle and blit copy nodes, the histogram scene, the virtual-screen
// setting, frame pacing and measurement, and the movie playback clock.

#include "kits/glkit/BufferCopyByFBOBlitNode.h"
#include "kits/glkit/FPSCalculator.h"
#include "kits/glkit/FPSCalculatorDelegate.h"
#include "kits/glkit/FPSThrottler.h"
#include "kits/glkit/GLKitCIGLScene.h"
#include "kits/glkit/GLKitStopwatch.h"
#include "kits/glkit/GLSLCompMode.h"
#include "kits/glkit/GLSLCompRecipe.h"
#include "kits/glkit/GLVirtualScreen.h"
#include "kits/glkit/ISFGLHistoScene.h"
#include "kits/glkit/ISFGLScene.h"
#include "kits/glkit/KXFrame.h"
#include "kits/glkit/KXFramerateSmoother.h"
#include "kits/glkit/KXGLKitBufferPool.h"
#include "kits/glkit/KXGLKitClock.h"
#include "kits/glkit/KXMoviePlaybackTimeCalc.h"
#include "kits/glkit/SwizzleNode.h"
