# The bundled sample demo: builds ${CMAKE_BINARY_DIR}/demo/ holding the package qvdemo.dpk and
# the music qvdemo.ogg beside it, so that qvplay can be run in that folder (scripts/play does).
#
# Sources in demo/: loading.xml and demo.xml (the two documents), models/*.obj (meshes, each
# becomes the model entry NAME.mdl), images/*.png and *.jpg (bitmap and cube-face entries,
# stored as they are) and music/qvdemo.ogg.
#
# The package is made with qvtool, so it is skipped when cross-compiling (the tool cannot run
# on the build machine then).

if(CMAKE_CROSSCOMPILING)
  message(STATUS "Sample demo package: skipped when cross-compiling")
  return()
endif()

set(QV_DEMO_SOURCE ${CMAKE_SOURCE_DIR}/demo)
set(QV_DEMO_ENTRIES ${CMAKE_BINARY_DIR}/demo-entries)
set(QV_DEMO_PACK ${CMAKE_BINARY_DIR}/demo-pack)
set(QV_DEMO_OUTPUT ${CMAKE_BINARY_DIR}/demo)

file(GLOB QV_DEMO_OBJS CONFIGURE_DEPENDS ${QV_DEMO_SOURCE}/models/*.obj)
file(GLOB QV_DEMO_IMAGES CONFIGURE_DEPENDS
  ${QV_DEMO_SOURCE}/images/*.png ${QV_DEMO_SOURCE}/images/*.jpg)
list(SORT QV_DEMO_OBJS)
list(SORT QV_DEMO_IMAGES)

set(qv_demo_entry_files "")

# The two documents, in the compressed entry form.
foreach(doc loading demo)
  add_custom_command(
    OUTPUT ${QV_DEMO_ENTRIES}/${doc}.xmlz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_DEMO_ENTRIES}
    COMMAND qvtool compress ${QV_DEMO_SOURCE}/${doc}.xml ${QV_DEMO_ENTRIES}/${doc}.xmlz
    DEPENDS qvtool ${QV_DEMO_SOURCE}/${doc}.xml
    COMMENT "Sample demo: ${doc}.xmlz"
    VERBATIM)
  list(APPEND qv_demo_entry_files ${QV_DEMO_ENTRIES}/${doc}.xmlz)
endforeach()

# One model entry per mesh.
foreach(obj ${QV_DEMO_OBJS})
  get_filename_component(name ${obj} NAME_WE)
  add_custom_command(
    OUTPUT ${QV_DEMO_ENTRIES}/${name}.mdl
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_DEMO_ENTRIES}
    COMMAND qvtool obj2model ${obj} ${QV_DEMO_ENTRIES}/${name}.mdl
    DEPENDS qvtool ${obj}
    COMMENT "Sample demo: ${name}.mdl"
    VERBATIM)
  list(APPEND qv_demo_entry_files ${QV_DEMO_ENTRIES}/${name}.mdl)
endforeach()

# Images are package entries as they are.
list(APPEND qv_demo_entry_files ${QV_DEMO_IMAGES})

# The package holds exactly the entries listed above: they are gathered into a fresh folder,
# so that an entry whose source was removed does not linger in it.
add_custom_command(
  OUTPUT ${QV_DEMO_OUTPUT}/qvdemo.dpk
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QV_DEMO_PACK}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_DEMO_PACK} ${QV_DEMO_OUTPUT}
  COMMAND ${CMAKE_COMMAND} -E copy ${qv_demo_entry_files} ${QV_DEMO_PACK}/
  COMMAND qvtool pack ${QV_DEMO_OUTPUT}/qvdemo.dpk ${QV_DEMO_PACK}
  DEPENDS qvtool ${qv_demo_entry_files}
  COMMENT "Sample demo: qvdemo.dpk"
  VERBATIM)

add_custom_command(
  OUTPUT ${QV_DEMO_OUTPUT}/qvdemo.ogg
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_DEMO_OUTPUT}
  COMMAND ${CMAKE_COMMAND} -E copy ${QV_DEMO_SOURCE}/music/qvdemo.ogg ${QV_DEMO_OUTPUT}/qvdemo.ogg
  DEPENDS ${QV_DEMO_SOURCE}/music/qvdemo.ogg
  COMMENT "Sample demo: qvdemo.ogg"
  VERBATIM)

add_custom_target(demo_package ALL
  DEPENDS ${QV_DEMO_OUTPUT}/qvdemo.dpk ${QV_DEMO_OUTPUT}/qvdemo.ogg)

# The package's documents read back as written: the music beside the package, a demo that ends
# with the music (70 s: time 7000) and a loading screen covering 0 to 100 percent.
if(QV_BUILD_TESTS)
  add_test(NAME demo_package_document
    COMMAND qvtool info ${QV_DEMO_OUTPUT}/qvdemo.dpk)
  set_tests_properties(demo_package_document PROPERTIES LABELS demo
    PASS_REGULAR_EXPRESSION "music: qvdemo\\.ogg.*loading screen: loading\\.xmlz.*\nend: 7000\n")
  add_test(NAME demo_package_loading_screen
    COMMAND qvtool info ${QV_DEMO_OUTPUT}/qvdemo.dpk --loading)
  set_tests_properties(demo_package_loading_screen PROPERTIES LABELS demo
    PASS_REGULAR_EXPRESSION "track 1: 1 clips, end 101\nend: 101\n")
endif()
