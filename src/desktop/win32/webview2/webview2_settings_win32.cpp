/*
 * Turns off the browser's own behaviour on a view that has just been created. The base settings
 * are set directly, and later ones through as<>(), which gives nothing on a runtime without that
 * interface.
 */
#include "desktop/win32/webview2/webview2_settings.hpp"

#include "desktop/win32/webview2/com_ptr.hpp"

namespace ondaria {

void apply_page_settings(ICoreWebView2Settings* raw, bool dev_tools) {
  // Takes a reference of its own and releases it on return, so the caller's stays as it was.
  const ComPtr<ICoreWebView2Settings> settings(raw);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_AreDevToolsEnabled(dev_tools ? TRUE : FALSE);
  settings->put_AreHostObjectsAllowed(FALSE);
  if (auto v3 = settings.as<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
    v3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  if (auto v4 = settings.as<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
    v4->put_IsGeneralAutofillEnabled(FALSE);
    v4->put_IsPasswordAutosaveEnabled(FALSE);
  }
  // Pinch scaling is separate from the zoom control above and has to be turned off by itself.
  if (auto v5 = settings.as<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) v5->put_IsPinchZoomEnabled(FALSE);
  if (auto v6 = settings.as<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6))
    v6->put_IsSwipeNavigationEnabled(FALSE);
}

void refuse_external_drops(ICoreWebView2Controller* raw) {
  const ComPtr<ICoreWebView2Controller> controller(raw);
  if (auto v4 = controller.as<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4)) v4->put_AllowExternalDrop(FALSE);
}

}  // namespace ondaria
