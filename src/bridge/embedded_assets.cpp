/*
 * Finds a built-in file by scanning the list for an exact path, and derives content types from the
 * path's ending alone.
 */
#include "bridge/embedded_assets.hpp"

namespace ondaria {

std::optional<EmbeddedAsset> find_asset(std::string_view path) {
  if (path == "/") path = "/index.html";
  for (const auto& asset : embedded_assets())
    if (asset.path == path) return asset;
  return std::nullopt;
}

std::string_view content_type_for(std::string_view path) {
  // Case matters: "/a.js" gives text/javascript, but "/A.JS" falls through to
  // application/octet-stream.
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".js")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  if (path.ends_with(".svg")) return "image/svg+xml";
  if (path.ends_with(".png")) return "image/png";
  return "application/octet-stream";
}

}  // namespace ondaria
