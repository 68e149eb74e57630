# The real window under Xvfb, driven with xdotool (skipped, with the reason,
# when Xvfb, xdotool, netpbm or network namespaces are missing). Screenshots
# of every screen are kept in <build>/screenshots.
find_program(HOPWISE_PYTHON3 python3)
if(HOPWISE_PYTHON3)
  add_test(NAME window_xvfb
    COMMAND ${HOPWISE_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/window/window_test.py
      --binary $<TARGET_FILE:hopwise-client>
      --fakes ${CMAKE_CURRENT_SOURCE_DIR}/fakes
      --probe-fixtures ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/probe
      --screenshots ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(window_xvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 RUN_SERIAL TRUE)
endif()

# The same window on a Wayland compositor (weston nested in Xvfb; skipped,
# with the reason, when weston is missing). About 20 s.
if(HOPWISE_PYTHON3)
  add_test(NAME window_wayland
    COMMAND ${HOPWISE_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/window/wayland_test.py
      --binary $<TARGET_FILE:hopwise-client>
      --fakes ${CMAKE_CURRENT_SOURCE_DIR}/fakes
      --probe-fixtures ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/probe
      --screenshots ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(window_wayland PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 RUN_SERIAL TRUE)
endif()
