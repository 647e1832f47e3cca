/*
 * Builds the record afresh on each call from fixed texts, with the version taken from
 * ONDARIA_VERSION.
 */
#include "app/about_info.hpp"

#include "ondaria_version.hpp"

namespace ondaria {

AboutInfo about_info() {
  return AboutInfo{
      .name = "Ondaria",
      .version = ONDARIA_VERSION,
      .copyright = "(c) 2026 Los autores de Ondaria",
      .license = "MIT",
      .website = "https://ondaria.app",
  };
}

}  // namespace ondaria
