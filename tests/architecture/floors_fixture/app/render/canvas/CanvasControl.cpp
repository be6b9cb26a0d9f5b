#include "app/render/canvas/CanvasControl.h"

#include "Canvas.h"
#include "app/render/canvas/Canvas.h"
