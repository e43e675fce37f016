# The reader on the system's own USB stack: the unmodified libusb backend on
# umockdev's usbfs emulation. Every run (the test listing too) goes through
# umockdev's preload library.
set_target_properties(${TEST_TARGET} PROPERTIES
  CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/abpsim-hid/run-under-umockdev.sh)
