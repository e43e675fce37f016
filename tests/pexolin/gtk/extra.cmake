# One run under a virtual display opens each real dialog; without xvfb-run
# the discovered tests skip.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME pexolin_gtk_dialogs_under_xvfb COMMAND ${XVFB_RUN} -a $<TARGET_FILE:${TEST_TARGET}>)
  set_tests_properties(pexolin_gtk_dialogs_under_xvfb PROPERTIES ENVIRONMENT "PEXOLIN_REQUIRE_DISPLAY=1" TIMEOUT 120)
endif()
