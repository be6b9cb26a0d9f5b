#pragma once
#include "app/foundation/chains/Chain.h"
#include "app/render/layers/Layer.h"
