# Cross-compiling for Windows with mingw-w64 (the posix thread model, which has
# std::thread and std::mutex). The target comes from QV_MINGW_ARCH, "i686" (the
# 32-bit release build) or "x86_64" (the build that runs under wine64 in CI):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw.cmake -DQV_MINGW_ARCH=i686
# Libraries are searched only in the mingw sysroot and in CMAKE_PREFIX_PATH (the
# prefix scripts/build-win32 fills with SDL2, GLEW and the stb headers); programs
# are always the host's, so configure-time tools keep working.
if(NOT QV_MINGW_ARCH)
  set(QV_MINGW_ARCH "$ENV{QV_MINGW_ARCH}")
endif()
if(NOT QV_MINGW_ARCH)
  set(QV_MINGW_ARCH i686)
endif()
# try_compile projects re-read this file; hand the choice down to them.
set(ENV{QV_MINGW_ARCH} "${QV_MINGW_ARCH}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QV_MINGW_ARCH)

if(QV_MINGW_ARCH STREQUAL "i686")
  set(CMAKE_SYSTEM_PROCESSOR i686)
elseif(QV_MINGW_ARCH STREQUAL "x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  message(FATAL_ERROR "QV_MINGW_ARCH must be i686 or x86_64, not '${QV_MINGW_ARCH}'")
endif()
set(QV_MINGW_TRIPLE ${QV_MINGW_ARCH}-w64-mingw32)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${QV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${QV_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QV_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
