# project(VERSION) is the only place the version is written. The C++ sources
# and ondaria.rc read it from a generated header; web/package.json carries a
# copy that scripts/version.sh sync rewrites (make does so before building the
# page), and a configure that finds the copy stale stops here, saying so.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.hpp.in ${CMAKE_BINARY_DIR}/generated/ondaria_version.hpp @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)

file(READ ${CMAKE_SOURCE_DIR}/web/package.json _page_manifest)
string(JSON _page_version GET "${_page_manifest}" version)
if(NOT _page_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "web/package.json has version ${_page_version}, project(VERSION) says ${PROJECT_VERSION}: "
                      "run scripts/version.sh sync")
endif()
