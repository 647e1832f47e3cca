// Stands in for msedge.exe when ondaria.exe is tested: writes the arguments it
// was given to the file named by ONDARIA_FAKE_EDGE_LOG, then behaves like the
// page: opens the event stream, keeps it a moment and goes away.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 4;
  const std::string request = "GET /events?key=" + key + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nAccept: text/event-stream\r\n\r\n";
  send(s, request.data(), static_cast<int>(request.size()), 0);
  char answer[512] = {};
  const int got = recv(s, answer, sizeof answer - 1, 0);
  log << "events-answer=" << std::string(answer, got > 0 ? got : 0).substr(0, 12) << "\n";
  log.flush();
  Sleep(1500);  // the page stays a moment, then its window is closed
  closesocket(s);
  WSACleanup();
  return 0;
}
