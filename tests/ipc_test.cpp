/*
 * Pins the wire contract between the page and the native side: how call arguments are decoded, and
 * how reports and events are written as JSON. The decoding tests parse a JSON literal into
 * CallArgs, run one decoder and compare either the decoded fields or the full error text. The
 * sending tests go the other way, passing values through to_json or the emit functions and
 * comparing the serialized text. Because whole strings are compared, a changed word, key order or
 * number format fails here. Rows share no state, and each event test makes its own sink.
 */
#include <gtest/gtest.h>

#include "ipc/call_args.hpp"
#include "ipc/events.hpp"

namespace ondaria {
namespace {

// One row of the table below. Both members point at string literals, which live as long as the
// program, so copying a row into the test parameter is harmless.
struct DecodeCase {
  const char* args_json;  // the argument object as the page would send it
  const char* expected;   // "ok" or the exact error text
};

// Empty on purpose of type only: the fixture ties the DecodeCase table to the test body, and gtest
// runs that body once per row.
class OperationRequestDecoding : public testing::TestWithParam<DecodeCase> {};

// A row marked "ok" checks only that decoding succeeds, not what was decoded; the values are
// checked in the CallArgs tests further down.
TEST_P(OperationRequestDecoding, GivesTheExactText) {
  const auto& c = GetParam();
  CallArgs args{Json::parse(c.args_json)};
  auto result = decode_operation_request(args, "start_operation");
  // Wrapped in std::string so that the characters are compared; two const char* would compare
  // addresses.
  if (std::string(c.expected) == "ok") {
    ASSERT_TRUE(result.has_value()) << result.error();
  } else {
    // Must stop the test here if decoding succeeded, because reading error() from a std::expected
    // that holds a value is undefined.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.expected);
  }
}

// A macro rather than a constant, since adjacent string literals are joined by the compiler only
// when both are literals. It is undefined again after the table.
#define PFX "invalid args `request` for command `start_operation`: "
// The rows also fix which problem wins when there are several. A member that is present is judged
// before an absent one is missed: {"sources":-5} has no operation either, yet the answer is the
// wrong type. In the array form a wrong type comes before a wrong length: ["copy",["a"],7,"skip"]
// complains of the 7, not of length 4, and [1,["a"]] of the 1, not of length 2. An unknown key
// such as "extra" is ignored. Failures are reported by row index, counted from 0.
INSTANTIATE_TEST_SUITE_P(
    Table, OperationRequestDecoding,
    testing::Values(
        DecodeCase{R"({"request":{"operation":"copy","sources":["a"],"destination":"d","extra":1}})", "ok"},
        DecodeCase{R"({"request":["copy",["a"],"d"]})", "ok"},
        DecodeCase{R"({})", PFX "command start_operation missing required key request"},
        DecodeCase{R"({"request":{"operation":"copy","sources":["a"]}})", PFX "missing field `destination`"},
        DecodeCase{R"({"request":{}})", PFX "missing field `operation`"},
        DecodeCase{R"({"request":{"destination":"d"}})", PFX "missing field `operation`"},
        DecodeCase{R"({"request":{"operation":"copy","sources":5,"destination":"d"}})",
                   PFX "invalid type: integer `5`, expected a sequence"},
        DecodeCase{R"({"request":{"sources":-5}})", PFX "invalid type: integer `-5`, expected a sequence"},
        DecodeCase{R"({"request":{"operation":1.5,"sources":[],"destination":"d"}})",
                   PFX "invalid type: floating point `1.5`, expected a string"},
        DecodeCase{R"({"request":{"operation":2.0}})", PFX "invalid type: floating point `2.0`, expected a string"},
        DecodeCase{R"({"request":{"operation":true}})", PFX "invalid type: boolean `true`, expected a string"},
        DecodeCase{R"({"request":{"operation":null}})", PFX "invalid type: null, expected a string"},
        DecodeCase{R"({"request":{"operation":{}}})", PFX "invalid type: map, expected a string"},
        DecodeCase{R"({"request":{"operation":"copy","sources":["a",7],"destination":"d"}})",
                   PFX "invalid type: integer `7`, expected a string"},
        DecodeCase{R"({"request":{"operation":"copy","sources":"a\"b\\c\n","destination":"d"}})",
                   PFX "invalid type: string \"a\\\"b\\\\c\\n\", expected a sequence"},
        DecodeCase{R"({"request":"x"})", PFX "invalid type: string \"x\", expected struct OperationRequest"},
        DecodeCase{R"({"request":null})", PFX "invalid type: null, expected struct OperationRequest"},
        DecodeCase{R"({"request":["copy",["a"]]})",
                   PFX "invalid length 2, expected struct OperationRequest with 3 elements"},
        DecodeCase{R"({"request":[]})", PFX "invalid length 0, expected struct OperationRequest with 3 elements"},
        DecodeCase{R"({"request":["copy",["a"],"d","skip","x"]})",
                   PFX "invalid length 5, expected fewer elements in array"},
        // on_existing is read only by key: the array form holds the first three values, no more.
        DecodeCase{R"({"request":["copy",["/x"],"/d",4]})", PFX "invalid length 4, expected fewer elements in array"},
        DecodeCase{R"({"request":["copy",["a"],"d","skip"]})", PFX "invalid length 4, expected fewer elements in array"},
        DecodeCase{R"({"request":["copy",["a"],"d",null]})", PFX "invalid length 4, expected fewer elements in array"},
        DecodeCase{R"({"request":["copy",["a"],7,"skip"]})", PFX "invalid type: integer `7`, expected a string"},
        // By key, absent or null is "replace"; only its three words pass.
        DecodeCase{R"({"request":{"operation":"copy","sources":[],"destination":"d","on_existing":"Skip"}})",
                   PFX "unknown variant `Skip`, expected one of `replace`, `skip`, `changed`"},
        DecodeCase{R"({"request":{"operation":"copy","sources":[],"destination":"d","on_existing":1}})",
                   PFX "invalid type: integer `1`, expected a string"},
        DecodeCase{R"({"request":{"on_existing":"never","sources":[]}})",
                   PFX "unknown variant `never`, expected one of `replace`, `skip`, `changed`"},
        DecodeCase{R"({"request":{"operation":"copy","sources":[],"destination":"d","verify":"true"}})",
                   PFX "invalid type: string \"true\", expected a boolean"},
        DecodeCase{R"({"request":{"operation":"copy","sources":[],"destination":"d","verify":1}})",
                   PFX "invalid type: integer `1`, expected a boolean"},
        // verify is by key only too: a fifth value of the array form is refused.
        DecodeCase{R"({"request":["copy",["a"],"d","skip",true]})",
                   PFX "invalid length 5, expected fewer elements in array"},
        DecodeCase{R"({"request":{"sources":[],"destination":"d"}})", PFX "missing field `operation`"},
        DecodeCase{R"({"request":[1,["a"]]})", PFX "invalid type: integer `1`, expected a string"},
        DecodeCase{R"({"request":["copy",[],"d"]})", "ok"}));
