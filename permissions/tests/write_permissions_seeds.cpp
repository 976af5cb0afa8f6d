// Writes well-formed permissions files as starting points of the fuzz target.
#include <cstdio>
#include <string>

#include "permissions_fixture.h"
#include "test_support.h"

int main(int argc, char** argv) {
  // The output folder is the one argument; with any other count nothing is written and the exit
  // code is 2.
  if (argc != 2) return 2;
  const std::string folder = argv[1];
  using tolmeris::test::profile;
  tolmeris::test::writeFile(folder + "/standard.ini",
                            tolmeris::test::permissionsFile(tolmeris::test::standardProfiles()));
  // The header alone: a file without a single record.
  tolmeris::test::writeFile(folder + "/header.ini", tolmeris::permissions::permissionsHeader());
  tolmeris::test::writeFile(folder + "/one.ini", tolmeris::test::permissionsFile({profile("Administrator", "x")}));
  return 0;
}
