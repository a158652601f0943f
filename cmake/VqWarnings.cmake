# Warnings for the project's own targets (not for third-party code built here).
function(vq_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VQ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
