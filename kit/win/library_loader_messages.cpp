/*
 * Builds a LoadedLibrary that reports what is missing as message G007 in a session.
 */
#include "tolmeris/notelk.h"
#include "tolmeris/win/library_loader.h"

namespace tolmeris::win {

// The callback keeps only the pointer, so the file name must stay valid as long as lookUp may
// report.
LoadedLibrary::LoadedLibrary(const char* file, HGLOBAL session)
    : LoadedLibrary(file, [file, session] { messErrore("G007", file, session); }) {}

}  // namespace tolmeris::win
