// The bridge over real loopback HTTP, served in-process.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "ondaria_version.hpp"
#include "bridge/bridge_server.hpp"
#include "bridge/dispatcher_thread.hpp"
#include "bridge/test_routes.hpp"
#include "ops/job_control.hpp"
#include "platform/line_end.hpp"
#include "support/no_drives.hpp"
#include "support/temp_dir.hpp"

namespace ondaria {
namespace {

using testing_support::NoDrives;

// Counts the work that reaches the main thread, so a refused request can be
// shown to have run nothing.
class CountingMainThread : public MainThread {
 public:
  // Raised on whichever thread hands work over and read on the test's thread, hence atomic. The
  // fixture is built anew for each test, so a count of 0 covers the whole test up to that point.
  std::atomic<int> runs{0};
  DispatcherThread inner;

 protected:
  // Counts first and delegates after, so the count is already up when the work starts. The real
  // running is left to `inner`, which means commands behave as they would with a plain
  // DispatcherThread.
  void hand_over(std::function<void()> work) override {
    ++runs;
    inner.run(work);
  }
};

class Bridge : public testing::Test {
 protected:
  // The test routes go in before the server starts. The port and the key are read only after that
  // start, from the running server. The key is what follows the five characters `#key=` in the
  // page's URL. A failed start is a fatal failure, so GoogleTest skips the test body but still
  // calls TearDown.
  void SetUp() override {
    test_routes.add_to(server);
    ASSERT_TRUE(server.start());
    const std::string url = server.page_url();
    key = url.substr(url.find("#key=") + 5);
    client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
  }

  // A job a case started ends before the next case, or the process, goes on.
  void TearDown() override { EXPECT_TRUE(server.running_jobs().wait_until_idle(std::chrono::seconds(20))); }

  httplib::Headers with_key() const { return {{"X-Ondaria-Key", key}}; }

  // Posts a command with the key and a JSON content type. The result is false when no HTTP answer
  // came at all, so tests assert it before they read status or body. The name goes into the path
  // as written, which lets tests put percent escapes in it.
  httplib::Result call(const std::string& name, const std::string& body = "{}") {
    return client->Post(("/ipc/" + name).c_str(), with_key(), body, "application/json");
  }

  // Reads the event stream on a thread of its own until `until` has arrived.
  class StreamReader {
   public:
    // Uses a client of its own because the request stays open while the test makes other calls
    // through the fixture's client. The thread keeps references to the fixture and to this reader,
    // so both must outlive it; `until` is copied into the thread.
    StreamReader(Bridge& test, std::string until) {
      thread_ = std::thread([this, &test, until] {
        httplib::Client events("127.0.0.1", test.server.port());
        events.set_read_timeout(10, 0);
        events.Get(("/events?key=" + test.key).c_str(), [&](const char* data, std::size_t n) {
          // This string has no lock: the reader thread alone touches it until finish() has joined
          // that thread. Tests watch `connected_` instead, which is atomic.
          received_.append(data, n);
          connected_ = true;
          // Read on until the event that holds `until` is whole: a chunk
          // can end inside it.
          const std::size_t at = received_.find(until);
          // Returning true asks for more data and false makes httplib drop the request. The Get
          // therefore ends as cancelled once the awaited event is whole, and its result is not
          // looked at.
          return at == std::string::npos || received_.find("\n\n", at) == std::string::npos;
        });
      });
    }
    // A test that leaves early through a failed ASSERT has not called finish(). Destroying a
    // std::thread that is still joinable would terminate the process, so it is joined here; after
    // finish() there is nothing left to join.
    ~StreamReader() {
      if (thread_.joinable()) thread_.join();
    }
    // Waits up to 500 times 10 ms, about five seconds, for the stream's first bytes. A sent
    // request is not enough: tests emit after this returns true, when the server has already begun
    // to answer on the stream.
    bool connected() const {
      for (int i = 0; i < 500 && !connected_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return connected_;
    }
    // Blocks until the awaited event has come, the stream ends, or ten seconds pass without data.
    // Joining first is what makes the text complete and readable from this thread. It can be
    // called once, since a second join on the same thread throws.
    std::string finish() {
      thread_.join();
      return received_;
    }

   private:
    std::thread thread_;
    std::string received_;
    std::atomic<bool> connected_{false};
  };

