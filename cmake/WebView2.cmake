# The WebView2 host of ondaria.exe. Its SDK (headers and WebView2Loader.dll)
# is restored from NuGet by scripts/setup.sh into build/webview2, at the
# version packaging/webview2/webview2.csproj pins. Without it the program is
# built with the Edge app window alone; ONDARIA_REQUIRE_WEBVIEW2 (set by
# make test and CI) makes that an error instead.
option(ONDARIA_REQUIRE_WEBVIEW2 "Fail when the WebView2 SDK is missing instead of building without its window" OFF)

file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/webview2/webview2.csproj _pin REGEX "Microsoft\\.Web\\.WebView2.*Version=")
string(REGEX REPLACE ".*Version=\"([^\"]+)\".*" "\\1" ONDARIA_WEBVIEW2_VERSION "${_pin}")
set(ONDARIA_WEBVIEW2_SDK "${CMAKE_SOURCE_DIR}/build/webview2/packages/microsoft.web.webview2/${ONDARIA_WEBVIEW2_VERSION}"
    CACHE PATH "The restored Microsoft.Web.WebView2 package")
set(ONDARIA_WEBVIEW2_LOADER "${ONDARIA_WEBVIEW2_SDK}/runtimes/win-x64/native/WebView2Loader.dll")
# The notices of the third-party material in the SDK, shipped beside the loader.
set(ONDARIA_WEBVIEW2_NOTICE "${ONDARIA_WEBVIEW2_SDK}/NOTICE.txt")

if(EXISTS "${ONDARIA_WEBVIEW2_SDK}/build/native/include/WebView2.h" AND EXISTS "${ONDARIA_WEBVIEW2_LOADER}")
  set(ONDARIA_HAS_WEBVIEW2 ON)
  # WebView2.h includes "EventToken.h"; MinGW names it eventtoken.h.
  set(_fixed ${CMAKE_BINARY_DIR}/generated/webview2-include)
  file(WRITE ${_fixed}/EventToken.h.in "#pragma once\n#include <eventtoken.h>\n")
  configure_file(${_fixed}/EventToken.h.in ${_fixed}/EventToken.h COPYONLY)
  add_library(ondaria_webview2_sdk INTERFACE)
  target_include_directories(ondaria_webview2_sdk SYSTEM INTERFACE "${ONDARIA_WEBVIEW2_SDK}/build/native/include" ${_fixed})
  # Beside the programs in the build folder too, where the tests run them.
  configure_file(${ONDARIA_WEBVIEW2_LOADER} ${CMAKE_BINARY_DIR}/WebView2Loader.dll COPYONLY)
  message(STATUS "WebView2 host: SDK ${ONDARIA_WEBVIEW2_VERSION}")
elseif(ONDARIA_REQUIRE_WEBVIEW2)
  message(FATAL_ERROR "The WebView2 SDK is missing from ${ONDARIA_WEBVIEW2_SDK}: run scripts/setup.sh dist (it needs the dotnet client).")
else()
  set(ONDARIA_HAS_WEBVIEW2 OFF)
  message(STATUS "Building ondaria.exe without the WebView2 host (Edge app window only): no SDK in build/webview2, which scripts/setup.sh dist restores with dotnet")
endif()
