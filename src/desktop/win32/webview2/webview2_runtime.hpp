#pragma once
// The WebView2 runtime as this program finds it: WebView2Loader.dll is
// loaded at run time from the program's own folder, so a missing loader or
// runtime decides which window is shown instead of failing the start.
#include <windows.h>

#include <WebView2.h>

#include <optional>
#include <string>

namespace ondaria {

class WebView2Runtime {
 public:
  // The loader beside the program, when it is there and reports an installed
  // runtime; nothing otherwise.
  static std::optional<WebView2Runtime> find();

  // The installed runtime's version, as the loader reported it.
  const std::wstring& version() const { return version_; }
  // Starts creating an environment whose engine data lives in `user_data`;
  // `done` is called on this thread's message loop unless this fails.
  HRESULT create_environment(const std::wstring& user_data,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const;

 private:
  using Create = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  WebView2Runtime(Create create, std::wstring version) : create_(create), version_(std::move(version)) {}
  Create create_;
  std::wstring version_;
};

// True for the answers that mean no runtime is installed here (the loader
// finds none to start), as opposed to one that failed.
bool means_no_runtime(HRESULT answer);

// %LOCALAPPDATA%\Ondaria\WebView2: the engine's cache and profile, never
// beside the program, whose folder may be read-only for it.
std::optional<std::wstring> webview2_user_data_folder();

}  // namespace ondaria
