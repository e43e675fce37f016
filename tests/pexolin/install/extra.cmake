# The install test installs the built tree; the library must be built first.
add_dependencies(${TEST_TARGET} Pexolin)
target_compile_definitions(${TEST_TARGET} PRIVATE PEXOLIN_BUILD_TREE="${PROJECT_BINARY_DIR}")
