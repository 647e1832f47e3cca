#include "platform/target_tree.hpp"

namespace ondaria::fs {

namespace {
constexpr const char* kTargetIsLink = "el destino es un enlace y no se sigue";
}

Error target_is_link() { return plain_error(kTargetIsLink); }

bool is_target_is_link(const Error& error) { return error.os_code == 0 && error.text == kTargetIsLink; }

}  // namespace ondaria::fs
