// The road of a picture file into a view: the imaging library GEAR32SD reads
// the file and renders it, at its own size, into the 24-bit rows of a new
// packed bitmap held by an image record that vistrel draws and frees. The
// rows go straight from the library into the record: no file is written on
// the way, so two programs on a machine never see each other's picture.
#pragma once

#include <windows.h>

#include <string>

namespace tolmeris::win {

// The bitmap work file of this process in the user's temporary folder, for
// roads that must hand a picture over as a file.
std::string pictureWorkFile();

enum class PictureRoadFailure {
  None,
  NoMemory,           // "G001"
  NotLoaded,          // the picture file cannot be read: "F002" with its name
  WorkFileNotWritten, // "F002" with the work file's name (roads through the work file)
  WorkFileNotDeleted, // "F002" with the work file's name (roads through the work file)
  NotABitmap,         // the picture did not render as a drawable bitmap: "Q006"
  NoVistrel,          // vistrel or one of its exports is missing: "G007" with "vistrel.dll"
};

struct PictureRoadResult {
  HGLOBAL record = nullptr;  // a new image record of kind 0 (RecordImmagine), or none
  PictureRoadFailure failure = PictureRoadFailure::None;
  LONG width = 0;
  LONG height = 0;
};

// Reads `file` into a new image record holding a packed bitmap: a 24-bit
// bitmap-information header (no colour table) and the rows from the bottom,
// each padded to 4 bytes, with no palette; the record's kind is 0.
PictureRoadResult loadPictureRecord(const char* file);

// The second half of the road: a new image record as above holding the
// GEAR32SD image `image` (which stays the caller's; its output rectangle is
// set to the whole picture).
PictureRoadResult pictureRecordOf(LONG image);

// The road renders through a section kept for the next picture (memory
// touched anew costs more than the copy); this frees it, as the last view of
// pictures closes.
void releasePictureRoadMemory();

// The reverse road: a packed bitmap written into a picture file in the format
// that the file's extension names, through this process's work file (vistrel
// writes the bitmap there, GEAR32SD reads it back and writes the file).
enum class PictureWriteFailure {
  None,
  NoVistrel,           // "G007" with "vistrel.dll"
  WorkFileNotWritten,  // "F002" with the work file's name
  NotWritten,          // the picture file could not be written (`code`: GEAR32SD's failure)
};
struct PictureWriteResult {
  PictureWriteFailure failure = PictureWriteFailure::None;
  LONG code = 0;
};
PictureWriteResult writePictureFile(HGLOBAL bitmap, const char* file);

// Frees an image record of either kind with what it holds; false when vistrel
// is missing for a record of a packed bitmap (the record stays).
bool freePictureRecord(HGLOBAL record);

}  // namespace tolmeris::win