  CountingMainThread main_thread;
  NoDrives drives;
  TestRoutes test_routes{drives};
  // Built from the members above, so it has to be declared after them. Members are destroyed in
  // reverse order, so the client goes first, then the server, and what the server was given goes
  // last.
  BridgeServer server{BridgeOptions{}, main_thread, test_routes.dialogs(), test_routes.drives()};
  std::string key;
  // Created in SetUp, not here, because the port is known only once the server has started.
  std::unique_ptr<httplib::Client> client;
};

TEST_F(Bridge, PageUrlCarriesA256BitKey) {
  // Each hexadecimal digit carries 4 bits, so 64 of them make 256. The next check holds them to
  // lower case, which matters because the key is passed on as text.
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(server.page_url(), "http://127.0.0.1:" + std::to_string(server.port()) + "/#key=" + key);
}

// A request given as bytes goes the way one from a socket goes: framing,
// guards, body and command. The event stream waits for events, not bytes:
// it is not served this way.
TEST_F(Bridge, RequestBytesAreServedAsAConnectionServesThem) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  // Already begins with the Host line. The "two hosts" case sends `host + keyed` and so carries
  // that line twice, which is answered 400 even though the key is right.
  const std::string keyed = host + "X-Ondaria-Key: " + key + "\r\nContent-Type: application/json\r\n";
  struct Case {
    const char* what;
    std::string request;
    std::string answer_starts;
    std::string answer_holds;
  };
  // Lengths are written by hand to match the bodies: 2 for `{}` and 1 for `[`, which is complete
  // as a body but not as JSON. The long name is 65536 letters with no line end, so 414 comes
  // before the request line is whole. "Half a head" lacks the closing blank line and gets no
  // answer.
  const std::vector<Case> cases = {
      {"a command", "POST /ipc/about_info HTTP/1.1\r\n" + keyed + "Content-Length: 2\r\n\r\n{}", "HTTP/1.1 200",
       R"("name":"Ondaria")"},
      {"arguments", "POST /ipc/open_virtual_drive HTTP/1.1\r\n" + keyed + "Content-Length: 1\r\n\r\n[", "HTTP/1.1 400",
       "Argumentos JSON no validos"},
      {"no key", "POST /ipc/about_info HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\n{}", "HTTP/1.1 403", ""},
      {"two hosts", "POST /ipc/about_info HTTP/1.1\r\n" + host + keyed + "Content-Length: 2\r\n\r\n{}", "HTTP/1.1 400",
       ""},
      {"a long name", "POST /ipc/" + std::string(64 * 1024, 'a'), "HTTP/1.1 414", ""},
      {"the event stream", "GET /events HTTP/1.1\r\n" + keyed + "\r\n", "", ""},
      {"half a head", "POST /ipc/about_info HTTP/1.1\r\n" + host, "", ""},
  };
  for (const auto& c : cases) {
    const std::string answer = server.answer_request_bytes(c.request);
    EXPECT_TRUE(answer.starts_with(c.answer_starts)) << c.what << ": " << answer.substr(0, 200);
    EXPECT_NE(answer.find(c.answer_holds), std::string::npos) << c.what << ": " << answer.substr(0, 400);
    // An empty expected text is found in any answer, so the two checks above pass whatever came
    // back. Cases that expect silence need this comparison to fail when something is answered.
    if (c.answer_starts.empty()) {
      EXPECT_EQ(answer, "") << c.what;
    }
  }
}

TEST_F(Bridge, AboutInfoAnswersTheFixedRecordCompactly) {
  auto res = call("about_info");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // Compared as text, so key order and the absence of blanks are part of what is checked. The
  // version macro is a string literal that the compiler joins with its neighbours, so a new
  // version needs no change here.
  EXPECT_EQ(res->body,
            R"({"name":"Ondaria","version":")" ONDARIA_VERSION R"(","copyright":"(c) 2026 Los autores de Ondaria",)"
            R"("license":"MIT","website":"https://ondaria.app"})");
}

TEST_F(Bridge, CancelPauseAndResumeAnswerNullWhetherOrNotAJobRuns) {
  for (const char* command : {"cancel_operation", "pause_operation", "resume_operation"})
    for (const char* body : {"{}", "{\"anything\":1}"}) {
      auto res = call(command, body);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200) << command << " " << body;
      // A command with nothing to tell still answers a JSON value: the four characters `null`, not
      // an empty body.
      EXPECT_EQ(res->body, "null") << command << " " << body;
    }
  // With no job there is nothing paused.
  auto state = call("get_operation_state");
  ASSERT_TRUE(state);
  EXPECT_EQ(Json::parse(state->body)["paused"], false);
}

// The page's log into a file: the lines as sent, or one argument error or
// failure text.
TEST_F(Bridge, SaveLogWritesTheLinesOrAnswersOneText) {
  testing_support::TempDir t;
  const std::string file = t / "registro.txt";
  struct Case {
    Json args;
    int status;
    std::string body;
  };
  // Only the first case is meant to write. The error texts are passed through Json and dump()
  // because the server answers an error as a JSON string, with quotes around it and escapes
  // inside. Wrong types are named with the value found, and a bad element in `lines` is reported
  // under `lines` itself.
  const std::vector<Case> cases = {
      {{{"path", file}, {"lines", {"Copiando año", "fin"}}}, 200, "null"},
      {{{"lines", Json::array()}}, 400, Json("invalid args `path` for command `save_log`: command save_log missing required key path").dump()},
      {{{"path", file}}, 400, Json("invalid args `lines` for command `save_log`: command save_log missing required key lines").dump()},
      {{{"path", file}, {"lines", 5}}, 400, Json("invalid args `lines` for command `save_log`: invalid type: integer `5`, expected a sequence").dump()},
      {{{"path", file}, {"lines", {"a", 1}}}, 400, Json("invalid args `lines` for command `save_log`: invalid type: integer `1`, expected a string").dump()},
      {{{"path", 7}, {"lines", Json::array()}}, 400, Json("invalid args `path` for command `save_log`: invalid type: integer `7`, expected a string").dump()},
      {{{"path", ""}, {"lines", Json::array()}}, 400, Json("No se ha indicado donde guardar el registro.").dump()},
  };
  for (const Case& c : cases) {
    auto res = call("save_log", c.args.dump());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.args.dump();
    EXPECT_EQ(res->body, c.body) << c.args.dump();
  }
  const std::string end(system_line_end());
  // Every line gets the platform's line end, the last one included, so two lines give two ends.
  // Reading after all the cases also shows that the refused calls naming this same file left the
  // first call's text in place.
  EXPECT_EQ(testing_support::read_text(file), "Copiando año" + end + "fin" + end);
}

// The look before a job answers its record, writes nothing, and runs beside
// the main thread: a long walk never holds up the window or other calls.
TEST_F(Bridge, FindConflictsAnswersItsRecordOffTheMainThread) {
  testing_support::TempDir t;
  testing_support::write_text(t / "src/a.txt", "new");
  testing_support::write_text(t / "src/b.txt", "new");
  testing_support::write_text(t / "dest/a.txt", "old");
  // Two sources, of which only a.txt already exists in the destination: hence a count of 1 with
  // that one name as example. `on_existing` is left out and the request is still accepted.
  Json request = {{"operation", "copy"}, {"sources", {t / "src/a.txt", t / "src/b.txt"}}, {"destination", t / "dest"}};
  const int runs_before = main_thread.runs;
  struct Case {
    std::string body;
    std::string expected;
  };
  // Status and body are joined into one string, such as `200 {...}`, so a single comparison covers
  // both and a failure shows them together.
  const Case cases[] = {
      {Json{{"request", request}}.dump(), R"(200 {"count":1,"examples":["a.txt"],"capped":false,"count_text":"1","folders":0})"},
      {"{}", "400 \"invalid args `request` for command `find_conflicts`: command find_conflicts missing required key "
             "request\""},
      {R"({"request":{"operation":"copy","sources":[],"destination":"/d","on_existing":"skip"}})",
       "400 \"No hay origenes para procesar.\""},
  };
  for (const auto& c : cases) {
    auto res = call("find_conflicts", c.body);
    ASSERT_TRUE(res) << c.body;
    EXPECT_EQ(std::to_string(res->status) + " " + res->body, c.expected) << c.body;
  }
  // Compared with the value read before the calls: the count has not moved, so neither the
  // successful look nor the two refusals handed anything to the main thread.
  EXPECT_EQ(main_thread.runs, runs_before);
  EXPECT_EQ(testing_support::read_text(t / "dest/a.txt"), "old");
  EXPECT_FALSE(std::filesystem::exists(t / "dest/b.txt"));
}

TEST_F(Bridge, DriveRootNamesTheOpenedPlaceForACanonicalLetter) {
  // Backslashes are escaped twice here. `Z:\\\\` in the C++ literal is `Z:\\` in the JSON body,
  // which is the path `Z:\`. The second request is a raw string, so its two backslashes are one in
  // the JSON value. A lower case letter comes back in upper case, and a letter already followed by
  // a colon and backslash is accepted.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"letter":"z"})", "200 \"Z:\\\\\""},
      {R"({"letter":"Q:\\"})", "200 \"Q:\\\\\""},
      {R"({"letter":"ZZ"})", "400 \"La letra de unidad debe ser una sola letra de A a Z.\""},
      {"{}", "400 \"invalid args `letter` for command `get_drive_root`: command get_drive_root missing required key "
             "letter\""},
  };
  for (const auto& [body, expected] : cases) {
    auto res = call("get_drive_root", body);
    ASSERT_TRUE(res) << body;
    EXPECT_EQ(std::to_string(res->status) + " " + res->body, expected) << body;
  }
}

TEST_F(Bridge, RefusedRequestsRunNothing) {
  struct Case {
    const char* what;
    httplib::Headers headers;
  };
  const std::string port = std::to_string(server.port());
  // Each case breaks one thing. The wrong key has the right length and the short one is a true
  // prefix of the key, so neither length nor a partial match is enough. A Host given here replaces
  // the one httplib would fill in, and it must carry the port as well as the address.
  const std::vector<Case> cases = {
      {"no key", {}},
      {"wrong key", {{"X-Ondaria-Key", std::string(64, 'a')}}},
      {"short key", {{"X-Ondaria-Key", key.substr(0, 10)}}},
      {"foreign host", {{"X-Ondaria-Key", key}, {"Host", "evil.example:" + port}}},
      {"host without our port", {{"X-Ondaria-Key", key}, {"Host", "127.0.0.1"}}},
      {"foreign origin", {{"X-Ondaria-Key", key}, {"Origin", "http://evil.example"}}},
  };
  for (const auto& c : cases) {
    auto res = client->Post("/ipc/about_info", c.headers, "{}", "application/json");
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, 403) << c.what;
  }
  EXPECT_EQ(main_thread.runs, 0);
  // The page itself is asked for without a key, yet the Host rule holds for it too.
  auto page = client->Get("/", {{"Host", "evil.example:" + port}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 403);
  // An Origin header is not refused for being there: one that names the server's own address and
  // port passes. A page served from here can therefore call the commands.
  auto own_origin = client->Post("/ipc/about_info", {{"X-Ondaria-Key", key}, {"Origin", "http://127.0.0.1:" + port}},
                                 "{}", "application/json");
  ASSERT_TRUE(own_origin);
  EXPECT_EQ(own_origin->status, 200);
}

TEST_F(Bridge, NamesAreMatchedByteForByte) {
  struct Case {
    const char* raw;
    const char* expected_error;
  };
  // Escapes are decoded before the lookup, and the decoded name is then neither trimmed nor folded
  // in case. `about_info%20` ends in a real blank, which is why the expected text has two blanks
  // in a row: one from the name and one from the message. `%7C` comes back as a vertical bar.
  const std::vector<Case> cases = {
      {"About_info", "Command About_info not found"},
      {"about_info%20", "Command about_info  not found"},
      {"nothing", "Command nothing not found"},
      {"dialog_print", "Command dialog_print not found"},
      {"dialog%7Copen", "Command dialog|open not found"},
  };
  for (const auto& c : cases) {
    auto res = call(c.raw);
    ASSERT_TRUE(res) << c.raw;
    EXPECT_EQ(res->status, 400) << c.raw;
    EXPECT_EQ(res->body, Json(c.expected_error).dump()) << c.raw;
  }
}

TEST_F(Bridge, ArgumentErrorsReachThePage) {
  auto missing = call("start_operation");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 400);
  EXPECT_EQ(Json::parse(missing->body).get<std::string>(),
            "invalid args `request` for command `start_operation`: command start_operation missing required key "
            "request");

