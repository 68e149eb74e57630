# Faults met through the real window under Xvfb: closing it mid-run, a long
# non-ASCII customer name, read-only report folders, a window destroyed under
# the program (skipped, with the reason, when Xvfb, xdotool, netpbm or
# namespaces are missing). The screenshots go to <build>/screenshots next to
# the other window test's.
# Serial: it types for 15-17 s with xdotool, and a machine kept busy by
# other tests beside it makes xdotool drop keystrokes and the fakes slow.
hopwise_script_test(window_faults
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/faults_window.py ${HOPWISE_WINDOW_TEST_ARGS}
  TIMEOUT 900 SERIAL)

# A whole diagnosis, Quick and full side by side, in which every probe hangs
# (fake probes, unshare -n): prints each run's time and holds it under the
# minute (Quick) and two minutes (full) the start screen promises; these
# bounds need the traces to run side by side.
hopwise_script_test(faults_hung_probes
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/hung_probes_test.py
    --lab-run $<TARGET_FILE:hopwise_lab_run> --fakes ${CMAKE_CURRENT_SOURCE_DIR}/fakes
  TIMEOUT 900)
