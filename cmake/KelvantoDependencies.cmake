# Third-party libraries, each behind one INTERFACE target of ours
# (kelvanto_dep_*), so that one program can link them differently.
#
# Everything links Debian's shared libraries, except a program whose target
# property KELVANTO_PORTABLE is ON (the player that `kelvanto pack` copies):
# it links what Debian ships as static archives (SDL2, libpng with zlib,
# LZO, GLU, Dear ImGui with stb), keeps OpenGL and what Debian's SDL2 is
# built against (the window systems and sound servers of the desktop)
# shared, and links libmpg123 and libsyn123, which have no static archives,
# shared to be carried beside it (KELVANTO_PORTABLE_CARRIED). The property
# is read where the program is linked, through every static library in
# between.
#
# KELVANTO_PORTABLE_AVAILABLE tells whether every static archive was found.

find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(PNG REQUIRED)
pkg_check_modules(KELVANTO_DEP_SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
pkg_check_modules(KELVANTO_DEP_MPG123 REQUIRED IMPORTED_TARGET GLOBAL libmpg123 libsyn123)
pkg_check_modules(KELVANTO_DEP_IMGUI REQUIRED IMPORTED_TARGET GLOBAL imgui)
find_library(KELVANTO_DEP_LZO2 NAMES lzo2 REQUIRED)

set(KELVANTO_PORTABLE_AVAILABLE ON)
foreach(archive SDL2 png16 z lzo2 GLU imgui stb)
  find_library(KELVANTO_STATIC_${archive} NAMES lib${archive}.a)
  if(NOT KELVANTO_STATIC_${archive})
    set(KELVANTO_PORTABLE_AVAILABLE OFF)
  endif()
endforeach()

# A sanitizer build is for finding faults, not for handing out: its runtime
# and a statically linked libstdc++ do not mix, so it has no portable player.
if(KELVANTO_SANITIZE OR KELVANTO_FUZZ)
  set(KELVANTO_PORTABLE_AVAILABLE OFF)
endif()

# Libraries the portable player needs that are not part of every desktop:
# carried in its lib/ folder, found there through $ORIGIN.
set(KELVANTO_PORTABLE_CARRIED "")
foreach(soname libmpg123.so.0 libsyn123.so.0 libdecor-0.so.0 libsamplerate.so.0 libXss.so.1)
  string(MAKE_C_IDENTIFIER "${soname}" var)
  find_library(KELVANTO_CARRIED_${var} NAMES ${soname})
  if(KELVANTO_CARRIED_${var})
    list(APPEND KELVANTO_PORTABLE_CARRIED "${KELVANTO_CARRIED_${var}}")
  else()
    set(KELVANTO_PORTABLE_AVAILABLE OFF)
  endif()
endforeach()

# kelvanto_dependency(NAME SHARED items... STATIC items... [INCLUDES dirs...] [OPTIONS flags...])
function(kelvanto_dependency name)
  cmake_parse_arguments(ARG "" "" "SHARED;STATIC;INCLUDES;OPTIONS" ${ARGN})
  add_library(${name} INTERFACE)
  set(portable "$<BOOL:$<TARGET_PROPERTY:KELVANTO_PORTABLE>>")
  target_link_libraries(${name} INTERFACE "$<$<NOT:${portable}>:${ARG_SHARED}>" "$<${portable}:${ARG_STATIC}>")
  if(ARG_INCLUDES)
    target_include_directories(${name} INTERFACE ${ARG_INCLUDES})
  endif()
  if(ARG_OPTIONS)
    target_compile_options(${name} INTERFACE ${ARG_OPTIONS})
  endif()
endfunction()

# Debian's libSDL2.a calls the window-system and sound libraries directly;
# its static link line names them (less SDL2 itself).
set(sdl2_system_libraries ${KELVANTO_DEP_SDL2_STATIC_LIBRARIES})
list(REMOVE_ITEM sdl2_system_libraries SDL2)
list(REMOVE_DUPLICATES sdl2_system_libraries)
list(TRANSFORM sdl2_system_libraries PREPEND "-l")
kelvanto_dependency(kelvanto_dep_sdl2
  SHARED PkgConfig::KELVANTO_DEP_SDL2
  STATIC "${KELVANTO_STATIC_SDL2}" ${sdl2_system_libraries} -pthread
  INCLUDES ${KELVANTO_DEP_SDL2_INCLUDE_DIRS}
  OPTIONS ${KELVANTO_DEP_SDL2_CFLAGS_OTHER})
kelvanto_dependency(kelvanto_dep_mpg123
  SHARED PkgConfig::KELVANTO_DEP_MPG123
  STATIC ${KELVANTO_DEP_MPG123_LINK_LIBRARIES}
  INCLUDES ${KELVANTO_DEP_MPG123_INCLUDE_DIRS})
kelvanto_dependency(kelvanto_dep_png
  SHARED PNG::PNG
  STATIC "${KELVANTO_STATIC_png16}" "${KELVANTO_STATIC_z}" -lm
  INCLUDES ${PNG_INCLUDE_DIRS})
kelvanto_dependency(kelvanto_dep_lzo2
  SHARED "${KELVANTO_DEP_LZO2}"
  STATIC "${KELVANTO_STATIC_lzo2}")
kelvanto_dependency(kelvanto_dep_glu
  SHARED OpenGL::GLU
  STATIC "${KELVANTO_STATIC_GLU}" OpenGL::GL)
kelvanto_dependency(kelvanto_dep_imgui
  SHARED PkgConfig::KELVANTO_DEP_IMGUI
  STATIC "${KELVANTO_STATIC_imgui}" "${KELVANTO_STATIC_stb}" -lm
  INCLUDES ${KELVANTO_DEP_IMGUI_INCLUDE_DIRS})
