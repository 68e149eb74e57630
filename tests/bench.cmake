# Not a test: prints how often the hop rule names the right stretch under
# random loss (see tests/bench/classify_bench.cpp).
add_executable(hopwise_classify_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/classify_bench.cpp)
target_link_libraries(hopwise_classify_bench PRIVATE hopwise_diag)
