/*
 * Defines the shared hook that finds a server by name.
 */
#include "app/control/mirror/OSCQueryServerLookup.h"

Hook<Ref<J5OSCQueryServerProtocol>(const std::string&)> oscqueryservers::finder("oscqueryservers::finder");
