#pragma once
// Input of the window system handed on to a web source's page: the modifier bits the page takes
// and a key event as the page's engine expects it (named keys for the non-printing ones, text
// only for what a key types).

#include <cstdint>

#include "platform/ui/Event.h"
#include "platform/webview/WebPage.h"

namespace webinput {

// Shift, control (the Command key here), alt and meta as the page's bits.
uint32_t pageModifiers(const ui::Event& e);

struct PageKey {
    int key = 0;
    std::string text;
};
// The page's key for an event's characters: Return, Tab, Backspace, Escape and the arrow and
// editing keys by name without text; a typed character as itself (letters upper case, as the
// engine names them). An empty key for characters the page has no key for.
PageKey pageKey(const ui::Event& e);

// Sends the key event to the page; false when it names no key the page knows.
bool sendKey(webview::WebPage& page, bool down, const ui::Event& e);

}  // namespace webinput
