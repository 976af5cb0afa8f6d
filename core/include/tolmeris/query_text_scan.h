// Reading a query text: values stand between single quotes, a doubled quote
// standing for a quote inside one; nothing inside a value is syntax.
#pragma once

#include <cstddef>
#include <string_view>

namespace tolmeris::querytext {

// The index after the value whose opening quote stands at `open`; the
// text's end when the value is not closed.
inline size_t afterQuotedValue(std::string_view t, size_t open) {
  for (size_t i = open + 1; i < t.size(); ++i) {
    if (t[i] != '\'') continue;
    if (i + 1 < t.size() && t[i + 1] == '\'') {
      ++i;
      continue;
    }
    return i + 1;
  }
  return t.size();
}

}  // namespace tolmeris::querytext
