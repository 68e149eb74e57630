# The real window under Xvfb, driven with xdotool (skipped, with the reason,
# when Xvfb, xdotool, netpbm or network namespaces are missing). Screenshots
# of every screen are kept in <build>/screenshots.
hopwise_script_test(window_xvfb
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/window_test.py ${HOPWISE_WINDOW_TEST_ARGS}
  TIMEOUT 180 SERIAL)

# The same window on a Wayland compositor (weston nested in Xvfb; skipped,
# with the reason, when weston is missing). About 20 s.
hopwise_script_test(window_wayland
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/wayland_test.py ${HOPWISE_WINDOW_TEST_ARGS}
  TIMEOUT 180 SERIAL)
