#!/bin/sh
# Runs a program with umockdev's preload library, as the hidraw tests need.
# ASan checks that it comes first in the link order; the preload cannot.
ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS
exec umockdev-wrapper "$@"
