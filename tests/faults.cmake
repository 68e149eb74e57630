# Faults met through the real window under Xvfb: closing it mid-run, a long
# non-ASCII customer name, read-only report folders (skipped, with the
# reason, when Xvfb, xdotool, netpbm or namespaces are missing). The
# screenshots go to <build>/screenshots next to the other window test's.
find_program(HOPWISE_PYTHON3 python3)
if(HOPWISE_PYTHON3)
  add_test(NAME window_faults
    COMMAND ${HOPWISE_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/window/faults_window.py
      --binary $<TARGET_FILE:hopwise-client>
      --fakes ${CMAKE_CURRENT_SOURCE_DIR}/fakes
      --probe-fixtures ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/probe
      --screenshots ${CMAKE_BINARY_DIR}/screenshots)
  # Serial: it types for 15-17 s with xdotool, and a machine kept busy by
  # other tests beside it makes xdotool drop keystrokes and the fakes slow.
  set_tests_properties(window_faults PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 RUN_SERIAL TRUE)
endif()
