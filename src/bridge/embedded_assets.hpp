#pragma once
// The built page, carried inside the program.
#include <optional>
#include <string_view>
#include <vector>

namespace ondaria {

struct EmbeddedAsset {
  std::string_view path;  // "/index.html", "/assets/index-....js", ...
  std::string_view bytes;
};

// Generated at build time from web/frontendDist.
const std::vector<EmbeddedAsset>& embedded_assets();

// The file served at an exact request path ("/" is "/index.html").
std::optional<EmbeddedAsset> find_asset(std::string_view path);

// Content type by extension: html, js, css, svg; anything else is binary.
std::string_view content_type_for(std::string_view path);

}  // namespace ondaria