#undef PFX

// Path arguments end at the decoding edge if they hold a NUL: the system would
// read them only up to it and act on another place than the one answered.
struct PathCase {
  // Selects the decoder in the test body: "start_operation" takes one branch and any other text
  // the virtual drive one. It is also passed on as the name the error text must contain.
  const char* command;  // start_operation or create_virtual_drive
  const char* args_json;
  const char* expected;                // "ok" or the exact error text
  // The default lets refused rows leave the list out; it is compared only in "ok" rows.
  std::vector<std::string> decoded{};  // ok: sources then destination, or letter then target
};

class PathArgumentDecoding : public testing::TestWithParam<PathCase> {};

// Both decoders' results are brought into one list of strings, so a single comparison serves two
// request types.
TEST_P(PathArgumentDecoding, RefusesNulAndKeepsEveryOtherCharacter) {
  const auto& c = GetParam();
  CallArgs args{Json::parse(c.args_json)};
  // Starts out holding an empty list, a success, so every branch below has to assign it before the
  // checks.
  std::expected<std::vector<std::string>, ArgError> decoded;
  if (std::string(c.command) == "start_operation") {
    if (auto request = decode_operation_request(args, c.command)) {
      // The destination goes last, behind the sources. In the row with five odd source names the
      // list therefore has six strings, ending in the one that starts with "/d".
      request->sources.push_back(request->destination);
      decoded = request->sources;
    } else {
      // A variable declared in an if condition is still in scope in its else, which is what lets
      // the error be read here.
      decoded = std::unexpected(request.error());
    }
  } else {
    if (auto request = decode_virtual_drive_request(args, c.command))
      decoded = std::vector<std::string>{request->letter, request->target};
    else
      decoded = std::unexpected(request.error());
  }
  if (std::string(c.expected) == "ok") {
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    // std::string equality covers the full length, so a NUL inside a value, as in the last row's
    // letter, is compared too and does not end the comparison.
    EXPECT_EQ(*decoded, c.decoded);
  } else {
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), c.expected);
  }
}

