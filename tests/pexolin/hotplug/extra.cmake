# Hotplug on the system's own USB stack: the unmodified libusb backend on
# umockdev's usbfs emulation; every run goes through umockdev's preload.
set_target_properties(${TEST_TARGET} PROPERTIES
  CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/abpsim-hid/run-under-umockdev.sh)
