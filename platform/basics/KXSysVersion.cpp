/*
 * Answers the constant 15, with no query to the running system.
 */
#include "platform/basics/KXSysVersion.h"

int KXSysVersion::majorSysVersion() { return 15; }
