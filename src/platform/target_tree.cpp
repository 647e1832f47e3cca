#include "platform/target_tree.hpp"

namespace ondaria::fs {

namespace {
constexpr const char* kTargetIsLink = "el destino es un enlace y no se sigue";
constexpr const char* kTargetExists = "el destino ya existe y no se reemplaza";
}

Error target_is_link() { return plain_error(kTargetIsLink); }

bool is_target_is_link(const Error& error) { return error.os_code == 0 && error.text == kTargetIsLink; }

Error target_exists() { return plain_error(kTargetExists); }

bool is_target_exists(const Error& error) { return error.os_code == 0 && error.text == kTargetExists; }

}  // namespace ondaria::fs
