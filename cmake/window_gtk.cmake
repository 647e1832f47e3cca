# The Linux desktop program: a GTK 3 window with a WebKitGTK 4.1 web view over
# the loopback bridge. Included by the top-level CMakeLists.txt on Linux.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT2GTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

# The GTK main thread, native dialogs and the main window, for any front door
# with a display; only the window needs WebKitGTK.
ondaria_library(ondaria_desktop_gtk desktop/gtk)
target_link_libraries(ondaria_desktop_gtk PUBLIC ondaria_bridge ondaria_platform PkgConfig::GTK3
                                          PRIVATE PkgConfig::WEBKIT2GTK)

if(ONDARIA_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  # The dialogs, driven in process under a virtual display.
  add_executable(ondaria_gtk_tests ${CMAKE_SOURCE_DIR}/tests/window/gtk_dialogs_test.cpp)
  target_link_libraries(ondaria_gtk_tests PRIVATE ondaria_desktop_gtk GTest::gtest)
  target_compile_definitions(ondaria_gtk_tests PRIVATE ONDARIA_TEST_ARTIFACTS="${CMAKE_SOURCE_DIR}/tests/artifacts")
  add_test(NAME gtk_dialogs
           COMMAND ${CMAKE_SOURCE_DIR}/tests/window/with_display.sh $<TARGET_FILE:ondaria_gtk_tests>)
  # The whole program: start, page live, screenshot, close, exit status; the
  # preloaded library takes sockets away to make the start-up fail.
  add_library(no_sockets MODULE ${CMAKE_SOURCE_DIR}/tests/window/no_sockets.c)
  add_test(NAME window
           COMMAND ${CMAKE_SOURCE_DIR}/tests/window/window_test.sh $<TARGET_FILE:ondaria> $<TARGET_FILE:no_sockets>)
  # Closing while a job runs: the question, a no that keeps the job going, a
  # yes that stops it before the process ends. The preloaded tap tells the
  # test the page's address and key; slow_reads makes the job last.
  add_library(page_url_tap MODULE ${CMAKE_SOURCE_DIR}/tests/window/page_url_tap.c)
  target_link_libraries(page_url_tap PRIVATE ${CMAKE_DL_LIBS})
  add_test(NAME window_close
           COMMAND ${CMAKE_SOURCE_DIR}/tests/window/close_test.sh $<TARGET_FILE:ondaria>
                   $<TARGET_FILE:page_url_tap> $<TARGET_FILE:slow_reads>)
  set_tests_properties(gtk_dialogs window window_close PROPERTIES TIMEOUT 300)
endif()
