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
  set_tests_properties(window_xvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RUN_SERIAL TRUE)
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
  set_tests_properties(window_wayland PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RUN_SERIAL TRUE)
endif()

# Screen readers, through AT-SPI alone (no mouse, no xdotool): the program
# found on a private accessibility bus, read and operated in English and
# Portuguese, on X11 (with the focus following Tab) and as a Wayland
# client (weston nested in Xvfb). Skipped, with the reason, when
# at-spi2-core, pyatspi or weston is missing. About 15 s each (a minute on a
# loaded machine).
if(HOPWISE_PYTHON3)
  foreach(display x11 wayland)
    set(extra)
    if(display STREQUAL wayland)
      set(extra --wayland)
    endif()
    add_test(NAME atspi_${display}
      COMMAND ${HOPWISE_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/window/atspi_test.py
        --binary $<TARGET_FILE:hopwise-client>
        --module $<TARGET_FILE:hopwise-a11y>
        --fakes ${CMAKE_CURRENT_SOURCE_DIR}/fakes
        --probe-fixtures ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/probe
        --langs en pt ${extra})
    set_tests_properties(atspi_${display} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 420 RUN_SERIAL TRUE)
  endforeach()

  # With no session bus the program is as before: no bus started, no ATK
  # loaded, nothing on standard error.
  add_test(NAME atspi_off
    COMMAND ${HOPWISE_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/window/a11y_off_test.py
      --binary $<TARGET_FILE:hopwise-client>
      --module $<TARGET_FILE:hopwise-a11y>
      --fakes ${CMAKE_CURRENT_SOURCE_DIR}/fakes
      --probe-fixtures ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/probe)
  set_tests_properties(atspi_off PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RUN_SERIAL TRUE)
endif()
