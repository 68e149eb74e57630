# Embeds files into the program image with the assembler's .incbin, so the
# bytes are read at build time and no copy of the data is generated as source.
#   hopwise_embed(<target> <symbol> <file>)...
# The .S file is assembled by the C compiler driver.
enable_language(ASM)

function(hopwise_embed_files target)
  set(asm "${CMAKE_BINARY_DIR}/generated/${target}_embed.S")
  set(body "")
  set(deps "")
  list(LENGTH ARGN n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ARGN ${i} sym)
    list(GET ARGN ${j} file)
    list(APPEND deps "${file}")
    string(APPEND body
      "  .section .rodata.${sym},\"a\"\n"
      "  .global ${sym}_begin\n  .global ${sym}_end\n"
      "  .balign 16\n${sym}_begin:\n  .incbin \"${file}\"\n${sym}_end:\n  .byte 0\n")
  endforeach()
  string(APPEND body "  .section .note.GNU-stack,\"\",@progbits\n")
  file(WRITE "${asm}.in" "${body}")
  configure_file("${asm}.in" "${asm}" COPYONLY)
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${deps}")
  target_sources(${target} PRIVATE "${asm}")
endfunction()
