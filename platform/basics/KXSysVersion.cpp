#include "platform/basics/KXSysVersion.h"

namespace KXSysVersion {
int majorSysVersion() { return 15; }
}
