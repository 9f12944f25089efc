/*
 * mrxt: converts a host's intermediate document stream into a document file
 * of the legacy word processor (a 1024-byte header block, the body, padding
 * to whole 512-byte blocks).
 *
 * One call of MRXT is one conversion. It reads the intermediate file, writes
 * the document file, deletes the intermediate file when everything was
 * converted (status 0 or 12; a failed run keeps it), and returns a status
 * code. Calls from different threads may overlap: every call has its own run
 * context.
 */
#ifndef MRXT_MRXT_H
#define MRXT_MRXT_H

#include <stdint.h>

#if defined(_WIN32)
#define MRXT_API __declspec(dllexport)
#else
#define MRXT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Receives an even percentage, 0 to 100; answering -1 cancels the run. */
typedef int16_t (*MrxtProgressCallback)(int16_t percent);

/* Status codes returned by MRXT. Codes 9 and 11 are not used. */
enum {
    MRXT_STATUS_OK = 0,                             /* the conversion is complete */
    MRXT_STATUS_CANNOT_CREATE_DOCUMENT = 1,         /* the document file cannot be opened for writing */
    MRXT_STATUS_READ_ERROR = 2,                     /* a read of the intermediate file failed */
    MRXT_STATUS_CANNOT_OPEN_INPUT = 3,              /* the intermediate file cannot be opened */
    MRXT_STATUS_WRITE_ERROR = 4,                    /* a write reported an error */
    MRXT_STATUS_BAD_INPUT = 5,                      /* the command stream is malformed */
    MRXT_STATUS_CANNOT_OPEN_EXCEPTION_LIST = 6,     /* never returned to the host */
    MRXT_STATUS_EXCEPTION_LIST_WRITE_ERROR = 7,     /* a write to the exception list failed */
    MRXT_STATUS_NO_MEMORY = 8,                      /* a block cannot be allocated */
    MRXT_STATUS_DISK_FULL = 10,                     /* a write to the document stored nothing */
    MRXT_STATUS_WARNINGS = 12,                      /* complete, but content was dropped */
    MRXT_STATUS_CANCELLED = 13                      /* the host cancelled the run */
};

/*
 * intermediatePath: the intermediate file, or a directory ending in "/" or "\"
 *                   (the default file name is then appended); empty or NULL:
 *                   "MRX99INT.TMP" in the current directory.
 * documentPath:     the document file to create (an existing one is emptied).
 * versionText:      the host's version text, recorded only; empty or NULL: "0".
 * extraOption:      one more option string ("/PE", "/PE=path", "/PC", ...);
 *                   empty or NULL: none.
 * progressCallback: NULL: no progress reports and no cancellation.
 * Paths hold up to 4095 characters; longer ones are refused, never cut.
 */
MRXT_API int16_t MRXT(const char* intermediatePath, const char* documentPath,
                      const char* versionText, const char* extraOption,
                      MrxtProgressCallback progressCallback);

#ifdef __cplusplus
}
#endif

#endif /* MRXT_MRXT_H */
