// Record printing without the printer driver: 1,000 generated records
// composed through a layout of every field at a printer's scale (a
// fixed-width measurer standing for a 300-dot printer), broken into printed
// rows, and laid out on pages by the record job's page loop on a target that
// counts pages and rows. Prints pages per second, CPU seconds beside wall
// seconds, and the machine's load.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "legislative_records.h"
#include "record_composition.h"
#include "record_printing.h"
#include "tolmeris/record_store.h"

using namespace tolmeris;
using namespace tolmeris::display;

namespace {

// Text measures at 300 dots per inch: about three times the screen's.
class PrinterMeasurer : public Measurer {
 public:
  int32_t width(const layout::PackedFont&, std::string_view text) override {
    return static_cast<int32_t>(text.size()) * 22;
  }
  size_t fit(const layout::PackedFont&, std::string_view text, int32_t room) override {
    return std::min(text.size(), static_cast<size_t>(std::max(room, 0) / 22));
  }
  FontMeasures measures(const layout::PackedFont&) override { return {50, 40, 6}; }
};

class CountingTarget : public DestinazioneStampa {
 public:
  bool iniziaPagina() override {
    ++pages;
    return true;
  }
  bool finisciPagina() override { return true; }
  void intestazione() override {}
  void numeroPagina(int32_t) override {}
  void identificativo(int32_t, int32_t) override {}
  void immagine(int32_t, int32_t, int32_t) override {}
  void riga(int32_t, size_t, int32_t) override { ++rows; }
  bool interrotto() override { return false; }
  size_t pages = 0, rows = 0;
};

}  // namespace

int main() {
  const std::vector<Campo> fields = bench::legislativeFields();
  const layout::LayoutEntry l = bench::everyFieldLayout(fields);
  PrinterMeasurer measurer;
  Sources sources;
  sources.fields = &fields;
  sources.measurer = &measurer;
  sources.width = 1772;  // 150 mm at 300 dots per inch
  PaginaRecord page;
  page.bordoAlto = 236;      // 20 mm
  page.altezzaTesto = 3036;  // 257 mm
  page.altezzaIdentificativo = 90;
  page.identificativo = true;
  page.numeroPagina = true;
  page.intestazione = true;

  std::printf("text bytes  records  pages  rows     wall s  cpu s   pages/s  records/s\n");
  for (size_t size : {1000u, 5000u}) {
    std::vector<std::string> texts;
    for (uint32_t r = 0; r < 1000; ++r) {
      texts.push_back(records::composeRecordText(
          {"Legge", "45", "30111995", "Norme in materia di paesaggio", bench::legislativeBody(size, r),
           "5009503120045000000003002\r\n1009511300045000000000000", "0001500000"}));
    }
    std::vector<int32_t> numbers;
    for (int32_t r = 1; r <= 1000; ++r) numbers.push_back(r);
    CountingTarget target;
    const double cpuBefore = bench::processCpuSeconds();
    const auto start = bench::Clock::now();
    const EsitoStampa done = stampaRecords(
        page, numbers,
        [&](int32_t record) -> std::optional<RecordStampa> {
          auto list = componiTestoRecord(texts[static_cast<size_t>(record - 1)], l, sources);
          if (!list) return std::nullopt;
          spezzaRigheStampa(*list, 0, measurer, sources.width);
          RecordStampa out;
          for (size_t i = 0; i < list->size();) {
            const size_t end = std::max(rowEnd(*list, i), i + 1);
            out.righe.push_back({(*list)[i].spaceBefore * 300 / 72, 50});
            i = end;
          }
          return out;
        },
        target);
    const double wall = bench::seconds(start);
    const double cpu = bench::processCpuSeconds() - cpuBefore;
    if (done != EsitoStampa::stampato) {
      std::printf("the job failed\n");
      return 1;
    }
    std::printf("%10zu  %7zu  %5zu  %7zu  %6.3f  %6.3f  %8.0f  %9.0f\n", size, numbers.size(), target.pages,
                target.rows, wall, cpu, target.pages / wall, numbers.size() / wall);
  }
  std::printf("load: %s\n", bench::machineLoad().c_str());
  return 0;
}
