/*
 * Splits a command line from left to right by narrowing views over the caller's text, then copies
 * the fields into strings, so the result does not depend on that text afterwards.
 */
#include "command_line.h"

namespace tolmeris::frame {
namespace {

std::string_view skipBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

}  // namespace

CommandLine parseCommandLine(std::string_view line) {
  CommandLine result;
  // The size test keeps a lone quote, which is both front and back, from being stripped as a pair.
  if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
  const size_t firstComma = line.find(',');
  std::string mode(line.substr(0, firstComma));
  for (char& c : mode) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (mode == "ricerca") result.mode = CommandLineMode::Search;
  if (mode == "aggiornamento") result.mode = CommandLineMode::Update;
  if (mode == "visualizzazione") result.mode = CommandLineMode::View;
  // Without a comma the mode was taken from the whole line, so a bare "ricerca" still gives
  // Search, with both other fields empty.
  if (firstComma == std::string_view::npos) return result;
  std::string_view rest = skipBlanks(line.substr(firstComma + 1));
  const size_t secondComma = rest.find(',');
  std::string_view name = rest.substr(0, secondComma);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  result.database = std::string(name.substr(0, kCommandLineNameMax));
  if (secondComma != std::string_view::npos) result.argument = std::string(skipBlanks(rest.substr(secondComma + 1)));
  return result;
}

}  // namespace tolmeris::frame
