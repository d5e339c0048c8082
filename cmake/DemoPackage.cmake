# The bundled sample demo: builds ${CMAKE_BINARY_DIR}/demo/ holding the package qvdemo.dpk and
# the music qvdemo.ogg beside it, so that qvplay can be run in that folder (scripts/play does).
#
# demo/ is a demo source folder (loading.xml, demo.xml, models/*.obj, images/*, music/qvdemo.ogg);
# `qvtool build` checks it and writes the package and the music.
#
# The package is made with qvtool, so it is skipped when cross-compiling (the tool cannot run
# on the build machine then).

if(CMAKE_CROSSCOMPILING)
  message(STATUS "Sample demo package: skipped when cross-compiling")
  return()
endif()

set(QV_DEMO_SOURCE ${CMAKE_SOURCE_DIR}/demo)
set(QV_DEMO_OUTPUT ${CMAKE_BINARY_DIR}/demo)

file(GLOB QV_DEMO_FILES CONFIGURE_DEPENDS
  ${QV_DEMO_SOURCE}/*.xml ${QV_DEMO_SOURCE}/models/* ${QV_DEMO_SOURCE}/images/* ${QV_DEMO_SOURCE}/music/*.ogg)

add_custom_command(
  OUTPUT ${QV_DEMO_OUTPUT}/qvdemo.dpk ${QV_DEMO_OUTPUT}/qvdemo.ogg
  COMMAND qvtool build ${QV_DEMO_SOURCE} ${QV_DEMO_OUTPUT} --name qvdemo
  DEPENDS qvtool ${QV_DEMO_FILES}
  COMMENT "Sample demo: qvdemo.dpk"
  VERBATIM)

add_custom_target(demo_package ALL
  DEPENDS ${QV_DEMO_OUTPUT}/qvdemo.dpk ${QV_DEMO_OUTPUT}/qvdemo.ogg)

# The package's documents read back as written: the music beside the package, a demo that ends
# with the music (70 s: time 7000) and a loading screen covering 0 to 100 percent.
if(QV_BUILD_TESTS)
  # The tutorial, run as written: its commands make docs/tutorial/hello.
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    add_test(NAME tutorial_runs_as_written
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/run-tutorial ${CMAKE_BINARY_DIR})
    set_tests_properties(tutorial_runs_as_written PROPERTIES LABELS demo TIMEOUT 300)
    if(QV_SANITIZE)
      # The GL driver's own allocations at exit are not the tools' leaks; the
      # test programs sort those out, this script cannot.
      set_tests_properties(tutorial_runs_as_written PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endif()
  endif()
  add_test(NAME demo_package_document
    COMMAND qvtool info ${QV_DEMO_OUTPUT}/qvdemo.dpk)
  set_tests_properties(demo_package_document PROPERTIES LABELS demo
    PASS_REGULAR_EXPRESSION "music: qvdemo\\.ogg.*loading screen: loading\\.xmlz.*\nend: 7000\n")
  add_test(NAME demo_package_loading_screen
    COMMAND qvtool info ${QV_DEMO_OUTPUT}/qvdemo.dpk --loading)
  set_tests_properties(demo_package_loading_screen PROPERTIES LABELS demo
    PASS_REGULAR_EXPRESSION "track 1: 1 clips, end 101\nend: 101\n")
endif()
