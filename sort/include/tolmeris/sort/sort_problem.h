// Why a sort, or the writing of its work file, stopped.
#pragma once

#include <string>

namespace tolmeris::sorting {

enum class SortProblem {
  none,
  cannotOpen,  // a file or folder could not be opened or created; `file` names it
  noMemory,
  badInput,    // a record longer than the limit, or cut short by the end of the file
  readError,   // a file could not be read; `file` names it
  writeError,  // a write failed or wrote less than it was given
};

struct SortFailure {
  SortProblem problem = SortProblem::none;
  std::string file;

  explicit operator bool() const { return problem != SortProblem::none; }
};

}  // namespace tolmeris::sorting
