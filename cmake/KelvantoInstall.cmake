# Installation where Debian expects things, and the .deb made from it by
# CPack (`cpack -G DEB` in the build folder):
#   bin/kelvanto, bin/kelvanto-player
#   lib/kelvanto/portable/      the player `kelvanto pack` copies, with lib/
#   share/man/man1/*.1.gz       one page per program and per kelvanto command,
#                               made from their --help texts
#   share/doc/kelvanto/         README and the documents of docs/
# The package depends on the runtime packages of the libraries the programs
# link (found by dpkg-shlibdeps), never on -dev packages.
include(GNUInstallDirs)

# A sanitizer or fuzzing build is not for installing, and its programs are
# not to be run while building (the manual pages are made by running them).
if(KELVANTO_SANITIZE OR KELVANTO_FUZZ)
  return()
endif()

install(TARGETS kelvanto kelvanto-player RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
get_property(portable_dir GLOBAL PROPERTY KELVANTO_PORTABLE_DIR)
if(TARGET kelvanto-player-portable)
  install(PROGRAMS ${portable_dir}/kelvanto-player DESTINATION lib/kelvanto/portable)
  install(DIRECTORY ${portable_dir}/lib/ DESTINATION lib/kelvanto/portable/lib
          FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# Manual pages: name, program, arguments, summary.
set(man_dir ${CMAKE_BINARY_DIR}/man)
set(man_pages "")
macro(kelvanto_man_page name program args summary)
  set(page ${man_dir}/${name}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> "-DARGS=${args}" -DNAME=${name} -DSECTION=1
            "-DSUMMARY=${summary}" -DVERSION=${PROJECT_VERSION} -DOUTPUT=${page}
            -P ${PROJECT_SOURCE_DIR}/cmake/KelvantoManPage.cmake
    DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/KelvantoManPage.cmake
    COMMENT "Writing the manual page ${name}(1)"
    VERBATIM)
  list(APPEND man_pages ${page}.gz)
endmacro()
kelvanto_man_page(kelvanto kelvanto "--help" "tools for demo documents")
kelvanto_man_page(kelvanto-player kelvanto-player "--help" "plays the production built into it")
# One page per command of main.cpp.
foreach(entry
    "info|print a readable summary of a document"
    "eval|print a parameter's values at effect times"
    "render|render a document's frames to pictures or video"
    "check|check the graphics driver, or build a document's programs"
    "analyse|compute the audio spectrum of music"
    "build|build a document from a demo description"
    "export|export a document as a demo description and files"
    "play|play a document file with its music"
    "pack|write a stand-alone player folder for a production")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 command)
  list(GET parts 1 summary)
  kelvanto_man_page(kelvanto-${command} kelvanto "${command};--help" "${summary}")
endforeach()
add_custom_target(kelvanto_man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/architecture.md docs/description-format.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvanto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Real-time demo player and tools for demo documents")
set(CPACK_PACKAGE_DESCRIPTION
    "Plays real-time demos (layered effects, key-framed parameters, synchronised to MP3 music, drawn with OpenGL) and makes, inspects, renders and packs them.")
set(CPACK_PACKAGE_CONTACT "Kelvanto developers <kelvanto@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The portable player's carried libraries are its own, not the system's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS lib/kelvanto/portable/lib)
# `kelvanto render` writes video through ffmpeg when asked to.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
include(CPack)
