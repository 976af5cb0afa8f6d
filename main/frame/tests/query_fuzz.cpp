// Fuzz target: any bytes as a query log (read for terms, its last query
// removed) and as a typed query (translated, checked, made into a tree, logged)
// give a result, never a crash, and the tree reaches each node once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "query_log.h"
#include "query_parse.h"

namespace {

void walk(const tolmeris::frame::QueryTree& tree, int node, std::vector<int>* seen) {
  if (node < 0) return;
  if (static_cast<size_t>(node) >= tree.nodes.size() || (*seen)[node]++ != 0) std::abort();
  walk(tree, tree.nodes[node].left, seen);
  walk(tree, tree.nodes[node].right, seen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolmeris::frame;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<LogField> fields = {{"TI", 1}, {"TX", 2}, {"DA", 10}, {"ST", 21}, {"SA", 26, true}};
  for (const LoggedTerm& t : readLoggedTerms(text, fields)) {
    if (t.code.empty() || t.code.size() > 3) std::abort();
    if (!t.value) continue;
    for (uint16_t type : {10, 15, 22}) displayValue(type, *t.value);
  }
  if (withoutLastQuery(text).size() > text.size()) std::abort();
  queryTextLogForm(text);
  dialogLogForm(text, size % 2 == 0);
  const std::vector<std::string> codes = {"TI", "TX"};
  const QueryFinding diagnosis = diagnoseQuery(text, &codes);
  if (diagnosis.error && diagnosis.at != std::string_view::npos && diagnosis.at > text.size()) std::abort();
  std::vector<size_t> origin;
  const std::string translated = translateOperators(text, &origin);
  if (origin.size() != translated.size() + 1) std::abort();
  for (const QueryFinding& f : {checkQuerySyntax(translated), checkQueryOperands(translated)}) {
    if (f.error && placedInTyped(f, origin).at > text.size() && f.at != std::string_view::npos) std::abort();
  }
  checkQuerySyntax(translated);
  checkQueryOperands(translated);
  const QueryTree tree = buildQueryTree(translated);
  std::vector<int> seen(tree.nodes.size(), 0);
  walk(tree, tree.root, &seen);
  return 0;
}
