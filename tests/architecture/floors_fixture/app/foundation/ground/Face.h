#pragma once
#include "platform/foundation/Object.h"
