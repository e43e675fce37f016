// An in-memory file layer for the fuzz targets that open record files. Once
// installed it is SQLite's default layer, so the codec layer of the library
// passes every file it opens down to it: databases, journals and shared
// memory then live in this process only, and a run costs no system calls.
// Only SQLite's files move here: a path the library tests with the file
// system itself (whether a record file exists) still needs a real entry.
#ifndef FUZZ_DRAVABP_MEMORYVFS_H
#define FUZZ_DRAVABP_MEMORYVFS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace memoryvfs {

// Makes the in-memory layer SQLite's default; later calls do nothing.
void Install();

// Sets the file at path (as SQLite names it: the full path) to the bytes.
void PutFile(const std::string& path, const uint8_t* data, size_t size);

// Removes every file, so that the next run starts from none. Files still
// open keep their bytes until they are closed.
void RemoveAll();

}  // namespace memoryvfs

#endif