  // With this content type the body counts as bytes, and no argument can be looked up in it. The
  // error therefore names the argument that was wanted instead of complaining that `Z:` is not
  // JSON.
  auto bytes = client->Post("/ipc/open_virtual_drive", with_key(), "Z:", "application/octet-stream");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(Json::parse(bytes->body).get<std::string>(),
            "invalid args `letter` for command `open_virtual_drive`: command open_virtual_drive expected a value "
            "for key letter but the IPC call used a bytes payload");

  // A command without arguments ignores what it is given, bytes included.
  auto about = client->Post("/ipc/about_info", with_key(), "raw", "text/plain");
  ASSERT_TRUE(about);
  EXPECT_EQ(about->status, 200);
}

TEST_F(Bridge, StartOperationChecksComeInOrder) {
  struct Case {
    const char* request;
    const char* expected;
  };
  // The first request is wrong in three ways, an unknown operation, no sources and no destination,
  // and its answer shows that the sources are checked first. A destination of blanks counts as
  // none, including the no-break and ideographic spaces; those escapes sit in a raw string, so the
  // JSON parser decodes them. Operation names are case-sensitive.
  const std::vector<Case> cases = {
      {R"({"operation":"nope","sources":[],"destination":""})", "No hay origenes para procesar."},
      {R"({"operation":"copy","sources":["/x"],"destination":"   "})", "No se ha definido un destino."},
      {R"({"operation":"copy","sources":["/x"],"destination":"\u00a0\u3000"})", "No se ha definido un destino."},
      {R"({"operation":"Copy","sources":["/x"],"destination":"/d"})", "Operacion no soportada: Copy"},
  };
  for (const auto& c : cases) {
    auto res = call("start_operation", std::string(R"({"request":)") + c.request + "}");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(Json::parse(res->body).get<std::string>(), c.expected) << c.request;
  }
}

