# The terminal run (-run) of the built program over the fake probes, with no
# display: exit statuses, standard output against the saved files, progress
# on a pipe and on a pseudo-terminal, Ctrl+C and SIGTERM, and no window
# library touched; and the watch (-watch): SIGTERM keeps it, and a watch
# killed outright is saved by the next one. About 25 s.
hopwise_script_test(terminal_run
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/terminal/terminal_test.py
    --binary $<TARGET_FILE:hopwise-client>
    --fakes ${CMAKE_CURRENT_SOURCE_DIR}/fakes
    --probe-fixtures ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/probe
    --datacenter "${HOPWISE_ORL_EDGE_A},${HOPWISE_ORL_EDGE_B},${HOPWISE_ORL_RTR1},${HOPWISE_ORL_RTR2},${HOPWISE_MIA_EDGE},${HOPWISE_MIA_RTR}"
  TIMEOUT 300)
