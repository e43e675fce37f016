// The recorder side of the reply and HID targets: an in-process serial port
// and HID device whose input is taken from the fuzz input, and a run of the
// recorder exports against it under a manual clock.
#ifndef FUZZ_DRAVABP_FUZZRECORDER_H
#define FUZZ_DRAVABP_FUZZRECORDER_H

#include "FuzzInput.h"

// Installs the fuzzed serial ports (every port number opens) and the fuzzed
// HID recorder, both reading their input from the current run's FuzzInput,
// and the in-memory file layer that the read-out's record files go to.
void InstallFuzzedPorts();

// Opens the recorder over the transport type given, runs a sequence of
// recorder exports chosen by the input (the read-out into a scratch folder
// included) and closes it. Every reply the library reads comes from input.
void RunRecorderExports(FuzzInput& input, int transportType);

#endif
