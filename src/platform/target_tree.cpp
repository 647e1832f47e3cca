#include "platform/target_tree.hpp"

namespace ondaria::fs {

Error target_is_link(const std::string& below) {
  return plain_error("el destino " + below + " es un enlace y no se sigue");
}

}  // namespace ondaria::fs
