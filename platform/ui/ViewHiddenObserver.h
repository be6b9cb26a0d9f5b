#pragma once
// One process-wide observer of hidden-flag changes: View::setHidden tells it about the view
// and each of its descendants, so code that caches a view's visibility for other threads can
// refresh that cache. Set once, by the code that keeps such caches.

namespace ui {
class View;
using HiddenStateObserver = void (*)(View& view);
void setHiddenStateObserver(HiddenStateObserver observer);
}  // namespace ui
