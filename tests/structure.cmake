# The folders' layering (docs/architecture.md): no include points up.
find_program(HOPWISE_PYTHON3 python3)
if(HOPWISE_PYTHON3)
  add_test(NAME structure.layering
    COMMAND ${HOPWISE_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/structure/layering.py ${CMAKE_SOURCE_DIR})
endif()
