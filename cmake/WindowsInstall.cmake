# Installation of the Windows form as Windows host developers take it
# (cmake --install build/win32 --prefix P):
#   P/bin      DravABPDevice.dll, Pexolin.dll and the host tools
#              (abphost-json.exe, holterflag.exe), stripped, each with its
#              debug information in X.debug beside it, linked by .gnu_debuglink
#   P/lib      the import libraries X.dll.a (mingw) and X.lib (Visual C++,
#              made from the .def), and the .def files
#   P/include  the public headers
# DravABPDevice's DLL, import library, headers and CMake package come from
# dravabp/Install.cmake; this file adds the rest. Included at the end of the
# top folder, so that its steps run after the files they work on are in.
include(GNUInstallDirs)

find_program(DRAV_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
find_program(DRAV_MINGW_OBJCOPY NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-objcopy i686-w64-mingw32-objcopy REQUIRED)

# Splits the installed program or DLL FILE (in P/bin) into the stripped file
# and FILE.debug, linked by .gnu_debuglink (the name and a CRC of the debug
# file, which gdb and other debuggers follow).
function(drav_install_split_debug file component)
  install(CODE "
    set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${file}\")
    message(STATUS \"Splitting debug information: \${installed}.debug\")
    execute_process(COMMAND \"${DRAV_MINGW_OBJCOPY}\" --only-keep-debug \"\${installed}\" \"\${installed}.debug\"
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND \"${DRAV_MINGW_OBJCOPY}\" --strip-all \"--add-gnu-debuglink=\${installed}.debug\"
                    \"\${installed}\" COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${installed}.debug\")"
    COMPONENT ${component})
endfunction()

# The Visual C++ import library of a DLL, made from its .def: the short
# import records lib.exe makes, the names in the .def being the undecorated
# cdecl names (the 32-bit C names get their leading underscore).
function(drav_install_windows_dll target def component)
  set(lib ${PROJECT_BINARY_DIR}/msvc/${target}.lib)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/msvc
    COMMAND ${DRAV_LLVM_DLLTOOL} -m i386 -d ${def} -D $<TARGET_FILE_NAME:${target}> -l ${lib}
    DEPENDS ${def} VERBATIM)
  add_custom_target(${target}_msvc_lib ALL DEPENDS ${lib})
  install(FILES ${def} ${lib} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component})
  drav_install_split_debug($<TARGET_FILE_NAME:${target}> ${component})
endfunction()

drav_install_windows_dll(DravABPDevice ${PROJECT_SOURCE_DIR}/dravabp/DravABPDevice.def DravABPDevice)

if(TARGET Pexolin)
  install(TARGETS Pexolin COMPONENT Pexolin
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/include/Pexolin.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Pexolin)
  drav_install_windows_dll(Pexolin ${PROJECT_SOURCE_DIR}/pexolin/Pexolin.def Pexolin)
endif()

foreach(tool abphost-json holterflag)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
    drav_install_split_debug($<TARGET_FILE_NAME:${tool}> tools)
  endif()
endforeach()
