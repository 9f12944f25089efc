/*
 * mrxt: converts a host's intermediate document stream into a document file
 * of the legacy word processor (a 1024-byte header block, the body, padding
 * to whole 512-byte blocks).
 *
 * One call of MRXT is one conversion. It reads the intermediate file, writes
 * the document file and returns a status code. It deletes the intermediate
 * file when the run reached its end: status 0 or 12 (converted) and 13
 * (cancelled; the cut-off document goes too). Every other status keeps it.
 * Only a regular file is deleted: a device, FIFO or socket stays. Calls from
 * different threads may overlap: every call has its own run context.
 */
#ifndef MRXT_MRXT_H
#define MRXT_MRXT_H

#include <stddef.h>
#include <stdint.h>

#include "mrxt/version.h"

#if defined(_WIN32)
#define MRXT_API __declspec(dllexport)
#else
#define MRXT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Receives an even percentage, 0 to 100; answering -1 cancels the run. An
   input of unknown size (a pipe, a device) goes to 98 at once and then hears
   98 again after each MiB read, so that an endless one can be cancelled. */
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
    MRXT_STATUS_CANCELLED = 13,                     /* the host cancelled the run */
    /* mrxt_convert and mrxt_convert_buffer only: a NULL buffer, or settings
       that ask for something this version of the library does not know. */
    MRXT_STATUS_INVALID_ARGUMENT = 14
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

/*
 * The interface for today's hosts: a settings record, user data on the
 * progress callback, status texts, and a conversion in memory.
 */

/* Receives an even percentage, 0 to 100, and the user pointer of the
   settings; a negative answer cancels the run, any other lets it go on. */
typedef int (*mrxt_progress_fn)(void* user, int percent);

/*
 * The settings of one conversion. The record grows at its end from one
 * version of the library to the next: `size` tells the library how much of
 * it the caller knows, and every field beyond that counts as zero. A zero
 * field always means the default, so a record cleared to zero with `size`
 * set is the default settings: use mrxt_settings_init or
 * MRXT_SETTINGS_INIT. The library refuses (MRXT_STATUS_INVALID_ARGUMENT) a
 * record of a newer version whose fields beyond those it knows are not
 * zero, rather than ignore a setting the caller asked for.
 */
typedef struct mrxt_settings {
    size_t size;                 /* sizeof(mrxt_settings) of the caller's header */
    const char* version_text;    /* the host's version text, recorded only; NULL or "": "0" */
    const char* extra_option;    /* one option string ("/PE", "/PE=path", "/PC", ...); NULL or "": none */
    /* Nonzero: the input file stays where it is, whatever the outcome (by
       default a conversion that went through deletes it). The spill files
       of the run then go to spill_directory, or to a private temporary
       directory that is removed before the call returns, never beside the
       input. */
    int keep_input;
    /* The directory for the run's spill files; NULL or "": the input's
       directory, or the private one with keep_input. */
    const char* spill_directory;
    /* Bytes of the run's heap; 0: the default, 65536. */
    size_t heap_budget;
    mrxt_progress_fn progress;   /* NULL: no progress reports and no cancellation */
    void* progress_user;         /* handed to progress unchanged */
    /* The name the exception list gives the document, for a caller that
       writes it somewhere else first (a temporary file, memory); NULL or "":
       the document's path, and "-" for mrxt_convert_buffer. */
    const char* document_name;
} mrxt_settings;

#define MRXT_SETTINGS_INIT { sizeof(mrxt_settings), NULL, NULL, 0, NULL, 0, NULL, NULL, NULL }

/* Clears the record to the default settings. Inline, so that `size` is the
   size of the record as the caller's header declares it. */
static inline void mrxt_settings_init(mrxt_settings* settings) {
    mrxt_settings defaults = MRXT_SETTINGS_INIT;
    *settings = defaults;
}

/*
 * Converts the intermediate file `input` into the document file `document`,
 * as MRXT does, with the settings given (NULL: the defaults). Returns a
 * status code. Calls from different threads may overlap.
 */
MRXT_API int mrxt_convert(const char* input, const char* document, const mrxt_settings* settings);

/*
 * Converts the stream of `input_size` bytes at `input` into a document in
 * memory. On MRXT_STATUS_OK and MRXT_STATUS_WARNINGS *document points to the
 * document's *document_size bytes, which the caller releases with mrxt_free;
 * on any other status *document is NULL and *document_size 0. The stream and
 * the document are held in memory files where the system offers them; the
 * run's spill files, and the stream and the document where there are no
 * memory files, go to spill_directory or to a private temporary directory
 * that is removed before the call returns. keep_input has no effect: the
 * caller's bytes are never changed. An exception list goes where the extra
 * option names it.
 */
MRXT_API int mrxt_convert_buffer(const void* input, size_t input_size, unsigned char** document,
                                 size_t* document_size, const mrxt_settings* settings);

/* Releases a document of mrxt_convert_buffer; NULL is ignored. */
MRXT_API void mrxt_free(void* document);

/* One sentence for a status code, in lower case without a full stop, for
   example "the input cannot be opened". Never NULL; a static text. */
MRXT_API const char* mrxt_status_text(int status);

/* The library's version, "MAJOR.MINOR.PATCH" (MRXT_VERSION_STRING of the
   header it was built with). */
MRXT_API const char* mrxt_version(void);

#ifdef __cplusplus
}
#endif

#endif /* MRXT_MRXT_H */
