# Build settings of the firmware update.
#
# DRAV_UPGRADE_ACCESS_CODE: the text a host must hand DravABP_ReadyToUpgrade,
# 36 characters in GUID form (hexadecimal groups of 8-4-4-4-12). Only the
# SHA-256 of its lower-case form is compiled in. The default is the test
# value that CI and the tests use; a product build sets its own.
#
# DRAV_RAM_BSL_IMAGE: path of the TI-TXT file of the RAM bootloader (version
# 00.07.07.37, one section at 0x2500) that the download loads into the
# recorder. Without it the library carries no image and every download stops
# with a message that says so.
set(DRAV_UPGRADE_ACCESS_CODE "6b1f3c2a-9d4e-4f7a-8c5b-2e0d1a3f4b6c" CACHE STRING
    "Access code of the firmware upgrade (GUID form); only its SHA-256 is compiled in")
mark_as_advanced(DRAV_UPGRADE_ACCESS_CODE)
set(DRAV_RAM_BSL_IMAGE "" CACHE FILEPATH "TI-TXT file of the RAM bootloader the download loads")

set(hex "[0-9A-Fa-f]")
set(guid_shape "^${hex}${hex}${hex}${hex}${hex}${hex}${hex}${hex}-${hex}${hex}${hex}${hex}-${hex}${hex}${hex}${hex}-${hex}${hex}${hex}${hex}-${hex}${hex}${hex}${hex}${hex}${hex}${hex}${hex}${hex}${hex}${hex}${hex}$")
if(NOT DRAV_UPGRADE_ACCESS_CODE MATCHES "${guid_shape}")
  # The value itself is not repeated here.
  message(FATAL_ERROR "DRAV_UPGRADE_ACCESS_CODE must be 36 characters in GUID form (8-4-4-4-12 hexadecimal digits)")
endif()
string(TOLOWER "${DRAV_UPGRADE_ACCESS_CODE}" access_lower)
string(SHA256 access_hash "${access_lower}")
unset(access_lower)
string(REGEX REPLACE "(..)" "0x\\1, " DRAV_ACCESS_HASH_BYTES "${access_hash}")

set(DRAV_RAM_BSL_BYTES "")
if(DRAV_RAM_BSL_IMAGE)
  if(NOT EXISTS "${DRAV_RAM_BSL_IMAGE}")
    message(FATAL_ERROR "DRAV_RAM_BSL_IMAGE names no file: ${DRAV_RAM_BSL_IMAGE}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${DRAV_RAM_BSL_IMAGE}")
  file(READ "${DRAV_RAM_BSL_IMAGE}" image_hex HEX)
  string(REGEX REPLACE "(..)" "0x\\1, " DRAV_RAM_BSL_BYTES "${image_hex}")
endif()

set(DRAV_FIRMWARE_GENERATED ${CMAKE_BINARY_DIR}/generated/dravabp/firmware)
configure_file(${CMAKE_CURRENT_LIST_DIR}/FirmwareBuildInputs.cpp.in
               ${DRAV_FIRMWARE_GENERATED}/FirmwareBuildInputs.cpp @ONLY)
