# The program folder, <build>/stage: what the program needs at run time, laid out as it is shipped.
#
#   stage/                 the program and the shared libraries it loads
#   stage/plugins/         the decoder plug-ins, side by side; the decode manager opens them from here only
#
# The targets are built straight into the folder (their output directory is set), so the tests,
# the benchmarks and the program all run against the staged files and nothing is copied twice.
set(HBX_STAGE_DIR ${CMAKE_BINARY_DIR}/stage)

# hbx_stage(TARGETS t... [SUBDIR dir]): builds each existing target into the program folder (or the
# folder dir below it). Targets not defined in this build are skipped, so a component can be listed
# before it is written.
function(hbx_stage)
  cmake_parse_arguments(A "" "SUBDIR" "TARGETS" ${ARGN})
  set(dir ${HBX_STAGE_DIR})
  if(A_SUBDIR)
    set(dir ${HBX_STAGE_DIR}/${A_SUBDIR})
  endif()
  foreach(t ${A_TARGETS})
    if(TARGET ${t})
      set_target_properties(${t} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${dir} RUNTIME_OUTPUT_DIRECTORY ${dir})
    endif()
  endforeach()
endfunction()

# hbx_stage_plugins(t...): the plug-ins, into stage/plugins.
function(hbx_stage_plugins)
  hbx_stage(TARGETS ${ARGN} SUBDIR plugins)
endfunction()
