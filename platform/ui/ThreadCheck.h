#pragma once
// Toolkit controls live on the main thread. The check below catches a control's widget touched
// from another thread (read, changed, made or placed) and tells the handler the view's class.
// With no handler a test process (JEXO_UNDER_TEST) aborts there, so the running test fails,
// and the application logs the first touch and stops checking. The check is a relaxed load and
// a thread-local read beside each widget access, which happens only where a Qt call follows;
// model reads (a slider's value, a pop-up's selection) never reach it.

#include <functional>
#include <string>

namespace ui::threadcheck {
using Handler = std::function<void(const std::string& what)>;
// The test mains install one that fails the running test; nullptr restores the default.
void setHandler(Handler handler);
}  // namespace ui::threadcheck