TEST_F(Bridge, MalformedRequestsGetAClear4xx) {
  // `%G1` has a character that is not a hexadecimal digit, and `about_info%2` below ends in the
  // middle of an escape. Both are refused as malformed with 400, not passed on as literal text.
  auto bad_escape = call("about%G1info");
  ASSERT_TRUE(bad_escape);
  EXPECT_EQ(bad_escape->status, 400);
  auto cut_escape = call("about_info%2");
  ASSERT_TRUE(cut_escape);
  EXPECT_EQ(cut_escape->status, 400);

  auto bad_json = call("start_operation", "{\"request\":");
  ASSERT_TRUE(bad_json);
  EXPECT_EQ(bad_json->status, 400);

  // Sent with the right key to a command that exists, so the method is the one thing left to
  // refuse. The PUT below has a proper body as well and gets the same 405.
  auto wrong_method = client->Get("/ipc/about_info", with_key());
  ASSERT_TRUE(wrong_method);
  EXPECT_EQ(wrong_method->status, 405);

  auto put = client->Put("/ipc/about_info", with_key(), "{}", "application/json");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 405);

  // Seventeen MiB of blanks. The size alone decides: the answer is 413, although about_info
  // ignores its arguments.
  auto huge = call("about_info", std::string(17 * 1024 * 1024, ' '));
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);

  auto missing_file = client->Get("/etc/passwd");
  ASSERT_TRUE(missing_file);
  EXPECT_EQ(missing_file->status, 404);
  // `/index.html` is served when asked for by that name, but a path that reaches it through `..`
  // is not resolved to it and finds nothing.
  auto traversal = client->Get("/assets/../index.html");
  ASSERT_TRUE(traversal);
  EXPECT_EQ(traversal->status, 404);

  EXPECT_EQ(main_thread.runs, 0);
  auto still_alive = call("about_info");
  ASSERT_TRUE(still_alive);
  EXPECT_EQ(still_alive->status, 200);
}

// A body nested tens of thousands of levels deep once ran the connection's
// thread out of stack while its value was built; every route that reads a
// JSON body refuses one past the limit before building anything, and the
// server serves on.
TEST_F(Bridge, DeeplyNestedBodiesAreRefusedOnEveryRouteThatReadsJson) {
  // The object around the arrays is a level too, so the depth is `levels` plus one. With 512
  // arrays the body is 513 deep, one past the limit of 512, and 70000 lies far beyond it. The
  // smaller value pins the exact limit and the larger one the stack use.
  const auto nested = [](std::size_t levels) {
    return R"({"a":)" + std::string(levels, '[') + "0" + std::string(levels, ']') + R"(,"b":0})";
  };
  const std::string too_deep_text = "El cuerpo de la peticion anida demasiados niveles (maximo 512)";
  // The list holds a command that ignores its arguments and one that does not exist. Both answer
  // with the depth text, so the body is checked before the name is looked up. The text is searched
  // for inside the body, not compared whole, so a route may wrap it.
  for (const char* path : {"/ipc/start_operation", "/ipc/about_info", "/ipc/no_such_command", "/test/dialogs",
                           "/test/emit", "/test/drives", "/test/job", "/test/streams"}) {
    for (const std::size_t levels : {std::size_t{512}, std::size_t{70000}}) {
      auto res = client->Post(path, with_key(), nested(levels), "application/json");
      ASSERT_TRUE(res) << path << " " << levels;
      EXPECT_EQ(res->status, 400) << path << " " << levels;
      EXPECT_NE(res->body.find(too_deep_text), std::string::npos) << path << " " << levels << ": " << res->body;
    }
  }
  // At the limit a body is read as any other: about_info ignores it.
  auto at_limit = call("about_info", R"({"a":)" + std::string(511, '[') + "0" + std::string(511, ']') + "}");
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->status, 200);
  // Still zero after a call that was answered 200: about_info is served without the main thread.
  EXPECT_EQ(main_thread.runs, 0);
}

TEST_F(Bridge, ServesThePageWithItsContentTypes) {
  auto index = client->Get("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 200);
  EXPECT_EQ(index->get_header_value("Content-Type"), "text/html");
  auto same = client->Get("/index.html");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->body, index->body);
  // httplib gives an empty string for a header that is not there. Without this header a browser
  // does not let scripts from other origins read the answer.
  EXPECT_EQ(index->get_header_value("Access-Control-Allow-Origin"), "");
}

TEST_F(Bridge, TwoQuickStartsBothAnswerNull) {
  // The source does not exist, and both calls still answer 200. The answer tells that the start
  // was taken, not how the job went, and a second start close behind the first is not an error.
  // TearDown waits for whatever they started.
  const std::string body = R"({"request":{"operation":"copy","sources":["/nonexistent/ondaria-src"],)"
                           R"("destination":"/nonexistent/ondaria-dst"}})";
  auto first = call("start_operation", body);
  auto second = call("start_operation", body);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, "null");
  EXPECT_EQ(second->status, 200);
  EXPECT_EQ(second->body, "null");
}

TEST_F(Bridge, ScriptedDialogsAnswerInOrderAndRecordCalls) {
  // Two answers are queued. The open takes the path, the message takes nothing, and the first ask
  // takes `true`. The queue is then empty, so the second ask answers `false` and the second open
  // `null`.
  auto queued = client->Post("/test/dialogs", with_key(), R"(["/tmp/a", true])", "application/json");
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->status, 200);
  auto open = call("dialog_open", R"({"options":{"directory":true,"multiple":false,"title":"T"}})");
  auto message = call("dialog_message", R"({"message":"hola"})");
  auto ask = call("dialog_ask", R"({"message":"seguro?"})");
  auto ask_empty_queue = call("dialog_ask", R"({"message":"otra"})");
  auto open_empty_queue = call("dialog_open", R"({"options":{}})");
  ASSERT_TRUE(open && message && ask && ask_empty_queue && open_empty_queue);
  EXPECT_EQ(open->body, R"("/tmp/a")");
  EXPECT_EQ(message->body, "null");
  EXPECT_EQ(ask->body, "true");
  EXPECT_EQ(ask_empty_queue->body, "false");
  EXPECT_EQ(open_empty_queue->body, "null");
  auto calls = client->Get("/test/dialogs", with_key());
  ASSERT_TRUE(calls);
  EXPECT_EQ(Json::parse(calls->body)[0].dump(),
            R"({"kind":"open","options":{"directory":true,"multiple":false,"title":"T"}})");
  EXPECT_EQ(Json::parse(calls->body)[1].dump(), R"({"kind":"message","message":"hola"})");
  // All five calls are recorded, including the message, which needs no answer, and the two that
  // found the queue empty.
  EXPECT_EQ(Json::parse(calls->body).size(), 5u);

  // A scripted failure reaches the page as its text, like a real one.
  ASSERT_TRUE(client->Post("/test/dialogs", with_key(), R"([{"error":"sin permiso"}])", "application/json"));
  auto failed = call("dialog_open", R"({"options":{}})");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 400);
  EXPECT_EQ(failed->body, R"("sin permiso")");
}

