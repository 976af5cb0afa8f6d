// The demo archive "Archivio legislativo" made as the demo run makes it: the
// definition tool on its description, the archive generator's dump and the
// headless indexer, under a test's roots; and the dump read back, so that a
// test knows what the archive holds.
#pragma once

#include <string>
#include <vector>

#include "program_run.h"

namespace tolmeris::test {

inline constexpr char kDemoName[] = "Archivio legislativo";

// The demo's fields in the dump's order.
enum DemoField { kDemoKind, kDemoNumber, kDemoDate, kDemoTitle, kDemoText, kDemoCitations, kDemoRelations, kDemoBody };

// The records of a dump, each its values in the fields' order; record i of
// the list is record i + 1 of the archive.
using DemoRecords = std::vector<std::vector<std::string>>;

// Makes the demo archive of `records` records under `roots` (with its stop
// words) and gives its catalogue code, or -1 (with a test failure) when a
// step failed. The indexer deletes the dump it stored: `dump`, when given,
// gets its records first.
int makeDemoArchive(const Roots& roots, int records, DemoRecords* dump = nullptr);

}  // namespace tolmeris::test
