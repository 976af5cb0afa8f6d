// The road of a picture file into a view: the imaging library GEAR32SD reads
// the file and writes it as a bitmap work file, vistrel reads the work file
// into a new image record, and the work file is deleted. The work file is
// named per process in the user's temporary folder and never outlives one
// call, so two programs on a machine never see each other's picture.
#pragma once

#include <windows.h>

#include <string>

namespace tolmeris::win {

// The work file of this process.
std::string pictureWorkFile();

enum class PictureRoadFailure {
  None,
  NoMemory,           // "G001"
  NotLoaded,          // the picture file cannot be read: "F002" with its name
  WorkFileNotWritten, // "F002" with the work file's name
  WorkFileNotDeleted, // "F002" with the work file's name
  NotABitmap,         // the work file did not read back as a drawable bitmap: "Q006"
  NoVistrel,          // vistrel or one of its exports is missing: "G007" with "vistrel.dll"
};

struct PictureRoadResult {
  HGLOBAL record = nullptr;  // a new image record of kind 0 (RecordImmagine), or none
  PictureRoadFailure failure = PictureRoadFailure::None;
  LONG width = 0;
  LONG height = 0;
};

// Reads `file` into a new image record holding a packed bitmap.
PictureRoadResult loadPictureRecord(const char* file);

// Frees an image record of either kind with what it holds; false when vistrel
// is missing for a record of a packed bitmap (the record stays).
bool freePictureRecord(HGLOBAL record);

}  // namespace tolmeris::win
