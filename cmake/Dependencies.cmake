# Third-party libraries: SDL2, GLEW, OpenGL and the stb headers for the engine;
# zlib for qvtool's package writer.
set(OpenGL_GL_PREFERENCE GLVND)
if(WIN32)
  # Windows (mingw-w64, see cmake/toolchain-mingw.cmake and scripts/build-win32):
  # everything is linked statically, so the executables import only system DLLs.
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(OpenGL REQUIRED)
find_package(ZLIB REQUIRED)

if(WIN32)
  find_package(SDL2 REQUIRED CONFIG)
  find_package(glew REQUIRED CONFIG)
  find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
  find_package(Threads REQUIRED)
  set(QV_DEP_LIBS GLEW::glew_s SDL2::SDL2-static OpenGL::GL Threads::Threads)
  # SDL2main supplies WinMain for the player (a GUI program) and main for qvtool;
  # libmingw32 must come first so that the C runtime's startup code finds them.
  set(QV_MAIN_LIBS mingw32 SDL2::SDL2main SDL2::SDL2-static)
  include_directories(${STB_INCLUDE_DIR})
  add_link_options(-static -static-libgcc -static-libstdc++)
else()
  find_package(GLEW REQUIRED)
  find_package(SDL2 REQUIRED CONFIG)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(STB REQUIRED stb)
  find_package(Threads REQUIRED)
  set(QV_DEP_LIBS SDL2::SDL2 GLEW::GLEW OpenGL::GL Threads::Threads)
  set(QV_MAIN_LIBS "")
  include_directories(${STB_INCLUDE_DIRS})
endif()
