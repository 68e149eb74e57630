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
