# The Windows form's platform services and its real dialogs (from the
# resource file), built with mingw-w64 and run under wine on a virtual
# display, when those tools are installed. The native build runs it; the
# Windows build has its own tests of the DLL (tests/pexolin/dll), and its
# wine session has no display.
find_program(PEXOLIN_MINGW_CXX NAMES i686-w64-mingw32-g++-posix i686-w64-mingw32-g++)
find_program(PEXOLIN_MINGW_WINDRES i686-w64-mingw32-windres)
find_program(PEXOLIN_WINE wine)
find_program(PEXOLIN_XVFB_RUN xvfb-run)
if(NOT WIN32 AND PEXOLIN_MINGW_CXX AND PEXOLIN_MINGW_WINDRES AND PEXOLIN_WINE AND PEXOLIN_XVFB_RUN)
  set(check_dir ${CMAKE_CURRENT_BINARY_DIR}/win32check)
  set(check_exe ${check_dir}/Win32Check.exe)
  set(check_sources
    ${CMAKE_CURRENT_LIST_DIR}/win32/Win32Check.cpp
    ${PROJECT_SOURCE_DIR}/pexolin/DialogTables.cpp
    ${PROJECT_SOURCE_DIR}/pexolin/base/TextHelpers.cpp
    ${PROJECT_SOURCE_DIR}/pexolin/platform/DialogHost.cpp
    ${PROJECT_SOURCE_DIR}/pexolin/platform/DeviceWatch.cpp
    ${PROJECT_SOURCE_DIR}/pexolin/platform/HandOver.cpp
    ${PROJECT_SOURCE_DIR}/pexolin/platform/NamedFlag.cpp
    ${PROJECT_SOURCE_DIR}/pexolin/platform/win32/AnsiText.cpp
    ${PROJECT_SOURCE_DIR}/pexolin/platform/win32/DialogHost.cpp
    ${PROJECT_SOURCE_DIR}/pexolin/platform/win32/DeviceWatch.cpp
    ${PROJECT_SOURCE_DIR}/pexolin/platform/win32/HandOver.cpp
    ${PROJECT_SOURCE_DIR}/pexolin/platform/win32/NamedFlag.cpp
    ${PROJECT_SOURCE_DIR}/pexolin/platform/win32/ThreadQueue.cpp)
  add_custom_command(OUTPUT ${check_exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${check_dir}
    COMMAND ${PEXOLIN_MINGW_WINDRES} -c 65001 ${PROJECT_SOURCE_DIR}/pexolin/res/Pexolin.rc -O coff -o ${check_dir}/Pexolin.res.o
    COMMAND ${PEXOLIN_MINGW_CXX} -std=c++17 -municode -static -Wall -Wextra -Werror
      -I${PROJECT_SOURCE_DIR} -I${PROJECT_SOURCE_DIR}/include ${check_sources} ${check_dir}/Pexolin.res.o
      -lcomctl32 -lsetupapi -o ${check_exe}
    DEPENDS ${check_sources} ${PROJECT_SOURCE_DIR}/pexolin/res/Pexolin.rc
            ${PROJECT_SOURCE_DIR}/tests/pexolin/win32/DeviceBroadcast.h
    COMMENT "Building the Windows platform check")
  add_custom_target(pexolin_win32_check ALL DEPENDS ${check_exe})
  # In a wine prefix of its own, and alone: wine programs started beside a
  # full parallel test run fail to make their windows now and then.
  add_test(NAME pexolin_win32_under_wine
    COMMAND ${PEXOLIN_XVFB_RUN} -a bash ${PROJECT_SOURCE_DIR}/tools/wine-run.sh ${check_exe})
  set_tests_properties(pexolin_win32_under_wine PROPERTIES TIMEOUT 240 RUN_SERIAL TRUE)
endif()
