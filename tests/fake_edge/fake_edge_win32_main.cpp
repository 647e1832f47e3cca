// Stands in for msedge.exe when ondaria.exe is tested: writes the arguments it
// was given to the file named by ONDARIA_FAKE_EDGE_LOG, then behaves like the
// page: opens the event stream, keeps it a moment and goes away. With
// ONDARIA_FAKE_EDGE_JOB (a start_operation argument object) it first starts
// that job and goes away only once the stream shows the job moving bytes;
// with ONDARIA_FAKE_EDGE_RELOAD as well, it first reloads once: the stream
// goes, comes back a second later and is watched past the program's grace.
// Like Edge it shows a real top-level window titled after the page, whose
// end is the end of the process. With ONDARIA_FAKE_EDGE_WINDOW it checks,
// while the page is there, what the program does to that window: its title,
// its icon, its minimum size and the owner of the dialogs the page asks for.
// With ONDARIA_FAKE_EDGE_LEAVE the page goes elsewhere (its stream ends)
// while the window stays open a few seconds more.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

SOCKET connect_to(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

// POST /ipc/COMMAND as the page sends it; the whole answer.
std::string call(int port, const std::string& key, const std::string& command, const std::string& body) {
  SOCKET s = connect_to(port);
  if (s == INVALID_SOCKET) return "no connection";
  const std::string request = "POST /ipc/" + command + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nX-Ondaria-Key: " + key + "\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  send(s, request.data(), static_cast<int>(request.size()), 0);
  std::string answer;
  char buffer[512];
  for (int got; (got = recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
  closesocket(s);
  return answer;
}

// start_operation; the answer's status line.
std::string start_job(int port, const std::string& key, const std::string& body) {
  const std::string answer = call(port, key, "start_operation", body);
  return answer.substr(0, answer.find("\r\n"));
}

// A dialog command; its status code and body, as "200 false".
std::string ask_for_dialog(int port, const std::string& key, const std::string& command, const std::string& body) {
  const std::string answer = call(port, key, command, body);
  const std::size_t code = answer.find(' '), body_at = answer.find("\r\n\r\n");
  if (code == std::string::npos || body_at == std::string::npos) return "no answer";
  return answer.substr(code + 1, 3) + " " + answer.substr(body_at + 4);
}

// True once a progress event on the stream reports bytes moved (the job is
// inside a file); false when the stream ends or a minute passes first.
bool job_moves_bytes(SOCKET stream) {
  const DWORD timeout_ms = 60000;
  setsockopt(stream, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms), sizeof timeout_ms);
  const std::string field = "\"processed_bytes\":";
  std::string seen;
  char buffer[4096];
  for (int got; (got = recv(stream, buffer, sizeof buffer, 0)) > 0;) {
    seen.append(buffer, got);
    for (std::size_t at = seen.find(field); at != std::string::npos; at = seen.find(field, at + 1)) {
      const std::size_t digit = at + field.size();
      if (digit < seen.size() && seen[digit] >= '1' && seen[digit] <= '9') return true;
    }
    // Keep only a tail long enough to hold a field cut between two reads.
    if (seen.size() > 64) seen.erase(0, seen.size() - 64);
  }
  return false;
}

// GET /events as the page's EventSource does; the first piece of the answer
// goes to `first` when asked for.
SOCKET open_stream(int port, const std::string& key, std::string* first = nullptr) {
  SOCKET s = connect_to(port);
  if (s == INVALID_SOCKET) return s;
  const std::string request = "GET /events?key=" + key + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nAccept: text/event-stream\r\n\r\n";
  send(s, request.data(), static_cast<int>(request.size()), 0);
  char answer[512] = {};
  const int got = recv(s, answer, sizeof answer - 1, 0);
  if (first) *first = std::string(answer, got > 0 ? got : 0);
  return s;
}

struct AfterReload {
  bool progress_late = false;  // a progress event came once the grace was over
  bool stop_seen = false;      // the job reported being stopped
};

// Reads the stream until `until`; `late` is when the grace is over.
AfterReload watch(SOCKET stream, ULONGLONG late, ULONGLONG until) {
  const DWORD timeout_ms = 200;
  setsockopt(stream, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms), sizeof timeout_ms);
  AfterReload seen;
  std::string tail;
  char buffer[4096];
  while (GetTickCount64() < until) {
    const int got = recv(stream, buffer, sizeof buffer, 0);
    if (got <= 0) {
      if (WSAGetLastError() == WSAETIMEDOUT) continue;
      break;  // the stream ended
    }
    tail.append(buffer, got);
    if (GetTickCount64() >= late && tail.find("operation://progress") != std::string::npos) seen.progress_late = true;
    if (tail.find("Operacion detenida") != std::string::npos) seen.stop_seen = true;
    if (tail.size() > 64) tail.erase(0, tail.size() - 64);
  }
  return seen;
}

// Runs this thread's messages until `done` holds or `limit_ms` pass; whether it held.
bool pump_until(const std::function<bool()>& done, DWORD limit_ms) {
  const ULONGLONG until = GetTickCount64() + limit_ms;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    if (GetTickCount64() >= until) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

SIZE inner_size(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

std::string text(SIZE size) { return std::to_string(size.cx) + "x" + std::to_string(size.cy); }

std::wstring title_of(HWND window) {
  wchar_t title[128] = {};
  GetWindowTextW(window, title, 128);
  return title;
}

// The icons the program sent the window, as the window procedure saw them.
// Under Wine an icon made by another process cannot be read here, nor its
// handle asked for across processes, so the handles are all there is to see.
HICON icons_received[2] = {};

struct Search {
  HWND owner;
  bool any_owner;  // a dialog of another process, whoever owns it
  HWND found = nullptr;
};

// A visible dialog of another process owned by `owner` (with `any_owner`,
// owned by anyone or no one).
HWND dialog_of(HWND owner, bool any_owner) {
  Search search{owner, any_owner};
  EnumWindows(
      [](HWND window, LPARAM into) -> BOOL {
        auto& search = *reinterpret_cast<Search*>(into);
        DWORD process_id = 0;
        GetWindowThreadProcessId(window, &process_id);
        if (process_id == GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
        wchar_t kind[16] = {};
        GetClassNameW(window, kind, 16);
        const bool dialog = std::wstring(kind) == L"#32770";
        if (dialog && (search.any_owner || GetWindow(window, GW_OWNER) == search.owner)) {
          search.found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The page asks for a dialog; once it shows, `button` is pressed on it. What
// it belonged to and the page's answer go to the log under `name`.
void check_dialog(std::ofstream& log, HWND window, int port, const std::string& key, const std::string& name,
                  const std::string& command, const std::string& body, int button) {
  std::string answer;
  std::atomic<bool> answered{false};
  std::thread asker([&] {
    answer = ask_for_dialog(port, key, command, body);
    answered = true;
  });
  HWND dialog = nullptr;
  pump_until([&] { return answered || (dialog = dialog_of(window, false)) != nullptr; }, 10000);
  log << name << "-owned=" << (dialog != nullptr) << "\n";
  if (dialog) {
    log << name << "-window-disabled=" << !IsWindowEnabled(window) << "\n";
  } else if (!answered) {
    // Not ours: pressed all the same, so the program is not left waiting.
    pump_until([&] { return answered || (dialog = dialog_of(window, true)) != nullptr; }, 10000);
  }
  if (dialog) PostMessageW(dialog, WM_COMMAND, button, 0);
  pump_until([&] { return answered.load(); }, 20000);
  if (!answered) {
    log << name << "-answer=none\n";
    log.flush();
    std::_Exit(6);  // the asker still waits on its socket
  }
  asker.join();
  log << name << "-answer=" << answer << "\n";
}

// What the program does to the window while the page is there.
void check_window(std::ofstream& log, HWND window, int port, const std::string& key) {
  const auto titled = [&] { return title_of(window) == L"Ondaria"; };
  log << "title-set=" << pump_until(titled, 10000) << "\n";
  // As Edge does when the page loads again.
  SetWindowTextW(window, L"Gestor de Ondaria");
  log << "title-put-back=" << pump_until(titled, 5000) << "\n";

  pump_until([&] { return icons_received[ICON_BIG] && icons_received[ICON_SMALL]; }, 10000);
  log << "icon-big-set=" << (icons_received[ICON_BIG] != nullptr) << "\n";
  log << "icon-small-set=" << (icons_received[ICON_SMALL] != nullptr) << "\n";
  log << "icons-differ=" << (icons_received[ICON_BIG] != icons_received[ICON_SMALL]) << "\n";

  // A drag of the frame to a size below the minimum, with the notices the
  // system sends around one: left alone while the drag lasts, put back after.
  // The notice that it began travels on its own and can reach the program
  // after it has seen the first smaller sizes: here it comes 300 ms late.
  const auto large_enough = [&] { return inner_size(window).cx >= 980 && inner_size(window).cy >= 700; };
  log << "inner-at-start=" << text(inner_size(window)) << "\n";
  SetWindowPos(window, nullptr, 0, 0, 600, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  pump_until([] { return false; }, 300);
  NotifyWinEvent(EVENT_SYSTEM_MOVESIZESTART, window, OBJID_WINDOW, CHILDID_SELF);
  pump_until([] { return false; }, 1000);
  log << "inner-while-dragging=" << text(inner_size(window)) << "\n";
  NotifyWinEvent(EVENT_SYSTEM_MOVESIZEEND, window, OBJID_WINDOW, CHILDID_SELF);
  pump_until(large_enough, 5000);
  log << "inner-after-drag=" << text(inner_size(window)) << "\n";
  // Made smaller without a drag, as a snap to a screen edge does.
  SetWindowPos(window, nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  pump_until(large_enough, 5000);
  log << "inner-after-resize=" << text(inner_size(window)) << "\n";
  log.flush();

  check_dialog(log, window, port, key, "message", "dialog_message", R"({"message":"Hola"})", IDOK);
  check_dialog(log, window, port, key, "ask", "dialog_ask", R"({"message":"Seguro?"})", IDOK);
  check_dialog(log, window, port, key, "open", "dialog_open",
               R"({"options":{"directory":false,"multiple":false,"title":"Elegir"}})", IDCANCEL);
  log.flush();
}

// The page: its stream, the job it may start, its reload; without a job it
// stays for as long as `while_there` takes, then goes (its stream closes).
int run_page(std::ofstream& log, int port, const std::string& key, const std::function<void()>& while_there) {
  std::string answer;
  SOCKET s = open_stream(port, key, &answer);
  if (s == INVALID_SOCKET) return 4;
  log << "events-answer=" << answer.substr(0, 12) << "\n";
  log.flush();
  if (const char* job = std::getenv("ONDARIA_FAKE_EDGE_JOB")) {
    log << "job-answer=" << start_job(port, key, job) << "\n";
    log << "job-moving=" << job_moves_bytes(s) << "\n";
    log.flush();
    // The page stays a second, reading, so the program has seen it there.
    watch(s, 0, GetTickCount64() + 1000);
    if (std::getenv("ONDARIA_FAKE_EDGE_RELOAD")) {
      closesocket(s);
      const ULONGLONG dropped = GetTickCount64();
      Sleep(1000);
      s = open_stream(port, key);
      if (s == INVALID_SOCKET) return 5;
      // The program's grace is 3 s from the drop; watched until 4.5 s.
      const AfterReload seen = watch(s, dropped + 3500, dropped + 4500);
      log << "reload-progress-after-grace=" << seen.progress_late << "\n";
      log << "reload-stop-seen=" << seen.stop_seen << "\n";
    }
  } else {
    while_there();
  }
  // Then its window is closed, or it goes elsewhere: the stream goes, at this moment.
  closesocket(s);
  log << "stream-closed-at=" << GetTickCount64() << "\n";
  log.flush();
  return 0;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETICON && (wparam == ICON_BIG || wparam == ICON_SMALL))
    icons_received[wparam] = reinterpret_cast<HICON>(lparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

// Edge's app window: top-level, visible, titled after the page.
HWND show_window(const std::string& size) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"OndariaFakeEdge";
  RegisterClassExW(&window_class);
  const std::size_t comma = size.find(',');
  const int width = comma == std::string::npos ? 800 : std::atoi(size.c_str());
  const int height = comma == std::string::npos ? 600 : std::atoi(size.c_str() + comma + 1);
  HWND window = CreateWindowExW(0, window_class.lpszClassName, L"Gestor de Ondaria", WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, width, height, nullptr, nullptr,
                                window_class.hInstance, nullptr);
  if (window) ShowWindow(window, SW_SHOWNORMAL);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  const char* log_path = std::getenv("ONDARIA_FAKE_EDGE_LOG");
  if (!log_path) return 2;
  std::ofstream log(log_path, std::ios::binary);
  std::string url, profile, size;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    log << arg << "\n";
    if (arg.starts_with("--app=")) url = arg.substr(6);
    if (arg.starts_with("--user-data-dir=")) profile = arg.substr(16);
    if (arg.starts_with("--window-size=")) size = arg.substr(14);
  }
  const DWORD attributes = GetFileAttributesA(profile.c_str());
  log << "profile-folder-exists=" << (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      << "\n";
  log.flush();

  // http://127.0.0.1:PORT/#key=HEX
  const std::size_t colon = url.find(':', 7), slash = url.find('/', 7), key_at = url.find("#key=");
  if (colon == std::string::npos || slash == std::string::npos || key_at == std::string::npos) return 3;
  const int port = std::atoi(url.substr(colon + 1, slash - colon - 1).c_str());
  const std::string key = url.substr(key_at + 5);

  HWND window = show_window(size);
  log << "window-shown=" << (window && IsWindowVisible(window)) << "\n";
  log.flush();

  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  // The page runs beside the window's thread, which keeps answering messages.
  std::atomic<bool> page_up{false}, checked{false}, page_done{false};
  int status = 0;
  std::thread page([&] {
    status = run_page(log, port, key, [&] {
      page_up = true;
      if (std::getenv("ONDARIA_FAKE_EDGE_WINDOW")) {
        while (!checked) Sleep(20);
      } else {
        Sleep(1500);  // the page stays a moment
      }
    });
    page_done = true;
  });
  pump_until([&] { return page_up || page_done; }, 60000);
  if (page_up && window && std::getenv("ONDARIA_FAKE_EDGE_WINDOW")) check_window(log, window, port, key);
  checked = true;
  pump_until([&] { return page_done.load(); }, 180000);
  page.join();
  if (std::getenv("ONDARIA_FAKE_EDGE_LEAVE")) {
    // The page went elsewhere; the window stays until the user closes it.
    pump_until([] { return false; }, 5000);
    log << "window-closed-at=" << GetTickCount64() << "\n";
    log.flush();
  }
  if (window) DestroyWindow(window);
  WSACleanup();
  return status;
}
