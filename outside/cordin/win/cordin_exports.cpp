// cordin.dll: the fields to show for the current query. The suite keeps no
// restriction of its own that this library could apply, so it names every
// field of the open database: a record is then shown whole, filtered only by
// the user's field rights.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "tolmeris/campi_query.h"
#include "tolmeris/field_table.h"
#include "tolmeris/notelk.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"

using tolmeris::win::GlobalBlock;
using tolmeris::win::Locked;

extern "C" LONG_PTR WINAPI GetCampiQuery(HGLOBAL session, HWND) {
  return tolmeris::win::guardExport(0, session, [&]() -> LONG_PTR {
    Locked<SessioneDB> s(session);
    if (!s || !s.get()->fieldTable) return 0;
    const tolmeris::win::FieldTableView t(s.get()->fieldTable);
    if (!t) return 0;
    const size_t count = t.size();
    GlobalBlock names(tolmeris::win::allocBlock(std::max<size_t>(count, 1) * kCampoQueryNameSize));
    GlobalBlock block(tolmeris::win::allocBlock(sizeof(CampiQuery)));
    if (!names || !block) {
      messErrore("G001", "", session);
      return 0;
    }
    {
      Locked<char> n(names.get());
      for (size_t i = 0; i < count; ++i) {
        const TabellaCampi& e = t[i];
        std::memcpy(n.get() + i * kCampoQueryNameSize, e.name, strnlen(e.name, kCampoQueryNameSize - 1));
      }
    }
    Locked<CampiQuery> q(block.get());
    q.get()->firstCount = static_cast<int32_t>(count);
    q.get()->secondCount = 0;
    q.get()->firstNames = names.release();
    q.get()->secondNames = nullptr;
    return reinterpret_cast<LONG_PTR>(block.release());
  });
}
