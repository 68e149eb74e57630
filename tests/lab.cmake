# The network lab: the real ping and traceroute across network namespaces
# with no uplink (root only).
add_executable(hopwise_lab_run ${CMAKE_CURRENT_SOURCE_DIR}/lab/lab_run.cpp)
target_link_libraries(hopwise_lab_run PRIVATE hopwise_engine)

hopwise_script_test(lab.real_probes
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/lab/lab.sh $<TARGET_FILE:hopwise_lab_run>
  TIMEOUT 400 SERIAL)
