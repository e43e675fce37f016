# The Windows form of the wide-path file opening, built with mingw-w64 and
# run under wine, when those tools are installed.
find_program(PEXOLIN_MINGW_CXX NAMES i686-w64-mingw32-g++-posix i686-w64-mingw32-g++)
find_program(PEXOLIN_WINE wine)
if(PEXOLIN_MINGW_CXX AND PEXOLIN_WINE)
  set(wide_dir ${CMAKE_CURRENT_BINARY_DIR}/widefilecheck)
  set(wide_exe ${wide_dir}/WideFileCheck.exe)
  set(wide_sources
    ${CMAKE_CURRENT_LIST_DIR}/win32/WideFileCheck.cpp
    ${PROJECT_SOURCE_DIR}/pexolin/platform/win32/WideFile.cpp)
  add_custom_command(OUTPUT ${wide_exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${wide_dir}
    COMMAND ${PEXOLIN_MINGW_CXX} -std=c++17 -municode -static -Wall -Wextra -Werror
      -I${PROJECT_SOURCE_DIR} -I${PROJECT_SOURCE_DIR}/include ${wide_sources} -o ${wide_exe}
    DEPENDS ${wide_sources} ${PROJECT_SOURCE_DIR}/pexolin/platform/WideFile.h
    COMMENT "Building the Windows wide-path file check")
  add_custom_target(pexolin_widefile_check ALL DEPENDS ${wide_exe})
  # In a wine prefix of its own, and alone: two wine sessions starting
  # together disturb each other.
  add_test(NAME pexolin_widefile_under_wine COMMAND bash ${PROJECT_SOURCE_DIR}/tools/wine-run.sh ${wide_exe})
  set_tests_properties(pexolin_widefile_under_wine PROPERTIES TIMEOUT 240 RUN_SERIAL TRUE
    PASS_REGULAR_EXPRESSION "WideFileCheck: ok")
endif()
