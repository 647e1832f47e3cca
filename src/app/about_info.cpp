#include "app/about_info.hpp"

namespace ondaria {

AboutInfo about_info() {
  return AboutInfo{
      .name = "Ondaria",
      .version = "0.2.0",
      .copyright = "(c) 2026 Los autores de Ondaria",
      .license = "MIT",
      .website = "https://ondaria.app",
  };
}

}  // namespace ondaria
