#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/dialog_answers.hpp"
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
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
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

// The folder a picker opens in: the last one chosen while it still exists,
// else the user's profile folder. Windows would otherwise open where any
// program last picked something, or in a library where a typed path does nothing.
ComPtr<IShellItem> start_folder(const std::string& last) {
  ComPtr<IShellItem> folder;
  if (!last.empty()) {
    const std::wstring wide = to_utf16(last);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        SUCCEEDED(SHCreateItemFromParsingName(wide.c_str(), nullptr, IID_PPV_ARGS(folder.out()))))
      return folder;
  }
  SHGetKnownFolderItem(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, IID_PPV_ARGS(folder.out()));
  return folder;
}

std::expected<Json, std::string> show_open(const OpenDialogOptions& options, HWND owner, const std::string& last_folder) {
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
  // SetFolder, not SetDefaultFolder: the latter yields to the folder any
  // earlier pick of this program left behind.
  if (ComPtr<IShellItem> folder = start_folder(last_folder); folder.get()) dialog->SetFolder(folder.get());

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

std::expected<std::optional<std::string>, std::string> show_save(const SaveDialogOptions& options, HWND owner,
                                                                 const std::string& last_folder) {
  ComPtr<IFileSaveDialog> dialog;
  HRESULT hr = CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out()));
  if (FAILED(hr)) return std::unexpected(failure("No se pudo abrir el selector", hr));

  FILEOPENDIALOGOPTIONS flags = 0;
  dialog->GetOptions(&flags);
  // A file that exists is replaced only after the user said yes.
  flags |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR | FOS_OVERWRITEPROMPT;
  dialog->SetOptions(flags);
  if (!options.title.empty()) dialog->SetTitle(to_utf16(options.title).c_str());
  if (!options.default_name.empty()) dialog->SetFileName(to_utf16(options.default_name).c_str());
  if (ComPtr<IShellItem> folder = start_folder(last_folder); folder.get()) dialog->SetFolder(folder.get());

  hr = dialog->Show(owner);
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>();
  if (FAILED(hr)) return std::unexpected(failure("No se pudo abrir el selector", hr));
  ComPtr<IShellItem> item;
  hr = dialog->GetResult(item.out());
  if (FAILED(hr)) return std::unexpected(failure("No se pudo leer la seleccion", hr));
  auto path = file_system_path(item.get());
  if (!path) return std::unexpected(path.error());
  return std::optional<std::string>(*path);
}

// Owned by the app window, a box stays above it and takes the front with it:
// owner and box share their input state, so the box may become active. Until
// that window is known the program has none of its own, so the box is
// task-modal and kept above every window instead.
int show_box(const std::string& text, UINT style, HWND owner) {
  style |= MB_SETFOREGROUND | (owner ? MB_APPLMODAL : MB_TASKMODAL | MB_TOPMOST);
  return MessageBoxW(owner, to_utf16(text).c_str(), kTitle, style);
}

// A question with buttons of its own: a task dialog with one command button
// each. The task dialog lives in Common Controls 6, which the program's
// manifest asks for; it is looked up when needed so that a binary without
// that manifest (the tests') still starts where the older version is loaded.
constexpr int kFirstButtonId = 100;
using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

std::expected<std::optional<std::size_t>, std::string> show_choice(const ChooseOptions& options, HWND owner) {
  HMODULE controls = GetModuleHandleW(L"comctl32.dll");
  if (!controls) controls = LoadLibraryW(L"comctl32.dll");
  auto task_dialog =
      controls ? reinterpret_cast<TaskDialogIndirectFn>(GetProcAddress(controls, "TaskDialogIndirect")) : nullptr;
  if (!task_dialog) return std::unexpected(std::string("No se pudo mostrar la pregunta: falta TaskDialogIndirect"));

  const std::wstring title = to_utf16(options.title.empty() ? std::string("Ondaria") : options.title);
  const std::wstring text = to_utf16(options.text);
  std::vector<std::wstring> labels;
  for (const auto& button : options.buttons) labels.push_back(to_utf16(button));
  std::vector<TASKDIALOG_BUTTON> buttons;
  for (std::size_t i = 0; i < labels.size(); ++i)
    buttons.push_back({kFirstButtonId + static_cast<int>(i), labels[i].c_str()});

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = owner;
  // Escape and the close box close it: that answers nothing, as the page's Cancelar does.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = TD_INFORMATION_ICON;
  config.pszContent = text.c_str();
  config.cButtons = static_cast<UINT>(buttons.size());
  config.pButtons = buttons.data();
  config.nDefaultButton = kFirstButtonId + static_cast<int>(options.default_button);
  int pressed = 0;
  const HRESULT hr = task_dialog(&config, &pressed, nullptr, nullptr);
  if (FAILED(hr)) return std::unexpected(failure("No se pudo mostrar la pregunta", hr));
  const int index = pressed - kFirstButtonId;
  if (index < 0 || static_cast<std::size_t>(index) >= options.buttons.size()) return std::optional<std::size_t>();
  return std::optional<std::size_t>(static_cast<std::size_t>(index));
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
  return on_main_thread<std::expected<Json, std::string>>(main_thread_, [&] {
    auto answer = show_open(options, owner(), last_folder_);
    if (answer && !answer->is_null())
      if (std::string folder = folder_of_choice(*answer, options.directory); !folder.empty()) last_folder_ = folder;
    return answer;
  });
}

std::expected<std::optional<std::string>, std::string> Win32Dialogs::save(const SaveDialogOptions& options) {
  return on_main_thread<std::expected<std::optional<std::string>, std::string>>(main_thread_, [&] {
    auto answer = show_save(options, owner(), last_folder_);
    if (answer && *answer)
      if (std::string folder = folder_of_choice(Json(**answer), false); !folder.empty()) last_folder_ = folder;
    return answer;
  });
}

std::expected<void, std::string> Win32Dialogs::message(const std::string& text) {
  on_main_thread<int>(main_thread_, [&] { return show_box(text, MB_OK | MB_ICONINFORMATION, owner()); });
  return {};
}

std::expected<bool, std::string> Win32Dialogs::ask(const std::string& text) {
  return on_main_thread<int>(main_thread_, [&] { return show_box(text, MB_OKCANCEL | MB_ICONQUESTION, owner()); }) == IDOK;
}

std::expected<std::optional<std::size_t>, std::string> Win32Dialogs::choose(const ChooseOptions& options) {
  return on_main_thread<std::expected<std::optional<std::size_t>, std::string>>(
      main_thread_, [&] { return show_choice(options, owner()); });
}

}  // namespace ondaria
