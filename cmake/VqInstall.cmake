# Installs the plug-ins where Linux hosts look for VST 2, VST 3, CLAP and LV2 plug-ins:
#   cmake --install build                 -> ~/.vst, ~/.vst3/velvetquench.vst3, ~/.clap and ~/.lv2/velvetquench.lv2
#   cmake --install build --prefix /usr   -> /usr/lib/vst, /usr/lib/vst3/velvetquench.vst3, /usr/lib/clap and
#                                            /usr/lib/lv2/velvetquench.lv2
#                                            (any prefix other than the home folder: <prefix>/lib/...)
# The VST 3 bundle holds one folder per architecture, so the x86_64 and i386
# builds install into the same bundle side by side.
# The i386 LV2 bundle goes to <prefix>/lib/i386-linux-gnu/lv2, the folder 32-bit
# LV2 hosts on Debian search first, so that it never shadows the x86_64 one.
# Without an explicit CMAKE_INSTALL_PREFIX the prefix is the home folder of
# whoever configures, so a plain install needs no root.
if(VQ_ARCH_NAME STREQUAL "i386")
  set(VQ_LV2_SYSTEM_DIR lib/i386-linux-gnu/lv2)
else()
  set(VQ_LV2_SYSTEM_DIR lib/lv2)
endif()
set(VQ_USER_PREFIX "")
if(NOT "$ENV{HOME}" STREQUAL "" AND NOT "$ENV{HOME}" STREQUAL "/")
  get_filename_component(VQ_USER_PREFIX "$ENV{HOME}" ABSOLUTE)
  if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "${VQ_USER_PREFIX}" CACHE PATH "Install prefix; the home folder installs into ~/.vst" FORCE)
  endif()
endif()

# The folder is chosen when installing, since --prefix can change the prefix then.
install(CODE "
  get_filename_component(vq_prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  set(VQ_VST_DIR lib/vst)
  set(VQ_CLAP_DIR lib/clap)
  set(VQ_VST3_DIR lib/vst3)
  set(VQ_LV2_DIR ${VQ_LV2_SYSTEM_DIR})
  if(vq_prefix STREQUAL \"${VQ_USER_PREFIX}\")
    set(VQ_VST_DIR .vst)
    set(VQ_CLAP_DIR .clap)
    set(VQ_VST3_DIR .vst3)
    set(VQ_LV2_DIR .lv2)
  elseif(NOT \"\$ENV{HOME}\" STREQUAL \"\" AND NOT \"\$ENV{HOME}\" STREQUAL \"/\")
    get_filename_component(vq_home \"\$ENV{HOME}\" ABSOLUTE)
    if(vq_prefix STREQUAL vq_home)
      set(VQ_VST_DIR .vst)
      set(VQ_CLAP_DIR .clap)
      set(VQ_VST3_DIR .vst3)
      set(VQ_LV2_DIR .lv2)
    endif()
  endif()
  message(STATUS \"VST 2 folder: \${vq_prefix}/\${VQ_VST_DIR}\")
  message(STATUS \"CLAP folder: \${vq_prefix}/\${VQ_CLAP_DIR}\")
  message(STATUS \"VST 3 folder: \${vq_prefix}/\${VQ_VST3_DIR}\")
  message(STATUS \"LV2 folder: \${vq_prefix}/\${VQ_LV2_DIR}\")
" COMPONENT plugin)
install(TARGETS velvetquench LIBRARY DESTINATION "\${VQ_VST_DIR}" COMPONENT plugin)
install(TARGETS velvetquench_clap LIBRARY DESTINATION "\${VQ_CLAP_DIR}" COMPONENT plugin)
install(TARGETS velvetquench_vst3
  LIBRARY DESTINATION "\${VQ_VST3_DIR}/velvetquench.vst3/${VQ_VST3_ARCH_DIR}" COMPONENT plugin)
# The LV2 bundle: its description, its presets and its two libraries, in a folder of its own.
list(TRANSFORM VQ_LV2_PRESETS PREPEND "${VQ_LV2_BUNDLE_DIR}/" OUTPUT_VARIABLE vq_lv2_preset_files)
install(FILES "${VQ_LV2_BUNDLE_DIR}/manifest.ttl" "${VQ_LV2_BUNDLE_DIR}/velvetquench.ttl" ${vq_lv2_preset_files}
  DESTINATION "\${VQ_LV2_DIR}/velvetquench.lv2" COMPONENT plugin)
install(TARGETS velvetquench_lv2_dsp velvetquench_lv2_ui
  LIBRARY DESTINATION "\${VQ_LV2_DIR}/velvetquench.lv2" COMPONENT plugin)
