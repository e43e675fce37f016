# One run under a virtual display opens each real dialog; without xvfb-run
# the discovered tests skip. GTK keeps caches for the life of the process,
# which the leak checker is told about.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME pexolin_gtk_dialogs_under_xvfb COMMAND ${XVFB_RUN} -a $<TARGET_FILE:${TEST_TARGET}>)
  set_tests_properties(pexolin_gtk_dialogs_under_xvfb PROPERTIES TIMEOUT 120
    ENVIRONMENT "PEXOLIN_REQUIRE_DISPLAY=1;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
endif()