// These three are literals to be joined around the quoted value: prefix, then the string as the
// error shows it, then NO_NUL.
#define OP "invalid args `request` for command `start_operation`: invalid value: "
#define VD "invalid args `request` for command `create_virtual_drive`: invalid value: "
#define NO_NUL ", expected a path without NUL characters"
using namespace std::string_literals;
INSTANTIATE_TEST_SUITE_P(
    Table, PathArgumentDecoding,
    testing::Values(
        PathCase{"start_operation", R"({"request":{"operation":"copy","sources":["/a","/b\u0000c"],"destination":"/d"}})",
                 OP "string \"/b\\0c\"" NO_NUL},
        PathCase{"start_operation", R"({"request":["copy",["\u0000"],"/d"]})", OP "string \"\\0\"" NO_NUL},
        PathCase{"start_operation", R"({"request":{"operation":"copy","sources":["/a"],"destination":"/d\u0000"}})",
                 OP "string \"/d\\0\"" NO_NUL},
        PathCase{"start_operation", R"({"request":["move",["/a"],"C:\\x\u0000\\y"]})",
                 OP "string \"C:\\\\x\\0\\\\y\"" NO_NUL},
        // Members are judged in the order they arrived: the first problem is the answer.
        PathCase{"start_operation", R"({"request":{"destination":"/d\u0000","sources":7,"operation":"copy"}})",
                 OP "string \"/d\\0\"" NO_NUL},
        PathCase{"start_operation", R"({"request":{"sources":["/a\u0000",7],"destination":"/d","operation":"copy"}})",
                 OP "string \"/a\\0\"" NO_NUL},
        PathCase{"create_virtual_drive", R"({"request":{"letter":"Z:","target":"/x\u0000/y"}})",
                 VD "string \"/x\\0/y\"" NO_NUL},
        PathCase{"create_virtual_drive", R"({"request":["Z:","\u0000C:\\x"]})", VD "string \"\\0C:\\\\x\"" NO_NUL},
        // Odd but legal names arrive byte for byte; the two characters "\0" are not a NUL.
        PathCase{"start_operation",
                 R"({"request":{"operation":"copy","sources":[" /a b ","/tab\there","/ctl\u0001","/q\"uo'te","/lit\\0"],"destination":"/d\u00f1 %PATH% "}})",
                 "ok", {" /a b ", "/tab\there", "/ctl\x01", "/q\"uo'te", "/lit\\0", "/d\u00f1 %PATH% "}},
        PathCase{"create_virtual_drive", R"({"request":["Z:","C:\\Carpeta \u65e5\u672c\\fin. "]})", "ok",
                 {"Z:", "C:\\Carpeta \u65e5\u672c\\fin. "}},
        // A letter is not a path: the letter rule answers for what it holds.
        PathCase{"create_virtual_drive", R"({"request":["Z\u0000","/x"]})", "ok", {"Z\0"s, "/x"}}));
#undef OP
#undef VD
#undef NO_NUL

