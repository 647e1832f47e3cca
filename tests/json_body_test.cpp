/*
 * Checks that parse_json_body answers too_deep for text nested past kMaxJsonDepth, malformed for
 * the broken shallow texts, and otherwise the same value as Json::parse. One table drives these
 * cases, its deep inputs built by a small helper. A second test pins the member order and the
 * wording of both errors.
 */
#include <gtest/gtest.h>

#include <string>

#include "ipc/json_body.hpp"

namespace ondaria {
namespace {

// Wraps a single 0 in `levels` pairs, so nested(2) gives [[0]]; with zero levels the text is just
// 0.
std::string nested(std::size_t levels, const std::string& open = "[", const std::string& close = "]") {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += open;
  text += "0";
  for (std::size_t i = 0; i < levels; ++i) text += close;
  return text;
}

TEST(JsonBody, DepthIsCountedOnBracketsOutsideStringsOnly) {
  struct Case {
    std::string name;
    std::string text;
    // Empty means the text must be accepted.
    std::optional<JsonBodyError> error;
  };
  const std::string deep_in_object = R"({"a":)" + nested(kMaxJsonDepth) + R"(,"b":0})";
  const Case cases[] = {
      {"at the limit", nested(kMaxJsonDepth), std::nullopt},
      {"one level past it", nested(kMaxJsonDepth + 1), JsonBodyError::too_deep},
      {"objects count as arrays do", nested(kMaxJsonDepth + 1, R"({"k":)", "}"), JsonBodyError::too_deep},
      // The object around it is the 513th level; the member after it is
      // what made the copy that ran out of stack.
      {"a deep member beside another", deep_in_object, JsonBodyError::too_deep},
      {"far past it", R"({"a":)" + nested(70000) + R"(,"b":0})", JsonBodyError::too_deep},
      {"unclosed, far past it", std::string(70000, '['), JsonBodyError::too_deep},
      {"brackets inside a string", "[\"" + std::string(2000, '[') + "\"]", std::nullopt},
      {"escaped quote, then brackets in the string", R"(["\"[[[[", 1])", std::nullopt},
      {"malformed and shallow", R"({"request":)", JsonBodyError::malformed},
      {"trailing bytes", R"({} x)", JsonBodyError::malformed},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json_body(c.text);
    if (c.error) {
      ASSERT_FALSE(parsed.has_value()) << c.name;
      EXPECT_EQ(parsed.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(parsed.has_value()) << c.name;
      // Json::parse runs for the accepted texts alone, so the ones 70000 levels deep never reach
      // it.
      EXPECT_EQ(*parsed, Json::parse(c.text)) << c.name;
    }
  }
}

TEST(JsonBody, KeepsMemberOrderAndSaysTheLimit) {
  // With z ahead of a, a parser that sorted members would write them back the other way round and
  // fail here.
  auto parsed = parse_json_body(R"({"z":1,"a":[2,{"y":3}]})");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(to_compact_text(*parsed), R"({"z":1,"a":[2,{"y":3}]})");
  EXPECT_EQ(json_body_error_text(JsonBodyError::too_deep),
            "El cuerpo de la peticion anida demasiados niveles (maximo 512)");
  EXPECT_EQ(json_body_error_text(JsonBodyError::malformed), "Argumentos JSON no validos");
}

}  // namespace
}  // namespace ondaria
