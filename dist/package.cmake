# The Debian packages, made by CPack from what `cmake --install` puts in place:
#   cmake --workflow --preset package
# build/package/tarvexin_VERSION_ARCH.deb holds the program, tarvexin-dev_VERSION_ARCH.deb the
# library, its header and its CMake package for programs of their own.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvexin)
set(CPACK_PACKAGE_VENDOR "The tarvexin developers")
set(TARVEXIN_MAINTAINER "The tarvexin developers <tarvexin@example.org>" CACHE STRING
    "The maintainer field of the Debian package: a name and an address")
set(CPACK_PACKAGE_CONTACT "${TARVEXIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert IBM exchange diskette images into files")
set(CPACK_PACKAGE_DESCRIPTION
  "tarvexin copies the data sets of an IBM-format exchange diskette (EBCDIC
labels, fixed-length records in blocks) from an image of it into files:
unchanged, or as text lines converted from EBCDIC with half-width katakana and
the Japanese host kanji codes JEF, KEIS, EJSE and INTERNAL to Shift_JIS or
UTF-8.
.
It reads sector images (ImageDisk, D88, raw dumps, Teledisk, extended DSK) and
flux captures (SCP, HFE, KryoFlux streams), lists a diskette's data sets with
a damage report, as text or JSON, and keeps the command line, screens, exit
codes and output bytes of the MS-DOS converter of the same name.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVEXIN_MAINTAINER}")
# The dependencies of what the program links, as dpkg-shlibdeps finds them (the C++ runtime is
# linked into the program).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program development)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME tarvexin)
set(CPACK_DEBIAN_PROGRAM_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME tarvexin-dev)
set(CPACK_DEBIAN_DEVELOPMENT_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
# The first line of each component's description is its summary.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY IGNORE)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "convert IBM exchange diskette images into files - library
The tarvexin library reads the images of IBM-format exchange diskettes that the
tarvexin program reads, lists their data sets with their labels and damage,
and converts a data set into the bytes of its file for a program of its own.
.
This package holds the static library, its header <tarvexin/tarvexin.h> and
its CMake package: find_package(tarvexin) and the target tarvexin::tarvexin.")

# What Debian asks of every package's documentation folder: the copyright file in the
# machine-readable format, and the changelog of a native package in Debian's form, compressed
# without a time stamp. Its top entry is the project's version (tools/check_package.sh checks).
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/dist/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/changelog VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
foreach(component PROGRAM DEVELOPMENT)
  string(TOLOWER ${component} name)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright ${PROJECT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${component}_PACKAGE_NAME} COMPONENT ${name})
endforeach()
include(CPack)
