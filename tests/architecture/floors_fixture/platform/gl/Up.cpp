#include <QWidget>
#include <vector>
#include "app/render/canvas/Canvas.h"
#include "kits/glkit/KXFrame.h"
#include "platform/foundation/Object.h"