// The three-way question: each answer popped is the index of a button; what
// is not one (a closed question, an empty queue) answers null; the call is
// recorded whole; a malformed question is refused before anything is shown.
TEST_F(Bridge, ScriptedChooseAnswersAnIndexOrNull) {
  const std::string question =
      R"({"title":"Ondaria","text":"2 archivos ya existen en el destino (a, b). ¿Qué quieres hacer?",)"
      R"("buttons":["Reemplazar","Omitir","Cancelar"],"default":2})";
  // With three buttons the valid indexes are 0 to 2. So 1 and 0 are passed on, while `null`, the 3
  // just past the end and the label "Omitir" each use up one entry and answer null. The error
  // object becomes a 400 with its text, and the seventh call finds nothing queued.
  ASSERT_TRUE(client->Post("/test/dialogs", with_key(), R"([1, 0, null, 3, "Omitir", {"error":"sin pantalla"}])",
                           "application/json"));
  // The number of calls recorded so far is also the index of the next one, so `calls[before]`
  // below is the first question asked by the loop.
  const auto before = Json::parse(client->Get("/test/dialogs", with_key())->body).size();
  struct Case {
    int status;
    const char* body;
  };
  const std::vector<Case> answers = {{200, "1"},    {200, "0"},    {200, "null"},
                                     {200, "null"}, {200, "null"}, {400, R"("sin pantalla")"},
                                     {200, "null"}};  // the queue is empty by now
  for (std::size_t i = 0; i < answers.size(); ++i) {
    auto res = call("dialog_choose", question);
    ASSERT_TRUE(res) << i;
    EXPECT_EQ(res->status, answers[i].status) << i;
    EXPECT_EQ(res->body, answers[i].body) << i;
  }
  const Json calls = Json::parse(client->Get("/test/dialogs", with_key())->body);
  ASSERT_EQ(calls.size(), before + answers.size());
  EXPECT_EQ(calls[before].dump(), R"({"kind":"choose","options":{"title":"Ondaria","text":"2 archivos ya existen en el )"
                                  R"(destino (a, b). ¿Qué quieres hacer?","buttons":["Reemplazar","Omitir","Cancelar"],)"
                                  R"("default":2}})");

  const std::string refused =
      R"("dialog_choose: se esperaba {\"title\": texto, \"text\": texto, \"buttons\": [textos], \"default\": indice}")";
  // One rule is broken at a time: an empty button list, none at all, a button that is not text, a
  // default of 2 where two buttons allow 0 or 1, a text that is a number, a negative default, and
  // an array in place of the object.
  for (const char* malformed : {R"({"text":"x","buttons":[]})", R"({"text":"x"})", R"({"text":"x","buttons":["a",2]})",
                                R"({"text":"x","buttons":["a","b"],"default":2})", R"({"text":3,"buttons":["a"]})",
                                R"({"text":"x","buttons":["a"],"default":-1})", R"([])"}) {
    auto res = call("dialog_choose", malformed);
    ASSERT_TRUE(res) << malformed;
    EXPECT_EQ(res->status, 400) << malformed;
    EXPECT_EQ(res->body, refused) << malformed;
  }
  EXPECT_EQ(Json::parse(client->Get("/test/dialogs", with_key())->body).size(), before + answers.size())
      << "a refused question is never shown";
}

