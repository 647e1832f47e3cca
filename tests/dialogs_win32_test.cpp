// The Windows question with buttons of its own, driven in process: a stand-in
// user finds the task dialog by its title and presses one of its buttons (or
// closes it), and the answer the page would get is checked.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "desktop/win32/win32_dialogs.hpp"
#include "desktop/win32/win32_main_thread.hpp"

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

}  // namespace
}  // namespace ondaria
