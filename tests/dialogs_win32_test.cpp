// The Windows question with buttons of its own, driven in process: a stand-in
// user finds the task dialog by its title and presses one of its buttons (or
// closes it), and the answer the page would get is checked.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <future>
#include <string>
#include <thread>

#include "desktop/win32/win32_dialogs.hpp"
#include "desktop/win32/win32_main_thread.hpp"
#include "platform/utf16_win32.hpp"

namespace ondaria {
namespace {

// The main thread of the program: a message loop with the dialogs on it.
class PumpThread {
 public:
  PumpThread() {
    std::promise<Win32MainThread*> made;
    thread_ = std::thread([&] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      Win32MainThread main_thread;
      made.set_value(&main_thread);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      CoUninitialize();
    });
    main_thread_ = made.get_future().get();
  }
  ~PumpThread() {
    main_thread_->run([] { PostQuitMessage(0); });
    thread_.join();
  }
  Win32MainThread& main_thread() { return *main_thread_; }

 private:
  std::thread thread_;
  Win32MainThread* main_thread_ = nullptr;
};

// The shown dialog with this title, waited for up to ten seconds.
HWND wait_for_dialog(const std::wstring& title) {
  for (int i = 0; i < 1000; ++i) {
    if (HWND found = FindWindowW(L"#32770", title.c_str())) return found;
    Sleep(10);
  }
  return nullptr;
}

constexpr int kPressNothing = -1;  // close it instead

struct Seen {
  bool found = false;
  int default_id = 0;
};

// Answers the next dialog titled `title` with the button of id `button`, or
// by closing it; tells what it saw.
std::future<Seen> answer_with(const std::wstring& title, int button) {
  return std::async(std::launch::async, [title, button] {
    Seen seen;
    HWND dialog = wait_for_dialog(title);
    if (!dialog) return seen;
    seen.found = true;
    const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    if (HIWORD(def) == DC_HASDEFID) seen.default_id = LOWORD(def);
    if (button == kPressNothing)
      PostMessageW(dialog, WM_CLOSE, 0, 0);
    else
      SendMessageW(dialog, TDM_CLICK_BUTTON, button, 0);
    return seen;
  });
}

TEST(Win32ChooseTest, EachButtonAnswersItsIndexAndClosingAnswersNothing) {
  PumpThread pump;
  Win32Dialogs dialogs(pump.main_thread());
  const ChooseOptions question{"Ondaria prueba", "2 archivos ya existen en el destino (a, b). ¿Qué quieres hacer?",
                               {"Reemplazar", "Omitir", "Cancelar"}, 2};
  // The dialog's own ids for the buttons start at 100, in the order given.
  const std::vector<std::pair<int, std::optional<std::size_t>>> cases = {
      {100, 0}, {101, 1}, {102, 2}, {kPressNothing, std::nullopt}, {IDCANCEL, std::nullopt}};
  for (const auto& [button, expected] : cases) {
    auto user = answer_with(L"Ondaria prueba", button);
    auto answer = dialogs.choose(question);
    const Seen seen = user.get();
    ASSERT_TRUE(seen.found) << "no question was shown for button " << button;
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, expected) << "button " << button;
    EXPECT_EQ(seen.default_id, 102) << "Enter presses the default, Cancelar";
  }
}

// The save picker's own window (found by its title), its file name typed in
// and the Save button pressed; a question about replacing an existing file,
// when one comes, is answered with `replace`.
struct SaveSeen {
  bool found = false;
  bool typed = false;
  bool asked_to_replace = false;
};

// Types `path` as the file name: the picker's name box is the common
// dialogs' edit edt1, wherever it sits among the picker's windows.
bool type_file_name(HWND dialog, const std::wstring& path) {
  HWND box = nullptr;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM out) -> BOOL {
        if (GetDlgCtrlID(child) != 0x0480) return TRUE;
        *reinterpret_cast<HWND*>(out) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&box));
  if (!box) return false;
  SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  return true;
}

// A window shown above `owner` other than it: the replace question.
HWND question_above(HWND owner) {
  for (int i = 0; i < 300; ++i) {
    HWND found = nullptr;
    struct Look {
      HWND owner;
      HWND* found;
    } look{owner, &found};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* l = reinterpret_cast<Look*>(data);
          if (window == l->owner || GetWindow(window, GW_OWNER) != l->owner || !IsWindowVisible(window)) return TRUE;
          *l->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&look));
    if (found) return found;
    Sleep(10);
  }
  return nullptr;
}

std::future<SaveSeen> save_as(const std::wstring& title, const std::wstring& path, std::optional<bool> replace) {
  return std::async(std::launch::async, [=] {
    SaveSeen seen;
    HWND dialog = nullptr;
    for (int i = 0; i < 1000 && !dialog; ++i) {
      dialog = FindWindowW(nullptr, title.c_str());
      if (!dialog) Sleep(10);
    }
    if (!dialog) return seen;
    seen.found = true;
    if (path.empty()) {
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return seen;
    }
    seen.typed = type_file_name(dialog, path);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    if (replace) {
      HWND question = question_above(dialog);
      seen.asked_to_replace = question != nullptr;
      if (question) PostMessageW(question, WM_COMMAND, *replace ? IDYES : IDNO, 0);
      // Refused: the picker stays open for another name; it is cancelled.
      if (!*replace) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    return seen;
  });
}

TEST(Win32SaveTest, AnswersThePathChosenAsksBeforeReplacingAndCancelAnswersNothing) {
  PumpThread pump;
  Win32Dialogs dialogs(pump.main_thread());
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"ondaria-guardar-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring fresh = folder + L"\\registro nuevo.txt";
  const std::wstring existing = folder + L"\\registro.txt";
  CloseHandle(CreateFileW(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  const SaveDialogOptions options{"Guardar registro prueba", "registro-ondaria.txt"};
  struct Case {
    std::wstring path;
    std::optional<bool> replace;  // the question expected, and its answer
    std::optional<std::string> answer;
  };
  const std::vector<Case> cases = {
      {fresh, std::nullopt, to_utf8(fresh)},
      {existing, true, to_utf8(existing)},
      {existing, false, std::nullopt},
      {L"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto user = save_as(L"Guardar registro prueba", c.path, c.replace);
    auto answer = dialogs.save(options);
    const SaveSeen seen = user.get();
    ASSERT_TRUE(seen.found) << "no picker was shown";
    ASSERT_TRUE(answer.has_value()) << answer.error();
    if (!c.path.empty()) {
      EXPECT_TRUE(seen.typed) << "no file name box";
    }
    EXPECT_EQ(*answer, c.answer) << to_utf8(c.path);
    if (c.replace) {
      EXPECT_TRUE(seen.asked_to_replace) << to_utf8(c.path);
    }
  }
  DeleteFileW(existing.c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
}  // namespace ondaria
