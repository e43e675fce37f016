# The firmware tests run against the simulated bootloader, and need the
# access code the build was configured with.
target_link_libraries(${TEST_TARGET} PRIVATE bslsim)
target_compile_definitions(${TEST_TARGET} PRIVATE DRAV_TEST_ACCESS_CODE="${DRAV_UPGRADE_ACCESS_CODE}")
