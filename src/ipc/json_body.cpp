#include "ipc/json_body.hpp"

namespace ondaria {
namespace {

// Walks the body with the library's event parser, which keeps its place in a
// plain list rather than on the stack, and builds nothing: only the depth of
// arrays and objects is followed, and the walk stops at the first level too many.
class DepthProbe {
 public:
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
  bool string(Json::string_t&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool key(Json::string_t&) { return true; }
  bool start_object(std::size_t) { return enter(); }
  bool end_object() { return leave(); }
  bool start_array(std::size_t) { return enter(); }
  bool end_array() { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  bool too_deep() const { return too_deep_; }

 private:
  bool enter() {
    if (++depth_ <= kMaxJsonDepth) return true;
    too_deep_ = true;
    return false;
  }
  bool leave() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace

std::expected<Json, JsonBodyError> parse_json_body(std::string_view text) {
  DepthProbe probe;
  bool well_formed = false;
  try {
    well_formed = Json::sax_parse(text, &probe);
  } catch (const nlohmann::json::exception&) {
  }
  if (probe.too_deep()) return std::unexpected(JsonBodyError::too_deep);
  if (!well_formed) return std::unexpected(JsonBodyError::malformed);
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::unexpected(JsonBodyError::malformed);
  return value;
}

std::string json_body_error_text(JsonBodyError error) {
  switch (error) {
    case JsonBodyError::too_deep:
      return "El cuerpo de la peticion anida demasiados niveles (maximo " + std::to_string(kMaxJsonDepth) + ")";
    case JsonBodyError::malformed: break;
  }
  return "Argumentos JSON no validos";
}

}  // namespace ondaria
