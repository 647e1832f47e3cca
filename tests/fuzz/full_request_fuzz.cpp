// Fuzz target for the whole way a request travels through the bridge: the
// input is the bytes of one connection (one request or several in a row),
// sent to a real server on loopback, which frames them, reads the headers,
// screens and reads the body, parses it, decodes the arguments and runs the
// command. "@KEY@" in the input stands for the session key and "@HOST@" for
// the server's own host, so that inputs reach past the guards.
//
// Nothing a command does may reach the machine: jobs are handed to a
// stand-in that ends them unrun, drives and dialogs are stand-ins, and
// find_conflicts (a real walk of whatever folder is named) is left out.
// Findings: any crash or sanitizer report in the server, an answer that does
// not start as HTTP, or a connection the server does not end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/bridge_server.hpp"
#include "bridge/dispatcher_thread.hpp"

namespace {

using namespace ondaria;

// Said on standard error and, because the long runs' fork mode does not
// keep a failed job's output, added to a file in the working folder.
void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  if (FILE* said = std::fopen("full-request-failures.txt", "a")) {
    std::fprintf(said, "%s\n", what.c_str());
    std::fclose(said);
  }
  std::abort();
}

class StandInDrives : public DrivePlatform {
 public:
  std::string root_of(const std::string& letter) override { return letter + ":\\"; }
  bool root_answers(const std::string&) override { return false; }
  Result<CapturedOutput> list_mappings() override { return CapturedOutput{}; }
  Result<CapturedOutput> map(const std::string&, const std::string&) override { return CapturedOutput{}; }
  Result<CapturedOutput> unmap(const std::string&) override { return CapturedOutput{"", "no asignada", 1}; }
  Result<std::optional<CapturedOutput>> open_root(const std::string&) override {
    return std::optional<CapturedOutput>{};
  }
};

// Answers every dialog as a cancel and keeps nothing: an hour of calls must
// not grow the process.
class CancelledDialogs : public DialogService {
 public:
  std::expected<Json, std::string> open(const OpenDialogOptions&) override { return Json(nullptr); }
  std::expected<void, std::string> message(const std::string&) override { return {}; }
  std::expected<bool, std::string> ask(const std::string&) override { return false; }
  std::expected<std::optional<std::size_t>, std::string> choose(const ChooseOptions&) override {
    return std::optional<std::size_t>{};
  }
  std::expected<std::optional<std::string>, std::string> save(const SaveDialogOptions&) override {
    return std::optional<std::string>{};
  }
};

struct Served {
  DispatcherThread main_thread;
  StandInDrives drives;
  CancelledDialogs dialogs;
  BridgeServer server{BridgeOptions{0, [](AppHandle, OperationRequest, std::stop_token, std::shared_ptr<JobPause>) {}}, main_thread, dialogs,
                      drives};
  std::string key;
  std::string host;

  Served() {
    signal(SIGPIPE, SIG_IGN);
    if (!server.start()) fail("the server did not start");
    const std::string url = server.page_url();
    key = url.substr(url.find("#key=") + 5);
    host = "127.0.0.1:" + std::to_string(server.port());
  }
};

Served& served() {
  static Served* one = new Served();  // lives as long as the process: its threads may still be serving
  return *one;
}

void replace_all(std::string& text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The input with every %XX decoded once, as the server decodes a command name.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

int connect_to(int port) {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) fail("no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // libFuzzer's own timer interrupts calls now and then: a connection
  // interrupted goes on by itself, and is waited for.
  if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINTR) fail(std::string("no connection to the server: ") + std::strerror(errno));
    pollfd p{sock, POLLOUT, 0};
    while (poll(&p, 1, 5000) < 0 && errno == EINTR) {
    }
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0 || !(p.revents & POLLOUT)) fail(std::string("no connection to the server: ") + std::strerror(error));
  }
  return sock;
}

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Served& s = served();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (percent_decoded(bytes).find("find_conflicts") != std::string::npos) return -1;
  replace_all(bytes, "@KEY@", s.key);
  replace_all(bytes, "@HOST@", s.host);

  const int sock = connect_to(s.server.port());
  // The whole input, then the end of what this side sends: every request in
  // it is answered or cut, and the server ends the connection.
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the server ended the connection early (a refusal)
    sent += static_cast<std::size_t>(n);
  }
  shutdown(sock, SHUT_WR);

  std::string answer;
  std::size_t streams_seen = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  char buffer[64 * 1024];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) fail("the server did not end the connection; it sent " + std::to_string(answer.size()) +
                                " bytes, starting " + answer.substr(0, 120));
    pollfd p{sock, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = recv(sock, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
    // An event stream lasts until the server ends it: it is ended at once,
    // as a page's reload would meet it, and the connection goes on.
    const std::size_t streams = count_of(answer, "text/event-stream");
    if (streams > streams_seen) {
      streams_seen = streams;
      s.server.break_streams(std::chrono::milliseconds(0));
    }
  }
  close(sock);
  if (!answer.empty() && !answer.starts_with("HTTP/1.1 ")) fail("an answer that is not HTTP: " + answer.substr(0, 200));
  return 0;
}
