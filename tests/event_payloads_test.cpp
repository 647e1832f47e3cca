// The senders write each payload by hand; the library's text for the same
// record is the oracle, byte for byte: escapes, ill-formed UTF-8, numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ipc/events.hpp"
#include "ipc/json_text.hpp"
#include "ipc/records.hpp"

namespace ondaria {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

class LastPayload : public EventSink {
 public:
  void emit(std::string_view event, std::string payload) override {
    name = event;
    text = std::move(payload);
  }
  std::string name;
  std::string text;
};

struct Sent {
  std::shared_ptr<LastPayload> sink = std::make_shared<LastPayload>();
  AppHandle app{sink};
};

std::string shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::string library_string(const std::string& text) { return to_compact_text(Json(text)); }

std::string hand_string(const std::string& text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

// Texts that are hard to escape: every control character, the two escaped
// printable ones, DEL, accents and emoji, and each way UTF-8 can be ill formed.
const std::vector<std::string> kTexts = [] {
  std::vector<std::string> texts = {
      "",
      "Copiando C:\\datos\\informe \"final\".pdf",
      "a/b\\c\"d'e",
      std::string("nul\0here", 8),
      "\b\t\n\f\r\x0b\x1f\x7f",
      "Año, canción, 日本語, 😀 and \xF4\x8F\xBF\xBF",
      "\xFF",
      "a\x80z",
      "\xC0\x80",                  // overlong NUL
      "\xC1\xBF",                  // overlong
      "\xE0\x80\x80",              // overlong three-byte
      "\xE0\x9F\xBF",              // overlong three-byte, top of the range
      "\xED\xA0\x80",              // a surrogate
      "\xED\x9F\xBF",              // just below the surrogates: well formed
      "\xF0\x8F\xBF\xBF",          // overlong four-byte
      "\xF4\x90\x80\x80",          // past U+10FFFF
      "\xF5\x80\x80\x80",
      "end \xE2\x82",              // cut at the end
      "end \xF0\x9F\x98",          // cut at the end, three of four
      "\xE2\x82" "A",              // cut before an ASCII byte
      "\xF0\x9F\x98\"",            // cut before a quote, which is escaped
      "\xE2\x28\xA1",              // a bad second byte, then a stray continuation
      "\xC3\xC3\xA9",              // a lead byte where a continuation belongs
      "\xF0\x9F\x98\x80\x80",      // a stray continuation after a whole emoji
      "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80",  // the edges of each length
  };
  for (int c = 0; c < 0x20; ++c) texts.push_back("[" + std::string(1, static_cast<char>(c)) + "]");
  texts.push_back(std::string(3000, 'x') + "\xFF" + std::string(3000, '\xC3') + "\"");  // longer than the library's buffer
  return texts;
}();

TEST(EventPayloads, StringsAreWrittenAsTheLibraryWritesThem) {
  for (const auto& text : kTexts) EXPECT_EQ(hand_string(text), library_string(text)) << shown(text);
}

// Short strings drawn from the bytes that matter, many times over: any
// disagreement about where an ill-formed stretch ends shows here.
TEST(EventPayloads, RandomByteStringsAreWrittenAsTheLibraryWritesThem) {
  const unsigned char alphabet[] = {'a',  '"',  '\\', 0x00, 0x1F, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                    0xC0, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
  std::mt19937 random(35);
  std::uniform_int_distribution<std::size_t> length(0, 8), pick(0, sizeof alphabet - 1);
  for (int i = 0; i < 50'000; ++i) {
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) text.push_back(static_cast<char>(alphabet[pick(random)]));
    ASSERT_EQ(hand_string(text), library_string(text)) << shown(text);
  }
}

TEST(EventPayloads, NumbersAreWrittenAsTheLibraryWritesThem) {
  const std::vector<double> doubles = {
      0.0, -0.0, 100.0, 1.0 / 3.0 * 100.0, 50.0, 0.1, 1e-5, 1.5e-7, 5e-324, 2.2250738585072014e-308,
      1e15, 1e16, 123456789012345.6, 1e300, -42.5, 3.8190954773869348,
      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  for (double value : doubles) {
    std::string out;
    append_json_number(out, value);
    EXPECT_EQ(out, to_compact_text(Json(value))) << value;
  }
  for (std::uint64_t value : {std::uint64_t{0}, std::uint64_t{9}, std::uint64_t{10}, std::uint64_t{4096}, kMax}) {
    std::string out;
    append_json_number(out, value);
    EXPECT_EQ(out, to_compact_text(Json(value)));
  }
}

struct ProgressCase {
  std::uint64_t processed, total;
  std::string text;
  std::uint64_t files_done = 0, total_files = 0, kept_bytes = 0, kept_files = 0;
};

TEST(EventPayloads, ProgressIsTheRecordsTextByteForByte) {
  const std::vector<ProgressCase> cases = {
      {0, 0, "Calculando tamano total..."},
      {0, 5, "Copiando a"},
      {1, 3, "un tercio", 1, 4, 1, 1},
      {2, 3, "dos tercios"},
      {100, 100, "Completado", 7, 7},
      {150, 100, "mas de lo contado"},
      {1, 10'000'000, "diminuto"},  // 1e-05: the exponent form
      {1, kMax, "casi nada"},
      {kMax - 1, kMax, "casi todo", kMax, kMax, kMax, kMax},
      {kMax, kMax, "todo"},
      {38, 995, "una cifra mas que la forma mas corta"},
      {120, 374, "otra asi"},
      {123'456'789, 1'000'000'000, "Copiando \"C:\\x\\y\"\t\xFF\xC3\xA9"},
  };
  for (const auto& c : cases) {
    Sent sent;
    emit_progress(sent.app, c.processed, c.total, c.text, c.files_done, c.total_files, c.kept_bytes, c.kept_files);
    EXPECT_EQ(sent.sink->name, kProgressEvent);
    EXPECT_EQ(sent.sink->text,
              to_compact_text(to_json(ProgressPayload{progress_percent(c.processed, c.total), c.text, c.processed,
                                                      c.total, c.files_done, c.total_files, c.kept_bytes,
                                                      c.kept_files})))
        << c.processed << "/" << c.total << " " << shown(c.text);
  }
}

TEST(EventPayloads, RandomPercentsAreTheRecordsText) {
  std::mt19937_64 random(35);
  for (int i = 0; i < 100'000; ++i) {
    const std::uint64_t total = random() >> (random() % 64);
    const std::uint64_t processed = total == 0 ? 0 : random() % total;
    Sent sent;
    emit_progress(sent.app, processed, total, "p", 0);
    ASSERT_EQ(sent.sink->text, to_compact_text(to_json(ProgressPayload{progress_percent(processed, total), "p",
                                                                         processed, total})))
        << processed << "/" << total;
  }
}

TEST(EventPayloads, LogLinesAndTheEndAreTheRecordsText) {
  const LogKind kinds[] = {LogKind::info,    LogKind::item,    LogKind::error, LogKind::fatal,
                           LogKind::stopped, LogKind::summary, LogKind::skipped, LogKind::link,
                           LogKind::special, LogKind::unsafe_entry, LogKind::not_zip};
  std::size_t k = 0;
  for (const auto& text : kTexts) {
    const LogKind kind = kinds[k++ % std::size(kinds)];
    Sent sent;
    emit_log(sent.app, text, kind);
    EXPECT_EQ(sent.sink->name, kLogEvent);
    EXPECT_EQ(sent.sink->text, to_compact_text(to_json(LogPayload{text, kind}))) << shown(text);
  }
  for (bool success : {true, false})
    for (std::uint64_t n : {std::uint64_t{0}, std::uint64_t{4096}, kMax}) {
      Sent sent;
      const std::vector<std::string> failed =
          n == 0 ? std::vector<std::string>{} : std::vector<std::string>{"/datos/a", "C:\\\"raro\"\n", "\xc3\xb1"};
      emit_finished(sent.app, success, n, kMax - n, n / 2, failed);
      EXPECT_EQ(sent.sink->name, kFinishedEvent);
      EXPECT_EQ(sent.sink->text, to_compact_text(to_json(FinishedPayload{success, n, kMax - n, n / 2, failed})));
    }
  // A scan's result comes after the usual members; its folder is any name.
  const ScanSummary scans[] = {{0, 0, std::nullopt, 0, {}},
                               {3, 412, "C:\\datos\\a\u00f1o \"x\"", 2, {{412, "C:\\datos\\x"}}},
                               {kMax, kMax, "/tmp/\xFF\xC3\xA9", kMax, {{kMax, "/a\xFF"}, {300, "\"b\""}}}};
  for (const ScanSummary& scan : scans) {
    Sent sent;
    emit_finished(sent.app, true, 0, 0, 0, {}, &scan);
    EXPECT_EQ(sent.sink->text, to_compact_text(to_json(FinishedPayload{true, 0, 0, 0, {}, scan})));
  }
}

TEST(EventPayloads, ProgressByEntriesTakesItsPercentFromTheEntries) {
  struct Case {
    std::uint64_t processed, total, done, entries;
    double percent;
  };
  const Case cases[] = {{0, 0, 0, 0, 0.0}, {0, 0, 1, 4, 25.0}, {900, 1000, 1, 4, 25.0}, {5, 5, 9, 3, 100.0}};
  for (const auto& c : cases) {
    Sent sent;
    emit_progress_by_entries(sent.app, c.processed, c.total, "Eliminando: x", c.done, c.entries);
    EXPECT_EQ(sent.sink->text, to_compact_text(to_json(ProgressPayload{c.percent, "Eliminando: x", c.processed,
                                                                         c.total, c.done, c.entries, 0, 0})));
  }
}

}  // namespace
}  // namespace ondaria
