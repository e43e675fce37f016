# The design tool gives the notch tables that are committed (native builds;
# it runs the system's python3 with numpy and scipy, as its first line says).
if(NOT WIN32)
  set(notch_design ${PROJECT_SOURCE_DIR}/tools/notchdesign/design_notch.py)
  add_test(NAME NotchTablesAreTheDesignToolsOutput
    COMMAND sh -c "\"$1\" \"$2\" >/dev/null && cmp \"$2\" \"$3\"" sh
            ${notch_design} ${CMAKE_CURRENT_BINARY_DIR}/NotchTables.h ${PROJECT_SOURCE_DIR}/HolterSource/NotchTables.h)
endif()