// Covers the two optional members: absent and null must give the same result, on_existing replace
// and verify false, and the order of the keys must not matter. The array form has no place for
// either, so its row expects both defaults.
TEST(CallArgs, OnExistingAndVerifyHaveTheirDefaultsAndReadTheirValues) {
  struct Case {
    const char* request;
    OnExisting expected;
    // Defaulted so that rows about on_existing alone also check that verify stays off.
    bool verify = false;
  };
  const Case cases[] = {
      {R"({"operation":"copy","sources":["a"],"destination":"d"})", OnExisting::replace},
      {R"({"operation":"copy","sources":["a"],"destination":"d","on_existing":null})", OnExisting::replace},
      {R"({"operation":"copy","sources":["a"],"destination":"d","on_existing":"replace"})", OnExisting::replace},
      {R"({"on_existing":"skip","operation":"move","sources":["a"],"destination":"d"})", OnExisting::skip},
      {R"({"operation":"copy","sources":["a"],"destination":"d","on_existing":"changed"})", OnExisting::changed},
      {R"({"operation":"copy","sources":["a"],"destination":"d","verify":true})", OnExisting::replace, true},
      {R"({"operation":"copy","sources":["a"],"destination":"d","verify":false})", OnExisting::replace, false},
      {R"({"operation":"copy","sources":["a"],"destination":"d","verify":null})", OnExisting::replace, false},
      {R"({"verify":true,"on_existing":"changed","operation":"copy","sources":["a"],"destination":"d"})",
       OnExisting::changed, true},
      {R"(["copy",["a"],"d"])", OnExisting::replace},
  };
  for (const auto& c : cases) {
    Json args = Json::object();
    // Rows hold only the inner request; it is put under the key the decoder looks up.
    args["request"] = Json::parse(c.request);
    auto request = decode_operation_request(CallArgs{args}, "start_operation");
    // An assertion, not an expectation: the lines after it dereference the result, which must hold
    // a value. The first refused row thus ends the whole test.
    ASSERT_TRUE(request) << c.request << ": " << request.error();
    EXPECT_EQ(request->on_existing, c.expected) << c.request;
    EXPECT_EQ(request->verify, c.verify) << c.request;
    // Every row sends "d", so this shows that the optional members do not disturb a required one.
    EXPECT_EQ(request->destination, "d") << c.request;
  }
}

