# End to end: the shipped program in an isolated network lab (namespaces,
# veth, 198.18.0.0/15 only, no uplink), driven through its window on Xvfb.
# Root only; skipped with the reason otherwise. About three minutes.
find_program(HOPWISE_PYTHON3 python3)
if(HOPWISE_PYTHON3)
  add_test(NAME e2e_lab
    COMMAND ${HOPWISE_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/e2e_test.py
      --binary $<TARGET_FILE:hopwise-client>
      --datacenter "${HOPWISE_ORL_EDGE_A},${HOPWISE_ORL_EDGE_B},${HOPWISE_ORL_RTR1},${HOPWISE_ORL_RTR2},${HOPWISE_MIA_EDGE},${HOPWISE_MIA_RTR}"
      --screenshots ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(e2e_lab PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 RUN_SERIAL TRUE)
endif()

# The same lab with random loss at the customer's gateway and on the link
# into Orlando, one quick and one full run each. About four minutes.
if(HOPWISE_PYTHON3)
  add_test(NAME e2e_random_loss
    COMMAND ${HOPWISE_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/random_loss_test.py
      --binary $<TARGET_FILE:hopwise-client>
      --datacenter "${HOPWISE_ORL_EDGE_A},${HOPWISE_ORL_EDGE_B},${HOPWISE_ORL_RTR1},${HOPWISE_ORL_RTR2},${HOPWISE_MIA_EDGE},${HOPWISE_MIA_RTR}"
      --screenshots ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(e2e_random_loss PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 RUN_SERIAL TRUE)
endif()

# The conclusions under random loss: background loss on every box (no alarm)
# and 10 % at the customer's gateway (the line never called healthy, the
# gateway named), quick and full. About four minutes.
if(HOPWISE_PYTHON3)
  add_test(NAME e2e_verdicts
    COMMAND ${HOPWISE_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/verdicts_test.py
      --binary $<TARGET_FILE:hopwise-client>
      --datacenter "${HOPWISE_ORL_EDGE_A},${HOPWISE_ORL_EDGE_B},${HOPWISE_ORL_RTR1},${HOPWISE_ORL_RTR2},${HOPWISE_MIA_EDGE},${HOPWISE_MIA_RTR}"
      --screenshots ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(e2e_verdicts PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 RUN_SERIAL TRUE)
endif()
