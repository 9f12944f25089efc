// What a caller of a run sets up around it: a private temporary directory
// for the files a run must not make beside its input, and memory files that
// stand in for the input and the document of a conversion in memory. None of
// this goes through a run's file services: it is made before the run starts
// and removed after it has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mrxt {

// Makes a directory only the owner may enter, under $TMPDIR when that names
// an absolute directory, else under /tmp. False, with path empty, when none
// can be made.
bool platformMakePrivateDirectory(std::string& path);

// Removes the directory with every entry in it (the runs make plain files
// only); nothing when path is empty.
void platformRemovePrivateDirectory(const std::string& path);

// A file held in memory and the path under which the run opens it. The run
// opens the path as it opens any file, so that the memory file goes through
// the same reads, writes, seeks and truncation; the descriptor lets the
// caller fill it before and read it after.
struct MemoryFile {
    int fd = -1;
    std::string path;
};

// Makes an empty memory file; false when the system offers none, or none
// that can be opened by path. `name` is only a label for the system's view.
bool platformMakeMemoryFile(MemoryFile& file, const char* name);

// Closes the descriptor of a memory file, which frees its memory once no
// descriptor of the run holds it either.
void platformCloseMemoryFile(MemoryFile& file);

// Writes all `size` bytes to fd from its current position; false on failure.
bool platformWriteAll(int fd, const void* bytes, size_t size);

// Reads all of the regular file behind fd, from its start, into a block of
// std::malloc that the caller frees with std::free. False when the file
// cannot be read or no memory is to be had (*bytes is then nullptr; errno
// is ENOMEM in the second case).
bool platformReadWhole(int fd, unsigned char** bytes, size_t* size);

}  // namespace mrxt
