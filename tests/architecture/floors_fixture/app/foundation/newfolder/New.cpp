#include "app/foundation/ground/Face.h"