// The save picker: a path popped is the answer; anything else (a cancel, an
// empty queue) answers null; the call is recorded whole; malformed options
// are refused before anything is shown.
TEST_F(Bridge, ScriptedSaveAnswersAPathOrNull) {
  const std::string options = R"({"title":"Guardar registro","default_name":"registro-ondaria.txt"})";
  ASSERT_TRUE(client->Post("/test/dialogs", with_key(), R"(["/tmp/año/registro.txt", null, 3, {"error":"sin pantalla"}])",
                           "application/json"));
  const auto before = Json::parse(client->Get("/test/dialogs", with_key())->body).size();
  struct Case {
    int status;
    const char* body;
  };
  // The queued 3 is not a path, so it answers null just as a cancel does, and it still uses up its
  // place in the queue. The error after it is therefore met by the fourth call.
  const std::vector<Case> answers = {{200, R"("/tmp/año/registro.txt")"}, {200, "null"}, {200, "null"},
                                     {400, R"("sin pantalla")"},           {200, "null"}};  // the queue is empty by now
  for (std::size_t i = 0; i < answers.size(); ++i) {
    auto res = call("dialog_save", options);
    ASSERT_TRUE(res) << i;
    EXPECT_EQ(res->status, answers[i].status) << i;
    EXPECT_EQ(res->body, answers[i].body) << i;
  }
  const Json calls = Json::parse(client->Get("/test/dialogs", with_key())->body);
  ASSERT_EQ(calls.size(), before + answers.size());
  EXPECT_EQ(calls[before].dump(),
            R"({"kind":"save","options":{"title":"Guardar registro","default_name":"registro-ondaria.txt"}})");

  // Both options have to be text when they are given, and the options as a whole have to be an
  // object.
  for (const char* malformed : {R"({"title":1})", R"({"default_name":["a"]})", R"([])"}) {
    auto res = call("dialog_save", malformed);
    ASSERT_TRUE(res) << malformed;
    EXPECT_EQ(res->status, 400) << malformed;
    EXPECT_EQ(res->body, R"("dialog_save: se esperaba {\"title\": texto, \"default_name\": texto}")") << malformed;
  }
  EXPECT_EQ(Json::parse(client->Get("/test/dialogs", with_key())->body).size(), before + answers.size());
}

TEST_F(Bridge, EventsReachAConnectedStreamInOrder) {
  const int kEvents = 2000;
  StreamReader reader(*this, "\"message\":\"line " + std::to_string(kEvents - 1) + "\"");
  ASSERT_TRUE(reader.connected());
  EXPECT_EQ(server.connected_streams(), 1);
  AppHandle app = server.app_handle();
  // Progress and log lines are sent alternately as fast as possible. Progress may be thinned out
  // on the way, so only the log lines are looked for one by one afterwards.
  for (int i = 0; i < kEvents; ++i) {
    emit_progress(app, i, kEvents, "p", 0);
    emit_log(app, "line " + std::to_string(i), LogKind::info);
  }
  const std::string received = reader.finish();
  // Every log line arrives, in order, each as a named event.
  std::size_t at = 0;
  for (int i = 0; i < kEvents; ++i) {
    const std::string expected = "event: operation://log\ndata: {\"message\":\"line " + std::to_string(i) + "\",\"kind\":\"info\"}\n\n";
    const std::size_t found = received.find(expected, at);
    ASSERT_NE(found, std::string::npos) << "line " << i << "; the stream ended with: "
                                        << received.substr(received.size() > 300 ? received.size() - 300 : 0);
    // The next search starts after this match. A line that had arrived before its predecessor
    // would lie behind `at` and not be found, so finding them all also proves the order.
    at = found + expected.size();
  }
  // The very first progress, 0 of 2000. Later ones are not looked for, since they may be dropped
  // in favour of newer ones.
  EXPECT_NE(received.find("event: operation://progress\ndata: {\"percent\":0.0,\"text\":\"p\",\"processed_bytes\":0,"
                          "\"total_bytes\":" + std::to_string(kEvents) + ",\"files_done\":0,\"total_files\":0,\"kept_bytes\":0,\"kept_files\":0}\n\n"),
            std::string::npos);
}

// A server stopped just after a job's last events still sends them, then ends
// the stream cleanly: the page hears how the job ended.
TEST_F(Bridge, StoppingSendsWhatTheStreamHoldsThenEndsIt) {
  const int kEvents = 2000;
  std::string received;
  bool clean_end = false;
  std::atomic<bool> connected = false;
  // Does not use StreamReader, which breaks off its own request once it has seen enough. This
  // callback asks for more each time, so the Get can succeed only if the server ends the stream in
  // the proper way.
  std::thread reader([&] {
    httplib::Client events("127.0.0.1", server.port());
    events.set_read_timeout(10, 0);
    auto res = events.Get(("/events?key=" + key).c_str(), [&](const char* data, std::size_t n) {
      received.append(data, n);
      connected = true;
      return true;
    });
    clean_end = res && res->status == 200;
  });
  for (int i = 0; i < 500 && !connected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(connected);
  AppHandle app = server.app_handle();
  for (int i = 0; i < kEvents; ++i) emit_log(app, "line " + std::to_string(i), LogKind::info);
  emit_finished(app, false);
  // Called right after the last emit, with no wait, so that events are likely still queued when
  // the stop begins. `received` and `clean_end` are plain variables and are read only after the
  // join below.
  server.stop();
  reader.join();
  EXPECT_TRUE(clean_end) << "the stream was cut off";
  EXPECT_NE(received.find("\"line " + std::to_string(kEvents - 1) + "\""), std::string::npos);
  EXPECT_TRUE(received.ends_with("event: operation://finished\ndata: {\"success\":false,\"files\":0,\"bytes\":0,\"verified\":0,\"failed\":[]}\n\n"))
      << received.substr(received.size() > 200 ? received.size() - 200 : 0);
}

TEST_F(Bridge, StandInJobSendsACopysEventsThenTellsWhenItEnded) {
  StreamReader reader(*this, "operation://finished");
  ASSERT_TRUE(reader.connected());

  // These refusals happen while the stream is already open. If one of them had sent an event, the
  // numbering checked further down would be off.
  for (const char* bad : {R"([])", R"({"files":-1})", R"({"files":2,"files_per_second":"x"})"}) {
    auto refused = client->Post("/test/job", with_key(), bad, "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << bad;
  }
  // Wall-clock milliseconds since the epoch, the scale `finished_at_ms` is compared on. Taken
  // before the job is asked for, so the end cannot lie before it.
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  auto started = client->Post("/test/job", with_key(), R"({"files":2,"files_per_second":1000})", "application/json");
  ASSERT_TRUE(started);
  EXPECT_EQ(started->status, 200);
  const std::string received = reader.finish();

  const auto event = [](const std::string& name, const std::string& data) {
    return "event: operation://" + name + "\ndata: " + data + "\n\n";
  };
  // The backslashes are doubled inside a raw string because this is the path as it stands in the
  // JSON text of an event, not the path itself.
  const std::string a = R"(C:\\datos\\proyecto\\carpeta-0\\archivo-0.txt)";
  const std::string b = R"(C:\\datos\\proyecto\\carpeta-1\\archivo-1.txt)";
  // Begins with the quote that closes the `text` value, so it is appended straight to a path. The
  // total of 8192 bytes is two files of 4096, each reported at its start, half and end: 2048 of
  // 8192 is the 25.0 below, and 6144 is 75.0.
  const auto bytes = [](int done, int files) {
    return R"(","processed_bytes":)" + std::to_string(done) + R"(,"total_bytes":8192,"files_done":)" +
           std::to_string(files) + R"(,"total_files":2,"kept_bytes":0,"kept_files":0})";
  };
  const std::vector<std::string> events = {
      event("log", R"({"message":"Calculando tamano total...","kind":"info"})"),
      event("progress", R"({"percent":0.0,"text":"Copiando )" + a + bytes(0, 0)),
      event("progress", R"({"percent":25.0,"text":"Copiando )" + a + bytes(2048, 0)),
      event("progress", R"({"percent":50.0,"text":"Copiando )" + a + bytes(4096, 1)),
      event("log", R"({"message":"Procesado: )" + a + R"(","kind":"item"})"),
      event("progress", R"({"percent":50.0,"text":"Copiando )" + b + bytes(4096, 1)),
      event("progress", R"({"percent":75.0,"text":"Copiando )" + b + bytes(6144, 1)),
      event("progress", R"({"percent":100.0,"text":"Copiando )" + b + bytes(8192, 2)),
      event("log", R"({"message":"Procesado: )" + b + R"(","kind":"item"})"),
      event("progress", R"({"percent":100.0,"text":"Completado)" + bytes(8192, 2)),
      event("log", R"({"message":"Operacion completada. Exitos: 2, Errores: 0.","kind":"summary"})"),
      event("finished", R"({"success":true,"files":2,"bytes":8192,"verified":0,"failed":[]})"),
  };
  // Progress goes out at most once per frame, so which of these arrive
  // depends on the job's pace: what arrives is these in order, numbered from
  // 1 without a gap (nothing else was sent by this server), with every line,
  // the first progress (none went before it) and the last (the end takes it
  // along) and the end.
  std::vector<std::string> got;
  std::size_t at = received.find("id:");
  ASSERT_NE(at, std::string::npos);
  while (at < received.size()) {
    // The next number is the count of events taken so far plus one. A skipped or repeated number
    // fails here, at the event where it happens.
    const std::string id_line = "id: " + std::to_string(got.size() + 1) + "\n";
    ASSERT_EQ(received.compare(at, id_line.size(), id_line), 0) << received.substr(at);
    at += id_line.size();
    const std::size_t end = received.find("\n\n", at);
    ASSERT_NE(end, std::string::npos);
    got.push_back(received.substr(at, end + 2 - at));
    at = end + 2;
  }
  // One pass over the expected events, moving on in `got` at each match. It reaches the end of
  // `got` only if everything received occurs in the expected list in that order. If two progress
  // events were held back, ten of the twelve match and ten were received.
  std::size_t matched = 0;
  for (const auto& e : events)
    if (matched < got.size() && got[matched] == e) ++matched;
  EXPECT_EQ(matched, got.size()) << "an event that was not sent, or out of order: " << got[std::min(matched, got.size() - 1)];
  // Positions in `events`: the opening line, the first progress, the two lines for the files, the
  // last progress, the summary and the end. The five left out are the progress events in between.
  for (std::size_t i : {0u, 1u, 4u, 8u, 9u, 10u, 11u})
    EXPECT_NE(std::ranges::find(got, events[i]), got.end()) << events[i];

  Json ended;
  // The stream can deliver the finished event before the end time shows up here, so it is asked
  // for again for up to about five seconds.
  for (int i = 0; i < 500; ++i) {
    auto res = client->Get("/test/job", with_key());
    ASSERT_TRUE(res);
    ended = Json::parse(res->body);
    if (!ended["finished_at_ms"].is_null()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(ended["finished_at_ms"].is_number_integer());
  EXPECT_GE(ended["finished_at_ms"].get<std::int64_t>(), before);
}

// One event as read from the stream. An id of 0 means the block had no `id:` line, since the
// server's numbers start at 1.
struct StreamEvent {
  std::uint64_t id = 0;
  std::string name;
  Json payload;
};

// The events of a stream's text, comments left out.
std::vector<StreamEvent> parse_events(const std::string& text) {
  std::vector<StreamEvent> out;
  std::size_t at = 0;
  // Blocks are separated by a blank line. Text after the last separator is an event cut short and
  // is left out.
  for (std::size_t end; (end = text.find("\n\n", at)) != std::string::npos; at = end + 2) {
    std::istringstream block(text.substr(at, end - at));
    StreamEvent e;
    bool any = false;
    for (std::string line; std::getline(block, line);) {
      if (line.starts_with("id: ")) e.id = std::stoull(line.substr(4));
      if (line.starts_with("event: ")) e.name = line.substr(7), any = true;
      if (line.starts_with("data: ")) e.payload = Json::parse(line.substr(6));
    }
    // Only a block with an `event:` line is kept, which is how comment blocks drop out.
    if (any) out.push_back(std::move(e));
  }
  return out;
}

TEST_F(Bridge, OperationStateTellsTheRunningJobAndWhereTheStreamStands) {
  const std::string idle =
      R"({"running":false,"progress":null,"log":[],"first_event_id":0,"last_event_id":0,"operation":"",)"
      R"("elapsed_ms":0,"files_done":0,"log_event_ids":[],"log_counts":{},"finished":null,"finished_event_id":0,)"
      R"("paused":false,"destination":""})";
  // It takes no arguments and ignores what it is given, bytes included.
  const auto asked = [&](std::string_view body, const char* type) {
    auto res = client->Post("/ipc/get_operation_state", with_key(), std::string(body), type);
    return res ? std::to_string(res->status) + " " + res->body : std::string("no answer");
  };
  EXPECT_EQ(asked("{}", "application/json"), "200 " + idle);
  EXPECT_EQ(asked(R"({"x":1})", "application/json"), "200 " + idle);
  EXPECT_EQ(asked("raw", "text/plain"), "200 " + idle);

  // A copy long enough to be asked about: a large sparse file, stopped at the
  // end. Holes are passed at a MiB per event, so it is made big enough that
  // its million events outlast the questions below.
  testing_support::TempDir t;
  const std::string big = t / "grande.bin";
  testing_support::write_text(big, "");
  // 2 to the 40th bytes is 1 TiB, and at one event per MiB that gives 1048576 events. The cast is
  // needed because a plain int cannot be shifted that far. The file is only resized, not filled,
  // which leaves it sparse where the file system supports that.
  std::filesystem::resize_file(big, std::uintmax_t{1} << 40);
  StreamReader reader(*this, "operation://finished");
  ASSERT_TRUE(reader.connected());
  // However the test ends, the copy does not go on writing.
  struct AtExit {
    std::function<void()> run;
    ~AtExit() { run(); }
  } stop_copy{[&] { call("cancel_operation"); }};
  const Json request = {{"request", {{"operation", "copy"}, {"sources", {big}}, {"destination", t / "dest"}}}};
  auto started = call("start_operation", request.dump());
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 200);

  // Running from the start's answer on; asked until the job has sent a line,
  // since a stop asked for before the job's thread begins would not reach it.
  Json running;
  // Up to 1000 rounds of 5 ms. The asserts inside hold from the first round on, so `running` must
  // be true as soon as the start has answered, even while the log is still empty.
  for (int i = 0; i < 1000; ++i) {
    auto during = call("get_operation_state");
    ASSERT_TRUE(during);
    running = Json::parse(during->body);
    ASSERT_EQ(running["running"], true) << running.dump();
    ASSERT_EQ(running["first_event_id"], 1);
    ASSERT_EQ(running["operation"], "copy");
    if (!running["log"].empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(running["log"][0], "Calculando tamano total...");
  EXPECT_EQ(running["paused"], false);
  EXPECT_EQ(running["destination"], request["request"]["destination"]);

  // Paused and resumed: the record says so at once.
  for (const bool pausing : {true, false}) {
    ASSERT_TRUE(call(pausing ? "pause_operation" : "resume_operation"));
    auto now = call("get_operation_state");
    ASSERT_TRUE(now);
    EXPECT_EQ(Json::parse(now->body)["paused"], pausing);
  }
  // A stop while paused still stops: the job is paused again first.
  ASSERT_TRUE(call("pause_operation"));
  ASSERT_TRUE(call("cancel_operation"));
  // Waits for the finished event before the state is asked for, so the record below is the final
  // one and can be compared with everything the stream carried.
  const auto events = parse_events(reader.finish());
  auto after = call("get_operation_state");
  ASSERT_TRUE(after);
  const Json state = Json::parse(after->body);

  ASSERT_FALSE(events.empty());
  Json log = Json::array();
  Json progress;
  // A stream that falls behind may lose superseded progress events, so the
  // numbers may skip; they still start at 1 and only ever rise.
  EXPECT_EQ(events.front().id, 1u);
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i > 0) {
      EXPECT_GT(events[i].id, events[i - 1].id) << "numbered in order";
    }
    // The state's log keeps the message texts without their kinds, so the same list is rebuilt
    // here from the stream. For progress the last payload wins, as the state holds just the
    // latest.
    if (events[i].name == "operation://log") log.push_back(events[i].payload["message"]);
    if (events[i].name == "operation://progress") progress = events[i].payload;
  }
  EXPECT_EQ(events.back().name, "operation://finished");
  EXPECT_EQ(state["running"], false);
  EXPECT_EQ(state["log"], log);
  // The line about the stop is the last but one: one more log line follows it before the finished
  // event.
  EXPECT_EQ(log[log.size() - 2], "Operacion detenida por el usuario.");
  EXPECT_EQ(state["progress"], progress);
  EXPECT_EQ(state["first_event_id"], 1);
  EXPECT_EQ(state["last_event_id"], events.back().id);
  // What was asked during the job is a prefix of the same account.
  ASSERT_LE(running["log"].size(), log.size());
  for (std::size_t i = 0; i < running["log"].size(); ++i) EXPECT_EQ(running["log"][i], log[i]);
  // Strictly less, because the job went on to send at least the line about the stop and the
  // finished event after it was asked.
  EXPECT_LT(running["last_event_id"].get<std::uint64_t>(), events.back().id);
}

// A page whose stream was down while a job ended learns the end from the
// job's state once it is back: the finished payload with its number, and the
// lines counted by the kind the job told.
TEST_F(Bridge, AJobsEndThatFellIntoAGapInTheStreamIsInItsState) {
  // No stream is opened at all, which stands for the gap: everything checked below comes from the
  // state. Of the three sources b.txt already exists in the destination and is to be skipped,
  // which leaves two files copied.
  testing_support::TempDir t;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) testing_support::write_text(t / ("src/" + std::string(name)), name);
  testing_support::write_text(t / "dest/b.txt", "ya estaba");
  const Json request = {{"request",
                         {{"operation", "copy"},
                          {"sources", {t / "src/a.txt", t / "src/b.txt", t / "src/c.txt"}},
                          {"destination", t / "dest"},
                          {"on_existing", "skip"}}}};
  auto started = call("start_operation", request.dump());
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 200);
  Json state;
  // `state` is null before the first answer, so that is tested before the `finished` member is.
  // The first round does not sleep; after it the state is asked for every 5 ms, for about ten
  // seconds at most.
  for (int i = 0; i < 2000 && (state.is_null() || state["finished"].is_null()); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto asked = call("get_operation_state");
    ASSERT_TRUE(asked);
    state = Json::parse(asked->body);
  }
  EXPECT_EQ(state["running"], false);
  EXPECT_EQ(state["finished"]["success"], true) << state.dump();
  EXPECT_EQ(state["finished"]["files"], 2);
  // The end is the last event a job sends, so both numbers are the same. A page can compare them
  // with the last number it received to tell whether it missed the end.
  EXPECT_EQ(state["finished_event_id"], state["last_event_id"]);
  EXPECT_EQ(state["files_done"], 2);
  EXPECT_EQ(state["log_counts"]["item"], 2) << state["log_counts"].dump();
  EXPECT_EQ(state["log_counts"]["skipped"], 1);
  EXPECT_EQ(state["log_counts"]["summary"], 1);
  EXPECT_EQ(testing_support::read_text(t / "dest/b.txt"), "ya estaba");
}

TEST_F(Bridge, EventStreamNeedsTheKey) {
  // Here the key travels in the query instead of a header. The refusal is an ordinary, complete
  // answer, so a plain Get returns at once and does not wait on a stream.
  auto res = client->Get("/events?key=wrong");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
}

// Dialogs that fail the way a defect does: by throwing on the main thread.
class ThrowingDialogs : public DialogService {
 public:
  // The overrides throw three kinds of thing: a standard exception with its own text, runtime
  // errors with a given text, and in `ask` an int, which no handler for std::exception would
  // catch. An error returned through std::expected is another matter: that is an expected failure
  // and answers 400.
  std::expected<Json, std::string> open(const OpenDialogOptions&) override { throw std::bad_alloc(); }
  std::expected<void, std::string> message(const std::string&) override {
    throw std::runtime_error("mensaje imposible");
  }
  std::expected<bool, std::string> ask(const std::string&) override { throw 42; }
  std::expected<std::optional<std::size_t>, std::string> choose(const ChooseOptions&) override {
    throw std::runtime_error("pregunta imposible");
  }
  std::expected<std::optional<std::string>, std::string> save(const SaveDialogOptions&) override {
    throw std::runtime_error("guardado imposible");
  }
};

// What a command's work throws on the main thread becomes that call's answer;
// the main thread and the server go on serving.
TEST(BridgeDefects, AThrowOnTheMainThreadAnswersTheCallAndServingGoesOn) {
  DispatcherThread main_thread;
  ThrowingDialogs dialogs;
  NoDrives drives;
  // Built by hand instead of through the fixture, whose dialogs are the scripted ones. What the
  // server is given is declared before it and so outlives it.
  BridgeServer server{BridgeOptions{}, main_thread, dialogs, drives};
  ASSERT_TRUE(server.start());
  const std::string url = server.page_url();
  const httplib::Headers key{{"X-Ondaria-Key", url.substr(url.find("#key=") + 5)}};
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(10, 0);
  struct Case {
    const char* command;
    const char* args;
    const char* answer;
  };
  // The arguments are well formed, so each call gets past the checks and reaches the dialog that
  // throws. They also show what may be left out: the choose has no title or default, and the save
  // has no options at all. A thrown value without a text of its own is reported as unknown.
  const std::vector<Case> cases = {
      {"dialog_open", R"({"options":{}})", R"("Error fatal: std::bad_alloc")"},
      {"dialog_message", R"({"message":"hola"})", R"("Error fatal: mensaje imposible")"},
      {"dialog_ask", R"({"message":"seguro?"})", R"("Error fatal: excepcion desconocida")"},
      {"dialog_choose", R"({"text":"x","buttons":["a"]})", R"("Error fatal: pregunta imposible")"},
      {"dialog_save", R"({})", R"("Error fatal: guardado imposible")"},
  };
  for (const auto& c : cases) {
    auto res = client.Post((std::string("/ipc/") + c.command).c_str(), key, c.args, "application/json");
    ASSERT_TRUE(res) << c.command << ": no answer";
    // 500 sets a throw apart from the 400 that refused arguments and scripted dialog errors get.
    // All five calls go through the same main thread, so each later answer also shows that it
    // survived the throw before.
    EXPECT_EQ(res->status, 500) << c.command;
    EXPECT_EQ(res->body, c.answer) << c.command;
  }
  auto about = client.Post("/ipc/about_info", key, "{}", "application/json");
  ASSERT_TRUE(about);
  EXPECT_EQ(about->status, 200);
}

}  // namespace
}  // namespace ondaria
