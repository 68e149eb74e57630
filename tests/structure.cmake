# The folders' layering (docs/architecture.md): no include points up.
hopwise_script_test(structure.layering
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/structure/layering.py ${CMAKE_SOURCE_DIR})
