# Not a test: prints how often the hop rule names the right stretch under
# random loss (see tests/bench/classify_bench.cpp).
add_executable(hopwise_classify_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/classify_bench.cpp)
target_link_libraries(hopwise_classify_bench PRIVATE hopwise_engine)

# The window benchmark: not tests, they print figures (see
# tests/bench/window_bench.py, which builds on these three programs).
add_executable(hopwise_bare_window ${CMAKE_CURRENT_SOURCE_DIR}/bench/bare_window.cpp)
target_link_libraries(hopwise_bare_window PRIVATE PkgConfig::SDL2)

pkg_check_modules(X11 IMPORTED_TARGET x11)
if(X11_FOUND)
  add_executable(hopwise_time_to_map ${CMAKE_CURRENT_SOURCE_DIR}/bench/time_to_map.cpp)
  target_link_libraries(hopwise_time_to_map PRIVATE PkgConfig::X11)
endif()

add_executable(hopwise_frame_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/frame_bench.cpp)
target_link_libraries(hopwise_frame_bench PRIVATE hopwise_backend)

# Not a test: prints how often the conclusions are false, name the fault or
# stay undecided under random loss (see tests/bench/conclude_bench.cpp).
add_executable(hopwise_conclude_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/conclude_bench.cpp)
target_link_libraries(hopwise_conclude_bench PRIVATE hopwise_engine)
