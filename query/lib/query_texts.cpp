/*
 * Keeps the display and query texts in step while a dialog adds to them, and closes the finished
 * query text for the engine.
 */
#include "query_texts.h"

namespace tolmeris::ascora {

bool QueryTexts::append(std::string_view displayPart, std::string_view queryPart) {
  // Both lengths are tested before either text changes, so a refusal needs no undoing.
  if (!fits(displayPart.size(), queryPart.size())) return false;
  display_.append(displayPart);
  query_.append(queryPart);
  return true;
}

bool QueryTexts::appendTerm(std::string_view displayTerm, std::string_view queryTerm) {
  // Each text decides on its own joint, since one may be empty while the other isn't.
  const std::string_view displayJoint = display_.empty() ? "" : "; ";
  const std::string_view queryJoint = query_.empty() ? "" : "; ";
  if (!fits(displayJoint.size() + displayTerm.size(), queryJoint.size() + queryTerm.size())) return false;
  display_.append(displayJoint).append(displayTerm);
  query_.append(queryJoint).append(queryTerm);
  return true;
}

// Only ever shortens: a mark beyond a text's present end leaves that text alone.
void QueryTexts::rollBack(Mark m) {
  if (m.display < display_.size()) display_.resize(m.display);
  if (m.query < query_.size()) query_.resize(m.query);
}

std::optional<std::string> textToRun(std::string_view query) {
  if (query.empty()) return std::nullopt;
  std::string run;
  run.reserve(query.size() + 2);
  run.append(query);
  run += '#';
  return run;
}

}  // namespace tolmeris::ascora
