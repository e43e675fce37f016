// The diagnostic lines of the result and page reading, printed on standard
// output in the code page of the diagnostics (see Diagnostic.h).
#ifndef DRAVABP_DEVICE_RESULTDIAGNOSTICS_H
#define DRAVABP_DEVICE_RESULTDIAGNOSTICS_H

namespace drav {

// The page information names a record outside the recorder's list.
void PrintRecordIdError(int record);
// The page stream did not deliver every page in three rounds.
void PrintRecordDataError(int record);
// A page could not be read on a plain serial port.
void PrintPageReadError(int record, int page);

}  // namespace drav

#endif
