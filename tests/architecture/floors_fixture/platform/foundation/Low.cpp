#include "platform/gl/Context.h"
