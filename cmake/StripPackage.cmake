# Run by CPack on the package's staging tree (CPACK_PRE_BUILD_SCRIPTS): strips the programs
# as Debian's dh_strip does, symbols and the .comment and .note sections alike.
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
if(NOT programs)
  message(FATAL_ERROR "no programs to strip in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
  execute_process(
      COMMAND strip --remove-section=.comment --remove-section=.note ${program}
      COMMAND_ERROR_IS_FATAL ANY)
endforeach()
