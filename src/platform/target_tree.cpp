/*
 * Builds the two refusal errors of a target and recognises them again by their kind alone, so the
 * message texts can be reworded without affecting any check made here.
 */
#include "platform/target_tree.hpp"

namespace ondaria::fs {

namespace {
constexpr const char* kTargetIsLink = "el destino es un enlace y no se sigue";
constexpr const char* kTargetExists = "el destino ya existe y no se reemplaza";
}

Error target_is_link() { return error_of_kind(ErrorKind::target_is_link, kTargetIsLink); }

bool is_target_is_link(const Error& error) { return error.kind == ErrorKind::target_is_link; }

Error target_exists() { return error_of_kind(ErrorKind::target_exists, kTargetExists); }

bool is_target_exists(const Error& error) { return error.kind == ErrorKind::target_exists; }

}  // namespace ondaria::fs
