// The rights gate: every guarded command asks the permissions library
// whether the signed-in profile holds a right on the current database.
#include <array>

#include "frame.h"
#include "gardel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"

namespace tolmeris::frame {

namespace {

// The gate's answers for `operations`, the library loaded once for them all.
// A permissions library that cannot be had counts as a refusal of each, after its "G007".
template <size_t N>
std::array<LONG, N> askGardel(const std::array<LONG, N>& operations) {
  std::array<LONG, N> answers{};
  HGLOBAL session = program.session;
  if (!session) return answers;
  win::LoadedLibrary gardel(kGardelFile, session);
  if (!gardel) return answers;
  auto ask = gardel.get<PFN_testAutorizzazioni>("testAutorizzazioni");
  if (!ask) return answers;
  for (size_t i = 0; i < N; ++i) answers[i] = ask(operations[i], session, program.frame);
  return answers;
}

}  // namespace

LONG testAutorizzazioneComando(LONG operation, BOOL showMessage) {
  const LONG answer = askGardel(std::array<LONG, 1>{operation})[0];
  if (answer == 0 && showMessage && program.session) messErrore("S082", "", program.session);
  return answer;
}

Rights dirittiComandi() {
  // Under Wine each loading of the library costs tens of milliseconds, and
  // the menu states ask for every right at each change of the active window.
  const auto answers = askGardel(std::array<LONG, 7>{1, 2, 3, 4, 5, 6, 7});
  Rights rights{};
  for (size_t n = 1; n < rights.size(); ++n) rights[n] = answers[n - 1] > 0;
  return rights;
}

}  // namespace tolmeris::frame
