/*
 * Turns the argument object of one call into records, strings or lists, or into one complete error
 * text. A decoder first takes its member with find_arg; for a record, decode_struct then checks
 * the value against a table of fields and returns pointers into the caller's Json. Values are
 * copied out only after these checks, so the get calls in the decoders meet the type they ask for.
 * Checks answer with an optional text, empty when the value is good, and arg_error puts the key
 * and the command in front of the first problem.
 */
#include "ipc/call_args.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

namespace ondaria {
namespace {

// Debug-style quoting of a received string: the page sees exactly which text arrived.
std::string quote_for_message(const std::string& s) {
  std::string out = "\"";
  // Bytes are read unsigned: where char is signed, a UTF-8 byte such as 0xC3 would be negative,
  // pass the 0x20 test below and be escaped instead of copied.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Fixed notation keeps exponents out: 1e3 becomes 1000 and then 1000.0, while 2.5 stays as it is.
// The buffer holds any finite double, since the largest has 309 digits and the smallest need fewer
// than 330 characters.
std::string float_text(double v) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string text = ec == std::errc{} ? std::string(buf, end) : std::to_string(v);
  // Only text made of digits and a minus sign gets the suffix; inf or nan would pass unchanged.
  if (text.find_first_of(".") == std::string::npos && text.find_first_not_of("-0123456789") == std::string::npos)
    text += ".0";  // a whole float still reads as a float
  return text;
}

// A path is a string the system will read only up to its first NUL: one
// holding a NUL would name a different place than the one answered.
enum class FieldKind { string, path, path_sequence, on_existing, boolean };

// The order of a field table matters twice: it is the order of the values in the array form, and
// the decoders pick their results by the same index.
struct Field {
  std::string_view name;
  FieldKind kind;
  // Added after the record's first form: read only by key, absent (or null)
  // takes the default. The array form keeps the first form's values.
  bool by_key_only = false;
};

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

// Gives the problem, or nothing when the value is good. The type comes first because get_ref
// throws on anything but a string.
std::optional<std::string> check_string(const Json& value, bool is_path) {
  if (!value.is_string()) return invalid_type(value, "a string");
  if (is_path && value.get_ref<const std::string&>().find('\0') != std::string::npos)
    return "invalid value: " + describe_json_value(value) + ", expected a path without NUL characters";
  return std::nullopt;
}

// Checks one value against its field kind; the first problem is the answer.
std::optional<std::string> check_field(const Json& value, FieldKind kind) {
  if (kind == FieldKind::on_existing) {
    if (auto problem = check_string(value, false)) return problem;
    if (!parse_on_existing(value.get_ref<const std::string&>()))
      return "unknown variant `" + value.get<std::string>() + "`, expected one of `replace`, `skip`, `changed`";
    return std::nullopt;
  }
  if (kind == FieldKind::boolean) {
    if (!value.is_boolean()) return invalid_type(value, "a boolean");
    return std::nullopt;
  }
  // Besides the sequence, only string and path are left here, and they differ just in the NUL
  // check.
  if (kind != FieldKind::path_sequence) return check_string(value, kind == FieldKind::path);
  if (!value.is_array()) return invalid_type(value, "a sequence");
  // Stops at the first bad element, and the text describes that element rather than the array; an
  // empty array passes.
  for (const auto& element : value)
    if (auto problem = check_string(element, true)) return problem;
  return std::nullopt;
}

// Decodes a record given as an object or as an array of the values of its
// first form, in field order. On success every such field is present and of
// its kind; a by-key one that is absent or null is nullptr.
std::expected<std::vector<const Json*>, std::string> decode_struct(const Json& value, std::string_view struct_name,
                                                                   std::span<const Field> fields) {
  // One slot per field, in table order, pointing into value: the pointers hold only while the
  // caller's Json lives unchanged.
  std::vector<const Json*> found(fields.size(), nullptr);
  if (value.is_object()) {
    // Members are examined in the order they arrived, as a streaming reader would.
    for (auto it = value.begin(); it != value.end(); ++it) {
      // A key that matches no field is passed over without an error.
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (it.key() != fields[i].name) continue;
        // Null counts as absent here, so the slot stays nullptr and the decoder keeps the record's
        // default. For a required field null goes on to check_field and is refused by type.
        if (fields[i].by_key_only && it.value().is_null()) continue;
        if (auto problem = check_field(it.value(), fields[i].kind)) return std::unexpected(*problem);
        found[i] = &it.value();
      }
    }
    // Runs after all members were examined, so a member of the wrong kind is reported before a
    // missing one; of several missing, the first in table order is named.
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (!found[i] && !fields[i].by_key_only)
        return std::unexpected("missing field `" + std::string(fields[i].name) + "`");
    return found;
  }
  if (value.is_array()) {
    const std::size_t n = value.size();
    // By-key fields have no place in the array form: the five fields of OperationRequest leave
    // three positions.
    const auto positional = static_cast<std::size_t>(
        std::ranges::count_if(fields, [](const Field& field) { return !field.by_key_only; }));
    // Values are examined in order before their count, as a streaming reader would.
    for (std::size_t i = 0, at = 0; i < fields.size(); ++i) {
      if (fields[i].by_key_only) continue;
      // For an OperationRequest array of two good values, both are taken, then at and n are both 2
      // and the answer is invalid length 2 with 3 elements expected. A bad value among the two
      // would be reported instead.
      if (at >= n)
        return std::unexpected("invalid length " + std::to_string(n) + ", expected struct " +
                               std::string(struct_name) + " with " + std::to_string(positional) + " elements");
      if (auto problem = check_field(value[at], fields[i].kind)) return std::unexpected(*problem);
      // The index at moves only when a value is taken, so a by-key field placed between others
      // would not shift the positions.
      found[i] = &value[at++];
    }
    // Reached only when every position holds a good value. Four values for OperationRequest fail
    // here, even if the fourth would suit on_existing.
    if (n > positional)
      return std::unexpected("invalid length " + std::to_string(n) + ", expected fewer elements in array");
    return found;
  }
  return std::unexpected(invalid_type(value, "struct " + std::string(struct_name)));
}

std::string arg_error(std::string_view key, std::string_view command, const std::string& detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + detail;
}

// The member of the argument object named `key`, or the argument error.
std::expected<const Json*, ArgError> find_arg(const CallArgs& args, std::string_view command, std::string_view key) {
  const std::string c(command), k(key);
  // The flag wins over the object: once it is set, no member is looked up.
  if (args.bytes_payload)
    return std::unexpected(arg_error(key, command,
                                     "command " + c + " expected a value for key " + k +
                                         " but the IPC call used a bytes payload"));
  if (args.object.is_object()) {
    auto it = args.object.find(k);
    // A member that is null is still found, and the decoder then refuses it by type. The pointer
    // leads into args, which must outlive its use.
    if (it != args.object.end()) return &*it;
  }
  // A value that is not an object ends here too, as a missing key.
  return std::unexpected(arg_error(key, command, "command " + c + " missing required key " + k));
}

}  // namespace

