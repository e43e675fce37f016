# The flag tests start the flag tool as another process.
if(TARGET holterflag)
  add_dependencies(${TEST_TARGET} holterflag)
endif()
