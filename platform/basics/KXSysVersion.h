#pragma once
// The system version the rest of the code branches on. Linux answers the newest layout's
// version, so geometry that depends on it takes the current form.

class KXSysVersion {
public:
    static int majorSysVersion();
};
