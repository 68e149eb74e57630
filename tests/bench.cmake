# The benchmarks: programs that print figures, not tests. Built only with
# HOPWISE_BUILD_BENCH (scripts/setup.sh test turns it on, so CI builds them).
if(NOT HOPWISE_BUILD_BENCH)
  return()
endif()

# The diagnostic run's own overhead over fake probes (see
# tests/bench/run_bench.cpp).
add_executable(hopwise_run_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/run_bench.cpp)
target_link_libraries(hopwise_run_bench PRIVATE hopwise_engine)
target_compile_definitions(hopwise_run_bench PRIVATE
  HOPWISE_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
target_include_directories(hopwise_run_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

# How often the hop rule names the right stretch under random loss (see
# tests/bench/classify_bench.cpp).
add_executable(hopwise_classify_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/classify_bench.cpp)
target_link_libraries(hopwise_classify_bench PRIVATE hopwise_engine)

# The window benchmark (tests/bench/window_bench.py, which builds on these
# three programs). tests/bench/terminal_bench.py prints a terminal run's peak
# memory beside the window's; it needs only the program.
add_executable(hopwise_bare_window ${CMAKE_CURRENT_SOURCE_DIR}/bench/bare_window.cpp)
target_link_libraries(hopwise_bare_window PRIVATE PkgConfig::SDL2)

pkg_check_modules(X11 IMPORTED_TARGET x11)
if(X11_FOUND)
  add_executable(hopwise_time_to_map ${CMAKE_CURRENT_SOURCE_DIR}/bench/time_to_map.cpp)
  target_link_libraries(hopwise_time_to_map PRIVATE PkgConfig::X11)
endif()

add_executable(hopwise_frame_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/frame_bench.cpp)
target_link_libraries(hopwise_frame_bench PRIVATE hopwise_backend)

# Not a test: the Paths screen's frame time and Export with the picture of
# the paths (see tests/bench/paths_bench.cpp).
add_executable(hopwise_paths_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/paths_bench.cpp)
target_link_libraries(hopwise_paths_bench PRIVATE hopwise_app)
target_include_directories(hopwise_paths_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

# How often the conclusions are false, name the fault or stay undecided under
# random loss (see tests/bench/conclude_bench.cpp).
add_executable(hopwise_conclude_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/conclude_bench.cpp)
target_link_libraries(hopwise_conclude_bench PRIVATE hopwise_engine)

# Not a test: time and peak memory of -report on the largest reports of each
# shape (see tests/bench/report_read_bench.cpp).
add_executable(hopwise_report_read_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/report_read_bench.cpp)
target_link_libraries(hopwise_report_read_bench PRIVATE hopwise_report)
target_compile_definitions(hopwise_report_read_bench PRIVATE HOPWISE_BINARY="$<TARGET_FILE:hopwise-client>")
add_dependencies(hopwise_report_read_bench hopwise-client)

# How the watch's episode rules do on 24 simulated hours, and what a day of
# watching costs in memory and on disk (see tests/bench/watch_bench.cpp).
add_executable(hopwise_watch_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/watch_bench.cpp)
target_link_libraries(hopwise_watch_bench PRIVATE hopwise_engine)

# What the light monitor costs with the system's ping, on loopback only (see
# tests/bench/watch_monitor_bench.cpp for how to run it without a network).
add_executable(hopwise_watch_monitor_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/watch_monitor_bench.cpp)
target_link_libraries(hopwise_watch_monitor_bench PRIVATE hopwise_engine)

# The window with accessibility on (tests/bench/a11y_bench.py, a script run
# by hand beside an earlier build: --before OLD_BINARY): start-up to the
# window and to its tree on the accessibility bus, and peak memory.
