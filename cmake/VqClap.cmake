# The CLAP headers: Debian's dpf-source package ships the format's C headers
# (CLAP 1.1.1, MIT) inside its framework tree. Only that one folder is copied
# into the build tree and put on the include path, so that nothing else of the
# package can be reached from our code.
set(VQ_CLAP_HEADERS "/usr/share/dpf/distrho/src/clap" CACHE PATH "Folder holding the CLAP headers (clap/entry.h and the rest)")
if(NOT EXISTS "${VQ_CLAP_HEADERS}/entry.h" OR NOT EXISTS "${VQ_CLAP_HEADERS}/ext/gui.h")
  message(FATAL_ERROR "The CLAP headers are needed in ${VQ_CLAP_HEADERS} (Debian: dpf-source), or set VQ_CLAP_HEADERS")
endif()
set(VQ_CLAP_INCLUDE "${CMAKE_BINARY_DIR}/clap-headers")
file(GLOB_RECURSE vq_clap_header_files RELATIVE "${VQ_CLAP_HEADERS}" CONFIGURE_DEPENDS "${VQ_CLAP_HEADERS}/*.h")
foreach(header ${vq_clap_header_files})
  configure_file("${VQ_CLAP_HEADERS}/${header}" "${VQ_CLAP_INCLUDE}/clap/${header}" COPYONLY)
endforeach()
add_library(clap_headers INTERFACE)
# A system include: the headers' own warnings are not ours to fix.
target_include_directories(clap_headers SYSTEM INTERFACE "${VQ_CLAP_INCLUDE}")
