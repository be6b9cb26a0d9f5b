/*
 * Builds the pane's view on first request and returns the same one later.
 */
#include "app/shell/preferences/PrefsPane.h"

const Ref<ui::View>& PrefsPane::view() {
    if (!view_) view_ = makePane();
    return view_;
}
