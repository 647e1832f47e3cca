// A request's head is judged the same however its bytes are split between
// reads, and ends where the HTTP library's reading ends it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/request_checks.hpp"

namespace ondaria {
namespace {

// Feeds a request head to one scanner as a growing prefix, the way a connection's buffer fills,
// and stops at the first verdict other than incomplete. The split test runs its cases through this
// at several piece sizes, so state kept between scans must not change the answer; the other test
// parses one finished head and reads its fields back. The piece size must be above zero, or the
// prefix would never grow.
HeadScan scan_in_pieces(const std::string& bytes, std::size_t piece) {
  HeadScanner scanner;
  HeadScan scan;
  for (std::size_t have = 0; have < bytes.size() && scan.verdict == HeadVerdict::incomplete;) {
    have = std::min(bytes.size(), have + piece);
    // The scanner gets everything received so far, not just the new bytes.
    scan = scanner.scan(std::string_view(bytes).substr(0, have));
  }
  return scan;
}

TEST(RequestHead, TheVerdictDoesNotDependOnHowTheBytesCame) {
  const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    HeadVerdict verdict;
    // Counts bytes through the blank line that ends the head, and is 0 for any verdict but
    // complete. In the first case that is 25 + 2 = 27, leaving "body" out.
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"whole, with the body's start after it", get + "\r\nbody", HeadVerdict::complete, get.size() + 2},
      {"bare LF lines are not its end", get + "X: a\n\n\r\n", HeadVerdict::complete, get.size() + 8},
      {"a blank CRLF line only", "GET / HTTP/1.1\r\n\r\n", HeadVerdict::complete, 18},
      {"not yet ended", get + "X-Half: a", HeadVerdict::incomplete, 0},
      {"request line past 8 KiB", "GET /" + std::string(9000, 'a'), HeadVerdict::line_too_long, 0},
      {"header line past 8 KiB", get + "X: " + std::string(9000, 'a'), HeadVerdict::headers_too_large, 0},
      {"two Host", get + "HOST: y\r\n\r\n", HeadVerdict::ambiguous, 0},
      {"two Content-Length", get + "Content-Length: 1\r\ncontent-length: 2\r\n\r\n", HeadVerdict::ambiguous, 0},
      // The library skips a line without CR, so its Host is not a second one.
      {"a skipped line's Host", get + "Host: y\n\r\n", HeadVerdict::complete, get.size() + 10},
      {"a name with a blank before its colon", get + "Host : y\r\n\r\n", HeadVerdict::complete, get.size() + 12},
  };
  for (const auto& c : cases)
    for (std::size_t piece : {c.bytes.size(), std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      const HeadScan scan = scan_in_pieces(c.bytes, piece);
      EXPECT_EQ(scan.verdict, c.verdict) << c.what << ", in pieces of " << piece;
      EXPECT_EQ(scan.length, c.length) << c.what << ", in pieces of " << piece;
    }
}

TEST(RequestHead, ReadsTargetHeadersAndQuery) {
  // "bad line" ends in a bare LF, so it must be dropped without taking the key header after it
  // along.
  const RequestHead head("GET /events?a=1&key=abc&b HTTP/1.1\r\nHost: x\r\nbad line\nX-Ondaria-Key:  k1 \r\n\r\n");
  EXPECT_EQ(head.method(), "GET");
  EXPECT_EQ(head.target(), "/events?a=1&key=abc&b");
  // The name matches whatever its case, and the blanks around the value are trimmed.
  EXPECT_EQ(head.header("x-ondaria-key"), "k1");
  EXPECT_EQ(head.header("Host"), "x");
  EXPECT_EQ(head.header("bad line"), std::nullopt);
  EXPECT_EQ(head.query_value("key"), "abc");
  // A parameter without "=" is present but empty, unlike an absent one, which gives nullopt.
  EXPECT_EQ(head.query_value("b"), "");
  EXPECT_EQ(head.query_value("c"), std::nullopt);
}

}  // namespace
}  // namespace ondaria
