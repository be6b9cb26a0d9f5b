#pragma once
// The headers of the lower subsystems that the plug-in framework builds on, in one place.

#include "app/control/datasources/BuiltInDS.h"
#include "app/control/ground/ControlClock.h"
#include "app/control/top/ControlTick.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/containers/KXPasteboard.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/menus/KXMenuItemRep.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "app/foundation/windows/DragTabViewController.h"
#include "app/foundation/windows/DragTabViewControllerInspector.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/render/services/RenderServices.h"
