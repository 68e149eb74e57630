# End to end: the shipped program in an isolated network lab (namespaces,
# veth, 198.18.0.0/15 only, no uplink), driven through its window on Xvfb.
# Root only; skipped with the reason otherwise.
set(HOPWISE_E2E_ARGS
  --binary $<TARGET_FILE:hopwise-client>
  --datacenter "${HOPWISE_ORL_EDGE_A},${HOPWISE_ORL_EDGE_B},${HOPWISE_ORL_RTR1},${HOPWISE_ORL_RTR2},${HOPWISE_MIA_EDGE},${HOPWISE_MIA_RTR}"
  --screenshots ${CMAKE_BINARY_DIR}/screenshots)

# The scenarios of e2e_test.py. About three minutes.
hopwise_script_test(e2e_lab
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/e2e_test.py ${HOPWISE_E2E_ARGS}
  TIMEOUT 900 SERIAL)

# The same lab with random loss at the customer's gateway and on the link
# into Orlando, one quick and one full run each. About four minutes.
hopwise_script_test(e2e_random_loss
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/random_loss_test.py ${HOPWISE_E2E_ARGS}
  TIMEOUT 900 SERIAL)

# Loss on the link into Orlando, measured through the window with each set of
# probe programs a desktop may have instead of iputils ping and Debian's
# traceroute (tests/e2e/tool_sets.py): inetutils' ping and traceroute, iputils
# ping with tracepath only, Debian 13's ping and traceroute (today's set runs
# the same scenario in e2e_lab). The verdicts and suspect segments must be the
# same. About two minutes, plus the first fetch of inetutils and, unless the portable
# check made it before, of the Debian 13 root (1 to 6 minutes, cached in the
# build folder).
hopwise_script_test(e2e_tool_sets
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/e2e_test.py ${HOPWISE_E2E_ARGS}
    --tools inetutils,tracepath,debian13 --only orlando
    --build-dir ${CMAKE_BINARY_DIR}
  TIMEOUT 1200 SERIAL)

# The conclusions under random loss: background loss on every box (no alarm)
# and 10 % at the customer's gateway (the line never called healthy, the
# gateway named), quick and full. About four minutes.
hopwise_script_test(e2e_verdicts
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/verdicts_test.py ${HOPWISE_E2E_ARGS}
  TIMEOUT 900 SERIAL)

# The terminal run (-run -quick) in the same lab, without any display: exit
# statuses for the clean lab, loss into Orlando, loss at the gateway, no
# ping and no route, the document against the saved .txt, the verdicts of
# e2e_test.py, and Ctrl+C while the first step's pings are out. About a minute.
hopwise_script_test(e2e_terminal
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/terminal_lab_test.py
    --binary $<TARGET_FILE:hopwise-client>
    --datacenter "${HOPWISE_ORL_EDGE_A},${HOPWISE_ORL_EDGE_B},${HOPWISE_ORL_RTR1},${HOPWISE_ORL_RTR2},${HOPWISE_MIA_EDGE},${HOPWISE_MIA_RTR}"
  TIMEOUT 600 SERIAL)

# Momentary outages of the customer's line: the gateway dark for a few
# seconds from a chosen moment of the run, and a flap, through the window
# (tests/e2e/outage_matrix.py; the whole matrix runs by hand). A few cells,
# one run each, after a clean full and quick run that measure the run's
# length. Every verdict must be true and an outage that hit two groups named;
# the WRONG lines say which conclusion failed. About three minutes.
hopwise_script_test(e2e_outages
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/outage_matrix.py ${HOPWISE_E2E_ARGS} --sample
  TIMEOUT 900 SERIAL)

# The terminal watch (-watch 3m) in two labs at once, without any display:
# the clean one finds no episode; in the other 20 % of the echoes towards
# Orlando are lost for 60 s from a random moment, and the watch must find an
# Orlando episode starting within 15 s of it, with a diagnosis naming the
# Orlando stretch. Prints the watch's load, CPU, memory and journal size.
# About four minutes.
hopwise_script_test(e2e_terminal_watch
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/terminal_watch_lab_test.py
    --binary $<TARGET_FILE:hopwise-client>
    --datacenter "${HOPWISE_ORL_EDGE_A},${HOPWISE_ORL_EDGE_B},${HOPWISE_ORL_RTR1},${HOPWISE_ORL_RTR2},${HOPWISE_MIA_EDGE},${HOPWISE_MIA_RTR}"
  TIMEOUT 600)

# A three-minute watch through the window with a minute of 20 % loss into
# Orlando from a random moment: the episode found for Orlando alone, its full
# test naming the Orlando stretch, the export removing the journal
# (tests/e2e/watch_lab_test.py). About four minutes.
hopwise_script_test(e2e_watch
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/watch_lab_test.py
    --binary $<TARGET_FILE:hopwise-client>
    --datacenter "${HOPWISE_ORL_EDGE_A},${HOPWISE_ORL_EDGE_B},${HOPWISE_ORL_RTR1},${HOPWISE_ORL_RTR2},${HOPWISE_MIA_EDGE},${HOPWISE_MIA_RTR}"
    --screenshots ${CMAKE_BINARY_DIR}/screenshots
  TIMEOUT 600)
