#include "platform/ui/Font.h"
#include "platform/bufferpool/KXBuffer.h"
#include "app/control/ground/Hooks.h"
