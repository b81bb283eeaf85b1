# The program folder, <build>/stage: what the program needs at run time, laid out as it is shipped.
#
#   stage/                 the program and the shared libraries it loads
#   stage/plugins/         the decoder plug-ins, side by side; the decode manager opens them from here only
#   stage/scripts/         the decode manager's Lua scripts: common/ (shared modules, the template loader),
#                          plugins/ (plug-in scripts), reports/ (report scripts and templates)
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

# hbx_stage_tree(TARGET name SOURCE dir DEST subdir): copies the files below dir into the program
# folder's subdir (keeping their relative paths) whenever one changes; `name` is the target that does
# it, for the targets that need the files at run time to depend on.
function(hbx_stage_tree)
  cmake_parse_arguments(A "" "TARGET;SOURCE;DEST" "" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${A_SOURCE} ${A_SOURCE}/*)
  set(outputs)
  foreach(f ${files})
    set(out ${HBX_STAGE_DIR}/${A_DEST}/${f})
    add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E copy ${A_SOURCE}/${f} ${out}
                       DEPENDS ${A_SOURCE}/${f} VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(${A_TARGET} ALL DEPENDS ${outputs})
endfunction()
