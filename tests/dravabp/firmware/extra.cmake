# The firmware tests run against the simulated bootloader, and need the
# access code the build was configured with.
target_link_libraries(${TEST_TARGET} PRIVATE bslsim)
target_compile_definitions(${TEST_TARGET} PRIVATE DRAV_TEST_ACCESS_CODE="${DRAV_UPGRADE_ACCESS_CODE}")

# The poller test once more with ThreadSanitizer, on the library's copy
# built with it.
if(TARGET dravabp_tsan)
  add_executable(test_dravabp_firmware_tsan ${CMAKE_CURRENT_LIST_DIR}/PollerTest.cpp)
  target_include_directories(test_dravabp_firmware_tsan PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(test_dravabp_firmware_tsan PRIVATE dravabp_tsan GTest::gtest GTest::gtest_main)
  add_test(NAME FirmwarePollerTest.UnderThreadSanitizer COMMAND test_dravabp_firmware_tsan)
  set_tests_properties(FirmwarePollerTest.UnderThreadSanitizer PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1")
endif()
