#include <windows.h>
#include <shobjidl.h>

#include <functional>
#include <optional>

#include "desktop/win32/win32_dialogs.hpp"
#include "platform/error.hpp"
#include "platform/utf16_win32.hpp"

namespace ondaria {
namespace {

constexpr wchar_t kTitle[] = L"Ondaria";

// Releases a COM interface when it goes out of scope.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  T* operator->() const { return p_; }
  T** out() { return &p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

std::string failure(const char* what, HRESULT hr) {
  return std::string(what) + ": " + os_error(static_cast<int>(hr)).text;
}

std::expected<std::string, std::string> file_system_path(IShellItem* item) {
  wchar_t* name = nullptr;
  const HRESULT hr = item->GetDisplayName(SIGDN_FILESYSPATH, &name);
  if (FAILED(hr)) return std::unexpected(failure("No se pudo leer la ruta elegida", hr));
  std::string path = to_utf8(name);
  CoTaskMemFree(name);
  return path;
}

std::expected<Json, std::string> show_open(const OpenDialogOptions& options, HWND owner) {
  ComPtr<IFileOpenDialog> dialog;
  HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out()));
  if (FAILED(hr)) return std::unexpected(failure("No se pudo abrir el selector", hr));

  FILEOPENDIALOGOPTIONS flags = 0;
  dialog->GetOptions(&flags);
  flags |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;
  flags |= options.directory ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST;
  if (options.multiple) flags |= FOS_ALLOWMULTISELECT;
  dialog->SetOptions(flags);
  if (!options.title.empty()) dialog->SetTitle(to_utf16(options.title).c_str());

  hr = dialog->Show(owner);
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return Json(nullptr);
  if (FAILED(hr)) return std::unexpected(failure("No se pudo abrir el selector", hr));

  ComPtr<IShellItemArray> items;
  hr = dialog->GetResults(items.out());
  if (FAILED(hr)) return std::unexpected(failure("No se pudo leer la seleccion", hr));
  DWORD count = 0;
  items->GetCount(&count);
  Json paths = Json::array();
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IShellItem> item;
    if (FAILED(items->GetItemAt(i, item.out()))) continue;
    auto path = file_system_path(item.get());
    if (!path) return std::unexpected(path.error());
    paths.push_back(*path);
  }
  if (paths.empty()) return Json(nullptr);
  if (options.multiple) return paths;
  return paths.front();
}

// Owned by the app window, a box stays above it and takes the front with it:
// owner and box share their input state, so the box may become active. Until
// that window is known the program has none of its own, so the box is
// task-modal and kept above every window instead.
int show_box(const std::string& text, UINT style, HWND owner) {
  style |= MB_SETFOREGROUND | (owner ? MB_APPLMODAL : MB_TASKMODAL | MB_TOPMOST);
  return MessageBoxW(owner, to_utf16(text).c_str(), kTitle, style);
}

template <class T>
T on_main_thread(Win32MainThread& main_thread, const std::function<T()>& show) {
  std::optional<T> answer;
  main_thread.run([&] { answer = show(); });
  return std::move(*answer);
}

}  // namespace

HWND Win32Dialogs::owner() const { return owner_ && IsWindow(owner_) ? owner_ : nullptr; }

std::expected<Json, std::string> Win32Dialogs::open(const OpenDialogOptions& options) {
  return on_main_thread<std::expected<Json, std::string>>(main_thread_, [&] { return show_open(options, owner()); });
}

std::expected<void, std::string> Win32Dialogs::message(const std::string& text) {
  on_main_thread<int>(main_thread_, [&] { return show_box(text, MB_OK | MB_ICONINFORMATION, owner()); });
  return {};
}

std::expected<bool, std::string> Win32Dialogs::ask(const std::string& text) {
  return on_main_thread<int>(main_thread_, [&] { return show_box(text, MB_OKCANCEL | MB_ICONQUESTION, owner()); }) == IDOK;
}

}  // namespace ondaria
