#pragma once
// What makes the web view the program's window rather than a browser: no
// zoom, no browser keys, menus, status bar, autofill or swipe navigation, and
// nothing dropped onto it. Each setting is applied only where the installed
// runtime has the interface version that carries it; an older runtime simply
// keeps its default for the rest.
#include <windows.h>

#include <WebView2.h>

namespace ondaria {

void apply_page_settings(ICoreWebView2Settings* settings, bool dev_tools);
void refuse_external_drops(ICoreWebView2Controller* controller);

}  // namespace ondaria
