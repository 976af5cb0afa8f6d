/*
 * Splits printer settings from profile text into their parts: comma-separated values through
 * fields, and lists of zero-terminated names. Missing later fields become empty texts; only
 * stampantePredefinita refuses a value, when its first field is empty.
 */
#include "tolmeris/printer_profile.h"

namespace tolmeris {

namespace {

// The comma-separated fields of a profile value, blanks after each comma skipped.
std::vector<std::string> fields(std::string_view value) {
  std::vector<std::string> out;
  size_t from = 0;
  while (true) {
    const size_t comma = value.find(',', from);
    out.emplace_back(value.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (comma == std::string_view::npos) break;
    from = comma + 1;
    while (from < value.size() && value[from] == ' ') ++from;
  }
  return out;
}

}  // namespace

PortaStampante portaDaProfilo(std::string_view value) {
  // fields returns at least one element, even for an empty value, so f[0] exists.
  const std::vector<std::string> f = fields(value);
  return {f[0], f.size() > 1 ? f[1] : ""};
}

std::optional<StampantePredefinita> stampantePredefinita(std::string_view value) {
  const std::vector<std::string> f = fields(value);
  if (f[0].empty()) return std::nullopt;
  return StampantePredefinita{f[0], f.size() > 1 ? f[1] : "", f.size() > 2 ? f[2] : ""};
}

// An empty name ends the list: "a", zero, "b", zero, zero gives "a" and "b". A last name without
// its zero is still taken.
std::vector<std::string> nomiDaLista(std::string_view buffer) {
  std::vector<std::string> names;
  size_t from = 0;
  while (from < buffer.size() && buffer[from] != '\0') {
    const size_t end = buffer.find('\0', from);
    names.emplace_back(buffer.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  return names;
}

}  // namespace tolmeris
