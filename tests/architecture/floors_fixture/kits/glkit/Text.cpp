#include "app/control/ground/Hooks.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/ui/Font.h"
