#pragma once
#include "app/foundation/windows/Window.h"
#include "app/render/canvas/Canvas.h"
