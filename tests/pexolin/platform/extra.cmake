# The flag tests start the flag tool as another process.
if(TARGET holterflag)
  add_dependencies(${TEST_TARGET} holterflag)
  target_compile_definitions(${TEST_TARGET} PRIVATE HOLTERFLAG_TOOL="$<TARGET_FILE:holterflag>")
endif()
