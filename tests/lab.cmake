# The engine with the real ping and traceroute in the network lab of
# tests/e2e/lab.py (namespaces, no uplink; root only, skipped otherwise):
# hopwise_lab_run is the engine alone, driven by tests/lab/lab_test.py.
add_executable(hopwise_lab_run ${CMAKE_CURRENT_SOURCE_DIR}/lab/lab_run.cpp)
target_link_libraries(hopwise_lab_run PRIVATE hopwise_engine)

hopwise_script_test(lab.real_probes
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/lab/lab_test.py --lab-run $<TARGET_FILE:hopwise_lab_run>
  TIMEOUT 400 SERIAL)
