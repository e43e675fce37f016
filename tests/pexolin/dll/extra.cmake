# The program loads the shipped DLL beside it at run time.
add_dependencies(${TEST_TARGET} Pexolin)
