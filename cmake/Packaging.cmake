# What gets installed, and the packages CPack makes of it (make dist):
#  - Windows: an NSIS installer (per user, Spanish) and a portable zip;
#  - Linux: a .deb with the programs, the desktop entry and the icons.
# Name, version, publisher and maintainer are set here once; the version is
# project(VERSION).
set(ONDARIA_DIST_DIR "${CMAKE_SOURCE_DIR}/build/dist" CACHE PATH "Where make dist leaves the packages")

set(CPACK_PACKAGE_NAME "Ondaria")
set(CPACK_PACKAGE_VENDOR "Los autores de Ondaria")
set(CPACK_PACKAGE_CONTACT "Los autores de Ondaria <hola@ondaria.app>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Copy, move and unpack ZIP archives in very deep folders")
set(CPACK_PACKAGE_DESCRIPTION "A desktop tool for folders nested too deep for ordinary tools: copy,\n\
move or unpack ZIP archives across very long paths as background jobs, and\n\
map a short name onto a deep folder. The interface is in Spanish.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://ondaria.app")
set(CPACK_OUTPUT_FILE_PREFIX "${ONDARIA_DIST_DIR}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/cpack")
set(CPACK_STRIP_FILES ON)
# Packing installs only the programs: it need not build the test suites first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# Per-generator names (the installer's "-setup") are set when CPack runs.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_SOURCE_DIR}/packaging/per_generator.cmake")

if(WIN32)
  foreach(program ondaria ondaria-serve)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION .)
    endif()
  endforeach()

  # The loader of the WebView2 window beside the program, and the notices of
  # what the Windows programs carry, also shown by the installer.
  if(ONDARIA_HAS_WEBVIEW2)
    install(FILES ${ONDARIA_WEBVIEW2_LOADER} DESTINATION .)
    install(FILES ${ONDARIA_WEBVIEW2_NOTICE} DESTINATION . RENAME WebView2-NOTICE.txt)
  endif()
  file(READ ${CMAKE_SOURCE_DIR}/packaging/copyright _notices)
  string(REPLACE "\n" "\r\n" _notices "${_notices}")
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/LICENCIAS.txt "${_notices}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/copyright)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/LICENCIAS.txt DESTINATION .)
  set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_BINARY_DIR}/packaging/LICENCIAS.txt)

  set(CPACK_GENERATOR "NSIS;ZIP")
  set(CPACK_SYSTEM_NAME "win64")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "Ondaria")
  # Our own installer script: per user without administrator rights, 64-bit,
  # Spanish, registered under HKCU for "Apps & features".
  list(PREPEND CPACK_MODULE_PATH "${CMAKE_SOURCE_DIR}/packaging/nsis")
  set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
  set(CPACK_NSIS_MUI_ICON "${CMAKE_SOURCE_DIR}/icons/icon.ico")
  set(CPACK_NSIS_MUI_UNIICON "${CMAKE_SOURCE_DIR}/icons/icon.ico")
  set(CPACK_NSIS_DISPLAY_NAME "Ondaria")
  set(CPACK_NSIS_PACKAGE_NAME "Ondaria")
  set(CPACK_NSIS_UNINSTALL_NAME "Desinstalar")
  set(CPACK_NSIS_URL_INFO_ABOUT "https://ondaria.app")
else()
  foreach(program ondaria ondaria-serve)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION bin)
    endif()
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/ondaria.desktop DESTINATION share/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/16x16.png DESTINATION share/icons/hicolor/16x16/apps RENAME ondaria.png)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/128x128.png DESTINATION share/icons/hicolor/128x128/apps RENAME ondaria.png)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/128x128@2x.png DESTINATION share/icons/hicolor/256x256/apps RENAME ondaria.png)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/mark.svg DESTINATION share/icons/hicolor/scalable/apps RENAME ondaria.svg)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/ondaria)
  # Debian wants the changelog and the manual pages compressed, without a
  # time stamp in the gzip header.
  set(_packed ${CMAKE_BINARY_DIR}/packaging)
  file(MAKE_DIRECTORY ${_packed})
  string(TIMESTAMP ONDARIA_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)  # follows SOURCE_DATE_EPOCH
  configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${_packed}/changelog @ONLY)
  foreach(page IN ITEMS ${_packed}/changelog ${CMAKE_SOURCE_DIR}/packaging/man/ondaria.1
                        ${CMAKE_SOURCE_DIR}/packaging/man/ondaria-serve.1)
    get_filename_component(_name ${page} NAME)
    execute_process(COMMAND gzip -9n -c ${page} OUTPUT_FILE ${_packed}/${_name}.gz COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
  endforeach()
  install(FILES ${_packed}/changelog.gz DESTINATION share/doc/ondaria)
  install(FILES ${_packed}/ondaria.1.gz ${_packed}/ondaria-serve.1.gz DESTINATION share/man/man1)

  set(CPACK_GENERATOR "DEB")
  set(CPACK_SET_DESTDIR OFF)
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
  set(CPACK_DEBIAN_PACKAGE_NAME "ondaria")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
