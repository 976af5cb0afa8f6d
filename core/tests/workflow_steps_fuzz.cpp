// Feeds arbitrary bytes to the readers of fsteps.dat and fsteps.out: they
// read within the file, and what they find holds only whole names.
#include <cstdint>
#include <string>

#include "tolmeris/workflow_steps.h"

using namespace tolmeris::workflow;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const StepAccess a = leggiPassoIter({data, size}, "Nuovi", "Passo");
  if (a.found != Found::found && (!a.editable.empty() || !a.readOnly.empty())) __builtin_trap();
  if ((a.editable.size() + a.readOnly.size()) * kNameWidth > size) __builtin_trap();
  const StepLayout l = leggiLayoutIter({data, size}, "Nuovi", "Passo");
  if (l.boxes.size() * 42 > size) __builtin_trap();
  for (const LayoutBox& b : l.boxes)
    if (b.name.size() > kNameWidth) __builtin_trap();
  return 0;
}
