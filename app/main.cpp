// JEXO5 entry point.

#include "platform/foundation/Log.h"

int main(int argc, char** argv) {
    KXLog("JEXO5 starting");
    return 0;
}
