# The firmware tests run against the simulated bootloader, and need the
# access code the build was configured with.
target_link_libraries(${TEST_TARGET} PRIVATE bslsim)
target_compile_definitions(${TEST_TARGET} PRIVATE DRAV_TEST_ACCESS_CODE="${DRAV_UPGRADE_ACCESS_CODE}")

# The poller test once more with ThreadSanitizer, on a copy of the library
# built with it (not in the sanitizer and fuzz builds, whose runtimes do not
# mix with it).
if(NOT DRAV_SANITIZE AND NOT DRAV_FUZZ AND NOT WIN32)
  get_property(tsan_library_sources GLOBAL PROPERTY DRAVABP_SOURCES)
  add_executable(test_dravabp_firmware_tsan ${CMAKE_CURRENT_LIST_DIR}/PollerTest.cpp ${tsan_library_sources})
  target_compile_options(test_dravabp_firmware_tsan PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(test_dravabp_firmware_tsan PRIVATE -fsanitize=thread)
  target_compile_definitions(test_dravabp_firmware_tsan PRIVATE DRAVABP_BUILDING)
  target_include_directories(test_dravabp_firmware_tsan PRIVATE
    ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(test_dravabp_firmware_tsan PRIVATE
    GTest::gtest GTest::gtest_main PkgConfig::SQLITE3 PkgConfig::JSONCPP PkgConfig::HIDAPI PkgConfig::DBUS)
  add_test(NAME FirmwarePollerTest.UnderThreadSanitizer COMMAND test_dravabp_firmware_tsan)
  set_tests_properties(FirmwarePollerTest.UnderThreadSanitizer PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1")
endif()