// The grouping starts at five digits: 1234 stays "1234" while 12345 becomes "12.345". With capped
// set, the text gains "más de " but the count itself remains the plain number.
TEST(ConflictReportRecord, CountTextGroupsThousandsAndSaysWhenCountingStopped) {
  struct Case {
    ConflictReport report;
    const char* json;
  };
  // Reports are filled by position, so the last row has to give the fourth value to reach the
  // fifth, which comes out as "folders":2. Rows that stop after three values expect folders 0.
  const Case cases[] = {
      {{0, {}, false}, R"({"count":0,"examples":[],"capped":false,"count_text":"0","folders":0})"},
      {{3, {"a.txt", "Fotos/b.jpg"}, false},
       R"({"count":3,"examples":["a.txt","Fotos/b.jpg"],"capped":false,"count_text":"3","folders":0})"},
      {{1234, {}, false}, R"({"count":1234,"examples":[],"capped":false,"count_text":"1234","folders":0})"},
      {{12345, {}, false}, R"({"count":12345,"examples":[],"capped":false,"count_text":"12.345","folders":0})"},
      {{100000, {}, false}, R"({"count":100000,"examples":[],"capped":false,"count_text":"100.000","folders":0})"},
      {{100000, {}, true}, R"({"count":100000,"examples":[],"capped":true,"count_text":"más de 100.000","folders":0})"},
      {{3, {"a.txt"}, false, kConflictCountLimit, 2},
       R"({"count":3,"examples":["a.txt"],"capped":false,"count_text":"3","folders":2})"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_compact_text(to_json(c.report)), c.json);
}

TEST(CallArgs, ByteAndMissingKeyDetailsNameTheCommandAndKey) {
  // The object is empty as well, so a decoder that looked for the key first would answer "missing
  // required key". The expected text shows that the bytes flag is judged before that.
  CallArgs bytes{Json::object(), true};
  EXPECT_EQ(decode_string_arg(bytes, "open_virtual_drive", "letter").error(),
            "invalid args `letter` for command `open_virtual_drive`: command open_virtual_drive expected a value "
            "for key letter but the IPC call used a bytes payload");
  EXPECT_EQ(decode_string_arg(CallArgs{}, "open_virtual_drive", "letter").error(),
            "invalid args `letter` for command `open_virtual_drive`: command open_virtual_drive missing required key "
            "letter");
  EXPECT_EQ(decode_string_arg(CallArgs{Json::parse(R"({"letter":5})")}, "remove_virtual_drive", "letter").error(),
            "invalid args `letter` for command `remove_virtual_drive`: invalid type: integer `5`, expected a string");
}

TEST(CallArgs, VirtualDriveRequestTexts) {
  // Prepended through std::string below, since two const char* cannot be added.
  const char* pfx = "invalid args `request` for command `create_virtual_drive`: ";
  auto decode = [](const char* json) {
    return decode_virtual_drive_request(CallArgs{Json::parse(json)}, "create_virtual_drive");
  };
  auto ok = decode(R"({"request":["Z:","C:\\x"]})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->letter, "Z:");
  EXPECT_EQ(ok->target, "C:\\x");
  // The target is present and valid, so the only thing left to report is the absent letter.
  EXPECT_EQ(decode(R"({"request":{"target":"t"}})").error(), std::string(pfx) + "missing field `letter`");
  EXPECT_EQ(decode(R"({"request":["Z:"]})").error(),
            std::string(pfx) + "invalid length 1, expected struct VirtualDriveRequest with 2 elements");
  EXPECT_EQ(decode(R"({"request":7})").error(),
            std::string(pfx) + "invalid type: integer `7`, expected struct VirtualDriveRequest");
}

// Keeps each event in the order sent, for the test to read afterwards. It has no lock, so events
// must be sent from one thread at a time and read once sending is over.
class RecordingSink : public EventSink {
 public:
  void emit(std::string_view event, std::string payload) override {
    // The name arrives as a view and is copied, because the characters behind it need not outlive
    // the call; the payload is owned here and can be moved.
    events.emplace_back(std::string(event), std::move(payload));
  }
  std::vector<std::pair<std::string, std::string>> events;
};

TEST(EventSenders, PayloadsAreCompactWithPercentRules) {
  auto sink = std::make_shared<RecordingSink>();
  // The handle shares the sink with the test, which reads the events through its own pointer.
  AppHandle app(sink);
  // The three calls cover the percent rules: a total of 0 gives 0.0 instead of a division by zero,
  // 150 of 100 is held at 100.0 while processed_bytes still says 150, and 1 of 3 gives an
  // unrounded fraction.
  emit_progress(app, 0, 0, "Calculando tamano total...", 0);
  emit_progress(app, 150, 100, "x", 7);
  emit_progress(app, 1, 3, "y", 1, 4, 1, 1);
  emit_log(app, "Procesado: a\"b", LogKind::item);
  emit_finished(app, true, 2, 4096, 1);
  // Has to stop the test on a wrong count, as the lines below index up to events[4].
  ASSERT_EQ(sink->events.size(), 5u);
  EXPECT_EQ(sink->events[0].first, "operation://progress");
  // Percent and text first, as always; the byte counts behind them after.
  EXPECT_EQ(sink->events[0].second,
            R"({"percent":0.0,"text":"Calculando tamano total...","processed_bytes":0,"total_bytes":0,"files_done":0,"total_files":0,"kept_bytes":0,"kept_files":0})");
  EXPECT_EQ(sink->events[1].second, R"({"percent":100.0,"text":"x","processed_bytes":150,"total_bytes":100,"files_done":7,"total_files":0,"kept_bytes":0,"kept_files":0})");
  // This comparison allows a few units in the last place, but the text below does not. Dividing
  // first and then multiplying by 100 prints 33.33333333333333; computing 100.0 / 3.0 would end in
  // a different digit.
  EXPECT_DOUBLE_EQ(Json::parse(sink->events[2].second)["percent"].get<double>(), 1.0 / 3.0 * 100.0);
  EXPECT_EQ(sink->events[2].second,
            R"({"percent":33.33333333333333,"text":"y","processed_bytes":1,"total_bytes":3,"files_done":1,"total_files":4,"kept_bytes":1,"kept_files":1})");
  EXPECT_EQ(sink->events[3], std::make_pair(std::string("operation://log"),
                                            std::string(R"({"message":"Procesado: a\"b","kind":"item"})")));
  EXPECT_EQ(sink->events[4], std::make_pair(std::string("operation://finished"),
                                            std::string(R"({"success":true,"files":2,"bytes":4096,"verified":1,"failed":[]})")));
}

// A byte that is not valid UTF-8, as a file name may contain, must not cost the whole message.
TEST(EventSenders, InvalidUtf8InATextIsReplacedNotThrown) {
  auto sink = std::make_shared<RecordingSink>();
  emit_log(AppHandle(sink), std::string("Procesado: a\xff", 13), LogKind::error);
  ASSERT_EQ(sink->events.size(), 1u);
  // The lone 0xFF comes out as EF BF BD, the UTF-8 form of the replacement character U+FFFD, and
  // the text before it is unchanged.
  EXPECT_EQ(sink->events[0].second, "{\"message\":\"Procesado: a\xEF\xBF\xBD\",\"kind\":\"error\"}");
}

}  // namespace
}  // namespace ondaria
