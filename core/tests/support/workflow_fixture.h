// fsteps.dat and fsteps.out written in their stored layout (no part of the
// suite writes them): one database section with one step, one layout
// record with a font of zeros and a form of 600 x 400.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tolmeris/byte_order.h"
#include "tolmeris/workflow_steps.h"

namespace tolmeris::test {

inline std::string stepWord(uint16_t w) {
  uint8_t b[2];
  packWord(w, b);
  return std::string(reinterpret_cast<char*>(b), 2);
}

inline std::string stepName(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, '\0');
  return out;
}

inline std::string stepNames(const std::vector<std::string>& list) {
  std::string out = stepWord(static_cast<uint16_t>(list.size()));
  for (const std::string& n : list) out += stepName(n, workflow::kNameWidth);
  return out;
}

// fsteps.dat: database `database` with its one step.
inline std::string stepsFile(const std::string& database, const std::string& step,
                             const std::vector<std::string>& editable, const std::vector<std::string>& readOnly) {
  return stepName(database, workflow::kDatabaseWidth) + stepWord(1) + stepName(step, workflow::kNameWidth) +
         std::string(30, '\0') + stepNames(editable) + stepNames(readOnly);
}

struct StepBox {
  std::string name;
  uint16_t x, y, width, height;
};

// fsteps.out: the layout of `step` of `database`.
inline std::string stepLayoutFile(const std::string& database, const std::string& step,
                                  const std::vector<StepBox>& boxes, uint32_t colour) {
  std::string out = stepName(database, workflow::kDatabaseWidth) + stepName(step, workflow::kNameWidth) +
                    stepWord(static_cast<uint16_t>(boxes.size()));
  out += stepWord(0) + stepWord(0) + stepWord(600) + stepWord(400);
  out += std::string(workflow::kFontBytes, '\0');
  uint8_t c[4];
  packLong(static_cast<int32_t>(colour), c);
  out.append(reinterpret_cast<char*>(c), 4);
  for (const StepBox& b : boxes)
    out += stepName(b.name, workflow::kNameWidth) + stepWord(b.x) + stepWord(b.y) + stepWord(b.width) +
           stepWord(b.height) + std::string(4, '\0');
  return out;
}

}  // namespace tolmeris::test
