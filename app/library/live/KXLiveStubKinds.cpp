// The live-source kinds that have no class of their own yet: base items with the kind's
// type number.

#include "app/library/items/KXFileKinds.h"

JEXO_REGISTER_KIND(KXNDIClientFile, "KXFile", nullptr,
                   (kxkinds::entry(kxkinds::stub("KXNDIClientFile", "NDI\u00ae Client", kxfiletype::NDIClient, false),
                                   140)))
JEXO_REGISTER_KIND(
    KXNDIClientFileManager, "KXFile", nullptr,
    (kxkinds::entry(kxkinds::stub("KXNDIClientFileManager", "NDI\u00ae", kxfiletype::NDIClientManager, false), 370)))
