// The printers that the system profile names: section "PrinterPorts" (one key
// per printer, its value "driver,port[,...]") and "windows"/"Device" (the
// default printer as "name,driver,port"). Blanks after a comma are skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris {

struct PortaStampante {
  std::string driver;
  std::string port;
};
PortaStampante portaDaProfilo(std::string_view value);

struct StampantePredefinita {
  std::string device;
  std::string driver;
  std::string port;
};
// nullopt when the value names no device.
std::optional<StampantePredefinita> stampantePredefinita(std::string_view value);

// The names of a key list as the profile functions give it: texts each ended
// by a NUL, the list ended by a second NUL.
std::vector<std::string> nomiDaLista(std::string_view buffer);

}  // namespace tolmeris
