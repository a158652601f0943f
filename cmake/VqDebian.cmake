# A .deb per architecture, as a Debian packager would take it:
#   cpack -G DEB --config build/CPackConfig.cmake
# The i386 package has a name of its own, and all its files (its documentation
# folder too) differ from the x86_64 one's, so that both install side by side.
if(VQ_ARCH_NAME STREQUAL "i386")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  set(CPACK_PACKAGE_NAME velvetquench-i386)
  set(vq_deb_bits 32)
else()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  set(CPACK_PACKAGE_NAME velvetquench)
  set(vq_deb_bits 64)
endif()
set(CPACK_GENERATOR DEB)

# The vendor, address and home page the VST 2 and CLAP builds give the host.
set(VQ_VENDOR "velvetquench.io")
set(VQ_HOMEPAGE "https://velvetquench.io")
set(VQ_DEB_MAINTAINER "${VQ_VENDOR} <support@velvetquench.io>")
set(CPACK_PACKAGE_VENDOR "${VQ_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${VQ_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VQ_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VQ_HOMEPAGE}")
# Both packages come from the one source; the revision is the top entry of
# cmake/debian/changelog (a test compares the two).
set(CPACK_DEBIAN_PACKAGE_SOURCE velvetquench)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI panic plug-in for Linux VST 2, VST 3, CLAP and LV2 hosts (${VQ_ARCH_NAME})")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Velvetquench sits before an instrument on a MIDI track. It passes two audio"
  "channels and the host's MIDI through unchanged and, when its send control"
  "goes on or the panic button of its panel is pressed, adds All Notes Off,"
  "All Sounds Off and pitch-bend centre for all sixteen channels, each kind"
  "switched by its own option. Four more options, off until switched on,"
  "send sustain, sostenuto and soft pedal off first, a note-off for every note"
  "it forwarded that is still down, and a mod wheel and channel pressure reset"
  "last, so that synths that keep pedal-held notes fall silent too."
  ""
  "This package holds the ${vq_deb_bits}-bit builds: a VST 2 library, a VST 3"
  "bundle, a CLAP file and an LV2 bundle. The panel needs an X11 display; the"
  "plug-in itself runs without one.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# Library dependencies with the versions the libraries' symbols need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The editor's labels are drawn in the core fonts of the 75 and 100 dpi sets.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xfonts-75dpi, xfonts-100dpi")
set(CPACK_STRIP_FILES ON)

# /usr/share/doc/PACKAGE: the machine-readable copyright, made from LICENSE so
# the two cannot drift apart, and the Debian changelog, compressed as policy
# asks (gzip -9n: no name or time stamp in it).
set(vq_deb_doc "${CMAKE_BINARY_DIR}/debian-doc")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" vq_license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
if(NOT vq_license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(Permission.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line followed by the licence text")
endif()
set(VQ_COPYRIGHT "${CMAKE_MATCH_1}")
# A field's continuation lines start with a space; an empty line is " .".
string(REPLACE "\n" "\n " VQ_LICENSE_TEXT " ${CMAKE_MATCH_2}")
string(REPLACE "\n \n" "\n .\n" VQ_LICENSE_TEXT "${VQ_LICENSE_TEXT}")
configure_file("${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in" "${vq_deb_doc}/copyright" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/cmake/debian/changelog" "${vq_deb_doc}/changelog.Debian" COPYONLY)
execute_process(COMMAND gzip -9nc "${vq_deb_doc}/changelog.Debian"
  OUTPUT_FILE "${vq_deb_doc}/changelog.Debian.gz" RESULT_VARIABLE vq_gzip_status)
if(NOT vq_gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip of the Debian changelog failed: ${vq_gzip_status}")
endif()
# Only in the package: a plain cmake --install puts the plug-ins alone.
install(FILES "${vq_deb_doc}/copyright" "${vq_deb_doc}/changelog.Debian.gz"
  DESTINATION "share/doc/${CPACK_PACKAGE_NAME}" COMPONENT debian_doc EXCLUDE_FROM_ALL)
# Every listed component, the one left out of plain installs too, in one package.
set(CPACK_COMPONENTS_ALL plugin debian_doc)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
include(CPack)
