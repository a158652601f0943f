# The VST 3 interface headers: Debian's dpf-source package ships a C rewrite
# of the format's interfaces (ISC) inside its framework tree. Only that one
# folder is copied into the build tree and put on the include path, so that
# nothing else of the package can be reached from our code.
set(VQ_VST3_HEADERS "/usr/share/dpf/distrho/src/travesty" CACHE PATH "Folder holding the VST 3 C interface headers (base.h and the rest)")
if(NOT EXISTS "${VQ_VST3_HEADERS}/base.h" OR NOT EXISTS "${VQ_VST3_HEADERS}/view.h")
  message(FATAL_ERROR "The VST 3 interface headers are needed in ${VQ_VST3_HEADERS} (Debian: dpf-source), or set VQ_VST3_HEADERS")
endif()
set(VQ_VST3_INCLUDE "${CMAKE_BINARY_DIR}/vst3-headers")
file(GLOB vq_vst3_header_files RELATIVE "${VQ_VST3_HEADERS}" CONFIGURE_DEPENDS "${VQ_VST3_HEADERS}/*.h")
foreach(header ${vq_vst3_header_files})
  configure_file("${VQ_VST3_HEADERS}/${header}" "${VQ_VST3_INCLUDE}/travesty/${header}" COPYONLY)
endforeach()
add_library(vst3_headers INTERFACE)
# A system include: the headers' own warnings are not ours to fix.
target_include_directories(vst3_headers SYSTEM INTERFACE "${VQ_VST3_INCLUDE}")
