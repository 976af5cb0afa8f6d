// The program's command line: mode, database name and argument, separated by
// commas ("ricerca, Leggi, TI='legge'").
#pragma once

#include <string>
#include <string_view>

namespace tolmeris::frame {

enum class CommandLineMode {
  Unknown = 0,  // the database is opened, nothing runs
  Search = 1,   // "ricerca": run the argument as a query text
  Update = 2,   // "aggiornamento": index the argument's data file
  View = 3,     // "visualizzazione": run the argument and show it
};

struct CommandLine {
  CommandLineMode mode = CommandLineMode::Unknown;
  std::string database;  // at most 20 characters, trailing blanks cut
  std::string argument;  // the rest of the line after the second comma and its blanks
};

// The database name of a command line keeps at most this many characters.
inline constexpr size_t kCommandLineNameMax = 20;

// The mode is compared in small letters; blanks after each comma are skipped;
// the argument runs to the end of the line and may hold commas. A line that
// lacks a field leaves that field empty. A line wholly enclosed in double
// quotes (as a shell passes a quoted argument) loses them.
CommandLine parseCommandLine(std::string_view line);

}  // namespace tolmeris::frame