// The match is case-sensitive, so "Replace" gives nothing. The message in check_field lists the
// same three names and has to change along with them.
std::optional<OnExisting> parse_on_existing(std::string_view text) {
  if (text == "replace") return OnExisting::replace;
  if (text == "skip") return OnExisting::skip;
  if (text == "changed") return OnExisting::changed;
  return std::nullopt;
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    // The library's parser stores a whole number without a minus sign as unsigned, so 5 comes here
    // and -5 goes to the next case.
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + quote_for_message(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "bytes";
  }
}

std::expected<OperationRequest, ArgError> decode_operation_request(const CallArgs& args, std::string_view command) {
  static constexpr std::array<Field, 5> fields{{{"operation", FieldKind::string},
                                                {"sources", FieldKind::path_sequence},
                                                {"destination", FieldKind::path},
                                                {"on_existing", FieldKind::on_existing, true},
                                                {"verify", FieldKind::boolean, true}}};
  auto arg = find_arg(args, command, "request");
  if (!arg) return std::unexpected(arg.error());
  auto values = decode_struct(**arg, "OperationRequest", fields);
  if (!values) return std::unexpected(arg_error("request", command, values.error()));
  OperationRequest request;
  // The first three slots are never null after a success, so they are read without a test.
  request.operation = (*values)[0]->get<std::string>();
  request.sources = (*values)[1]->get<std::vector<std::string>>();
  request.destination = (*values)[2]->get<std::string>();
  // A null slot leaves the value OperationRequest starts with. Otherwise the optional holds a
  // value, since check_field has already run the same parse on this text.
  if (const Json* on_existing = (*values)[3]) request.on_existing = *parse_on_existing(on_existing->get<std::string>());
  if (const Json* verify = (*values)[4]) request.verify = verify->get<bool>();
  return request;
}

