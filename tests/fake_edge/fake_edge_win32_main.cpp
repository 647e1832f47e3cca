// Stands in for msedge.exe when ondaria.exe is tested: writes the arguments it
// was given to the file named by ONDARIA_FAKE_EDGE_LOG, then behaves like the
// page: opens the event stream, keeps it a moment and goes away. With
// ONDARIA_FAKE_EDGE_JOB (a start_operation argument object) it first starts
// that job and goes away only once the stream shows the job moving bytes;
// with ONDARIA_FAKE_EDGE_RELOAD as well, it first reloads once: the stream
// goes, comes back a second later and is watched past the program's grace.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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

// POST /ipc/start_operation as the page sends it; the answer's status line.
std::string start_job(int port, const std::string& key, const std::string& body) {
  SOCKET s = connect_to(port);
  if (s == INVALID_SOCKET) return "no connection";
  const std::string request = "POST /ipc/start_operation HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nX-Ondaria-Key: " + key + "\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  send(s, request.data(), static_cast<int>(request.size()), 0);
  std::string answer;
  char buffer[512];
  for (int got; (got = recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
  closesocket(s);
  return answer.substr(0, answer.find("\r\n"));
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

}  // namespace

int main(int argc, char** argv) {
  const char* log_path = std::getenv("ONDARIA_FAKE_EDGE_LOG");
  if (!log_path) return 2;
  std::ofstream log(log_path, std::ios::binary);
  std::string url, profile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    log << arg << "\n";
    if (arg.starts_with("--app=")) url = arg.substr(6);
    if (arg.starts_with("--user-data-dir=")) profile = arg.substr(16);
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

  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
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
    Sleep(1500);  // the page stays a moment
  }
  // Then its window is closed: the stream goes, at this moment.
  closesocket(s);
  log << "stream-closed-at=" << GetTickCount64() << "\n";
  log.flush();
  WSACleanup();
  return 0;
}
