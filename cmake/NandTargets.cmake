# nand_add_program(NAME [DEVICE] SOURCES...)
# An executable with the module's object files and the stand-ins. DEVICE adds the
# device file with the real factory AlgoCreate; without it the program brings its own.
function(nand_add_program name)
  cmake_parse_arguments(ARG "DEVICE" "" "" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  if(ARG_DEVICE)
    target_link_libraries(${name} PRIVATE nand_device nand_module nand_sim)
  else()
    target_link_libraries(${name} PRIVATE nand_module nand_sim)
  endif()
endfunction()
