# The network lab: the real ping and traceroute across network namespaces
# with no uplink (root only), and the engine benchmark over fake probes.
add_executable(hopwise_lab_run ${CMAKE_CURRENT_SOURCE_DIR}/lab/lab_run.cpp)
target_link_libraries(hopwise_lab_run PRIVATE hopwise_engine)

add_test(NAME lab.real_probes
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/lab/lab.sh $<TARGET_FILE:hopwise_lab_run>)
set_tests_properties(lab.real_probes PROPERTIES
  SKIP_RETURN_CODE 77
  TIMEOUT 400
  RUN_SERIAL TRUE)

# Not a test: prints timing figures (see tests/bench/run_bench.cpp).
add_executable(hopwise_run_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/run_bench.cpp)
target_link_libraries(hopwise_run_bench PRIVATE hopwise_engine)
target_compile_definitions(hopwise_run_bench PRIVATE
  HOPWISE_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
target_include_directories(hopwise_run_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
