/*
 * Loads the WebView2 loader from the program's folder and wraps its environment function in a
 * WebView2Runtime. find() must succeed first, as it alone makes the object that
 * create_environment() is called on. The other functions sort the loader's answers and name the
 * engine's data folder.
 */
#include "desktop/win32/webview2/webview2_runtime.hpp"

#include <shlobj.h>

#include "desktop/win32/proc_address.hpp"

namespace ondaria {
namespace {

std::wstring program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // A path that does not fit is cut and the returned length equals the buffer size, so only a
    // smaller n is complete; otherwise the buffer doubles, from 260 to 520 and so on.
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

}  // namespace

std::optional<WebView2Runtime> WebView2Runtime::find() {
  // The full path: the loader is never looked for along the search path,
  // where another program's copy could be picked up.
  const std::wstring loader = program_folder() + L"WebView2Loader.dll";
  // With this flag the loader's own dependencies are looked for from its folder too.
  HMODULE module = LoadLibraryExW(loader.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return std::nullopt;
  using Version = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  auto version = proc_address<Version>(module, "GetAvailableCoreWebView2BrowserVersionString");
  auto create = proc_address<Create>(module, "CreateCoreWebView2EnvironmentWithOptions");
  LPWSTR found = nullptr;
  // The order matters: version() is called only once both functions are known to exist.
  if (!version || !create || FAILED(version(nullptr, &found)) || !found) {
    if (found) CoTaskMemFree(found);
    FreeLibrary(module);
    return std::nullopt;
  }
  std::wstring text = found;
  CoTaskMemFree(found);
  // Kept loaded for the rest of the process: the environment uses it.
  return WebView2Runtime(create, std::move(text));
}

HRESULT WebView2Runtime::create_environment(const std::wstring& user_data,
                                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const {
  // The first null picks the installed runtime instead of a fixed copy in a folder; the second
  // keeps the default options.
  return create_(nullptr, user_data.c_str(), nullptr, done);
}

bool means_no_runtime(HRESULT answer) { return answer == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); }

std::optional<std::wstring> webview2_user_data_folder() {
  wchar_t* base = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &base))) return std::nullopt;
  std::wstring folder = std::wstring(base) + L"\\Ondaria\\WebView2";
  CoTaskMemFree(base);
  return folder;
}

}  // namespace ondaria
