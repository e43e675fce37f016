# Transport tests against simulated devices through the system's own
# stacks: hidapi on umockdev's hidraw emulation and BlueZ on a private bus.
# Every run (the test listing too) goes through umockdev's preload library.
target_link_libraries(${TEST_TARGET} PRIVATE abpsim-hid)
add_dependencies(${TEST_TARGET} fakebluez)
target_compile_definitions(${TEST_TARGET} PRIVATE
  FAKEBLUEZ_PROGRAM="$<TARGET_FILE:fakebluez>")
set_target_properties(${TEST_TARGET} PROPERTIES
  CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/abpsim-hid/run-under-umockdev.sh)
target_link_libraries(${TEST_TARGET} PRIVATE bslsim)
