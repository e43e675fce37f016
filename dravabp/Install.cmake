# Installation of the shared library as Linux hosts expect it: the library
# with its soname version, the public header, a pkg-config file and a CMake
# package (find_package(DravABPDevice), imported target
# DravABPDevice::DravABPDevice). Everything is in the component
# DravABPDevice.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(DRAVABP_VERSION 1.0.0)
if(NOT WIN32)
  set_target_properties(DravABPDevice PROPERTIES VERSION ${DRAVABP_VERSION} SOVERSION 1)
endif()
target_include_directories(DravABPDevice INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS DravABPDevice EXPORT DravABPDeviceTargets COMPONENT DravABPDevice
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/DravABPDevice.h ${PROJECT_SOURCE_DIR}/include/DravBsl.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT DravABPDevice)

set(DRAVABP_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/DravABPDevice)
install(EXPORT DravABPDeviceTargets NAMESPACE DravABPDevice:: DESTINATION ${DRAVABP_CMAKE_DIR}
        COMPONENT DravABPDevice)
configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/DravABPDeviceConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/DravABPDeviceConfig.cmake
                              INSTALL_DESTINATION ${DRAVABP_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/DravABPDeviceConfigVersion.cmake
                                 VERSION ${DRAVABP_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/DravABPDeviceConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/DravABPDeviceConfigVersion.cmake
        DESTINATION ${DRAVABP_CMAKE_DIR} COMPONENT DravABPDevice)

# The pkg-config file finds the prefix from its own place, so that the
# prefix given to cmake --install holds.
file(RELATIVE_PATH DRAVABP_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/DravABPDevice.pc.in ${CMAKE_CURRENT_BINARY_DIR}/DravABPDevice.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/DravABPDevice.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT DravABPDevice)
