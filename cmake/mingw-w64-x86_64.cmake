# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# (scripts/build-windows does this, after building SDL2 and SDL2_mixer for Windows.)
# The programs are linked statically, so that they run under wine (or on Windows) without the
# compiler's own DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The Windows libraries that Debian has no package of (SDL2, SDL2_mixer), as scripts/build-windows
# builds them into its cache; another folder can be named with -DQ3AL_WINDOWS_DEPS=...
if(NOT Q3AL_WINDOWS_DEPS AND DEFINED ENV{Q3AL_WINDOWS_DEPS})
  set(Q3AL_WINDOWS_DEPS "$ENV{Q3AL_WINDOWS_DEPS}")
endif()
if(NOT Q3AL_WINDOWS_DEPS)
  if(DEFINED ENV{XDG_CACHE_HOME})
    set(_q3al_cache "$ENV{XDG_CACHE_HOME}")
  else()
    set(_q3al_cache "$ENV{HOME}/.cache")
  endif()
  file(GLOB _q3al_deps LIST_DIRECTORIES true "${_q3al_cache}/q3a-launcher/mingw-*/.complete")
  if(_q3al_deps)
    list(SORT _q3al_deps)
    list(GET _q3al_deps -1 _q3al_last)
    get_filename_component(Q3AL_WINDOWS_DEPS "${_q3al_last}" DIRECTORY)
  endif()
endif()
# The test builds that CMake makes while it configures read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES Q3AL_WINDOWS_DEPS)

# Only the target's folders are searched: nothing of the Linux host (its SDL2 headers and
# libraries above all) may end up in a Windows build.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${Q3AL_WINDOWS_DEPS})
set(CMAKE_PREFIX_PATH ${Q3AL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config is a host program: it must look at the target's .pc files only.
set(_q3al_pkg_config_dirs /usr/x86_64-w64-mingw32/lib/pkgconfig)
if(Q3AL_WINDOWS_DEPS)
  list(PREPEND _q3al_pkg_config_dirs "${Q3AL_WINDOWS_DEPS}/lib/pkgconfig")
endif()
string(REPLACE ";" ":" _q3al_pkg_config_dirs "${_q3al_pkg_config_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_q3al_pkg_config_dirs}")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run through wine.
find_program(Q3AL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(Q3AL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${Q3AL_WINE})
endif()
