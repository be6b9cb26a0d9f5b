// The stored-number check's fixture, kept as written: the raw digits marked "reported" are reported.
// clang-format off
#include "SourcePick.h"

int pick(const FilePlayer* player, int other) {
    switch (player->currentMediaSourceType()) {
        case 3: return 1;  // reported
        case FilePlayerSourceType::Image: return 2;
        case FilePlayerSourceType::Movie:
            switch (other) {
                case 5: return 3;
                default: break;
            }
            break;
        case (6): {  // reported
            if (other) return 4;
            break;
        }
        default: break;
    }
    if (player->currentMediaSourceType() == 4) return 5;  // reported
    if (4 != player->currentMediaSourceType()) return 6;  // reported
    if (player->currentMediaSourceType() != FilePlayerSourceType::Text) return 7;
    if (player->sourceCount() == 4) return 8;
    switch (other) {
        case 3: return 9;
    }
    /* player->currentMediaSourceType() == 2
       switch (player->currentMediaSourceType()) { case 2: } */
    // player->currentMediaSourceType() == 2
    log("player->currentMediaSourceType() == 2");
    return mycurrentMediaSourceType() == 2 ? 10 : 0;
}