std::expected<std::vector<std::string>, ArgError> decode_sources_request(const CallArgs& args,
                                                                         std::string_view command) {
  // As a record with one position it also accepts the array form, [["a","b"]], whose single value
  // is the list.
  static constexpr std::array<Field, 1> fields{{{"sources", FieldKind::path_sequence}}};
  auto arg = find_arg(args, command, "request");
  if (!arg) return std::unexpected(arg.error());
  auto values = decode_struct(**arg, "SourcesRequest", fields);
  if (!values) return std::unexpected(arg_error("request", command, values.error()));
  return (*values)[0]->get<std::vector<std::string>>();
}

std::expected<VirtualDriveRequest, ArgError> decode_virtual_drive_request(const CallArgs& args,
                                                                          std::string_view command) {
  static constexpr std::array<Field, 2> fields{{{"letter", FieldKind::string}, {"target", FieldKind::path}}};
  auto arg = find_arg(args, command, "request");
  if (!arg) return std::unexpected(arg.error());
  auto values = decode_struct(**arg, "VirtualDriveRequest", fields);
  if (!values) return std::unexpected(arg_error("request", command, values.error()));
  return VirtualDriveRequest{(*values)[0]->get<std::string>(), (*values)[1]->get<std::string>()};
}

std::expected<std::string, ArgError> decode_string_arg(const CallArgs& args, std::string_view command,
                                                       std::string_view key) {
  auto arg = find_arg(args, command, key);
  if (!arg) return std::unexpected(arg.error());
  if (!(*arg)->is_string()) return std::unexpected(arg_error(key, command, invalid_type(**arg, "a string")));
  return (*arg)->get<std::string>();
}

std::expected<std::string, ArgError> decode_path_arg(const CallArgs& args, std::string_view command,
                                                     std::string_view key) {
  auto arg = find_arg(args, command, key);
  if (!arg) return std::unexpected(arg.error());
  if (auto problem = check_string(**arg, true)) return std::unexpected(arg_error(key, command, *problem));
  return (*arg)->get<std::string>();
}

std::expected<std::vector<std::string>, ArgError> decode_string_list_arg(const CallArgs& args,
                                                                         std::string_view command,
                                                                         std::string_view key) {
  auto arg = find_arg(args, command, key);
  if (!arg) return std::unexpected(arg.error());
  if (!(*arg)->is_array()) return std::unexpected(arg_error(key, command, invalid_type(**arg, "a sequence")));
  std::vector<std::string> out;
  out.reserve((*arg)->size());
  for (const auto& element : **arg) {
    // One bad element refuses the whole list, and the strings gathered so far are dropped.
    if (!element.is_string()) return std::unexpected(arg_error(key, command, invalid_type(element, "a string")));
    out.push_back(element.get<std::string>());
  }
  return out;
}

}  // namespace ondaria
