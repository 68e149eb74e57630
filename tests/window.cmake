# The real window under Xvfb, driven with xdotool (skipped, with the reason,
# when Xvfb, xdotool, netpbm or network namespaces are missing). Screenshots
# of every screen are kept in <build>/screenshots.
hopwise_script_test(window_xvfb
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/window_test.py ${HOPWISE_WINDOW_TEST_ARGS}
  TIMEOUT 600 SERIAL)

# The same window on a Wayland compositor (weston nested in Xvfb; skipped,
# with the reason, when weston is missing). About 20 s.
hopwise_script_test(window_wayland
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/wayland_test.py ${HOPWISE_WINDOW_TEST_ARGS}
  TIMEOUT 600 SERIAL)

# Screen readers, through AT-SPI alone (no mouse, no xdotool): the program
# found on a private accessibility bus, read and operated in English and
# Portuguese, on X11 (with the focus following Tab) and as a Wayland
# client (weston nested in Xvfb). Skipped, with the reason, when
# at-spi2-core, pyatspi or weston is missing. About 15 s each (a minute on a
# loaded machine).
set(HOPWISE_ATSPI_TEST_ARGS
  --binary $<TARGET_FILE:hopwise-client>
  --module $<TARGET_FILE:hopwise-a11y>
  --fakes ${CMAKE_CURRENT_SOURCE_DIR}/fakes
  --probe-fixtures ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/probe)
foreach(display x11 wayland)
  set(extra)
  if(display STREQUAL wayland)
    set(extra --wayland)
  endif()
  hopwise_script_test(atspi_${display}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/atspi_test.py ${HOPWISE_ATSPI_TEST_ARGS}
      --langs en pt ${extra}
    TIMEOUT 420 SERIAL)
endforeach()

# With no session bus the program is as before: no bus started, no ATK
# loaded, nothing on standard error.
hopwise_script_test(atspi_off
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/a11y_off_test.py ${HOPWISE_ATSPI_TEST_ARGS}
  TIMEOUT 180 SERIAL)

# A real Orca 43 (headless, speech into ALSA's null device) hearing the
# program on the fake probes, driven by keys alone: the verdict spoken
# unasked, the export confirmed, every extent inside the window, flat
# review line by line (its longest wait printed), a Miami hop's state
# beside its address, Orca's own keys kept out of the name field, and
# Portuguese text sent as pt. Skipped, with the reason, when Orca or
# speech-dispatcher's espeak-ng is missing. About a minute.
hopwise_script_test(orca
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/orca_test.py ${HOPWISE_ATSPI_TEST_ARGS}
  TIMEOUT 420 SERIAL)
