#include "app/render/canvas/Canvas.h"
#include "app/render/canvas/CanvasControl.h"
#include "app/render/services/RenderContext.h"
