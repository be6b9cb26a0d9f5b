#include "Chain.h"
#include "../ground/Face.h"
#include "../windows/Window.h"
#include "app/foundation/windows/Window.h"
