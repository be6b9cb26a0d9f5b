#include "../ground/Face.h"
#include "../windows/Window.h"
#include "app/foundation/windows/Window.h"
#include "Chain.h"
