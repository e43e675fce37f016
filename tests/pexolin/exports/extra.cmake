# The exports run their dialogs on the headless backend; the read tests
# start the flag tool as another process would.
target_link_libraries(${TEST_TARGET} PRIVATE holterui)
if(TARGET holterflag)
  add_dependencies(${TEST_TARGET} holterflag)
  target_compile_definitions(${TEST_TARGET} PRIVATE HOLTERFLAG_TOOL="$<TARGET_FILE:holterflag>")
endif()
