// Links: how long composing a record's links for display takes on a record
// with 1,000 links (the chain read in full from the link file, as the
// record display asks for it, and each span link's stretch placed on the
// lines of its field), and how long deleting every link of a database of
// 100,000 linked records takes (both chain heads of every fpnt.pnt entry set
// to -1 in place, the link file emptied), through the core's link writer.
//
//   links_bench [linked records, default 100000]
//
// Targets: under 20 ms and under 5 s natively.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/link_chain.h"
#include "tolmeris/platform_file_system.h"
#include "tolmeris/record_store.h"

using namespace tolmeris;
using tolmeris::bench::Clock;
using tolmeris::bench::ms;

namespace {

std::string entries(int32_t count) {
  std::string out(static_cast<size_t>(count) * records::kPntEntrySize, '\0');
  for (int32_t n = 0; n < count; ++n) {
    records::RecordPnt e;
    e.textOffset = n * 200;
    e.textLength = 200;
    records::packPnt(e, reinterpret_cast<uint8_t*>(out.data()) + static_cast<size_t>(n) * records::kPntEntrySize);
  }
  return out;
}

void write(const std::string& path, const std::string& bytes) {
  auto f = platformFileSystem().open(path, OpenMode::createAlways);
  if (!f || !f->write(0, bytes.data(), bytes.size()) || !f->flush()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

links::Link linkNumber(int32_t i) {
  links::Link l;
  l.label = "collegamento " + std::to_string(i);
  l.database = "Leggi";
  l.record = i + 1;
  if (i % 2) {
    l.kind = links::kSpanToRecord;
    l.code = "TXT";
    l.spanOffset = (i * 37) % 20000;
    l.span = "legge regionale";
  }
  return l;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t linked = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tolmeris_links_bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string pnt = (dir / "fpnt.pnt").string(), file = (dir / "pntlink.pnt").string(),
                    work = (dir / "link.tmp").string();
  FileSystem& fs = platformFileSystem();

  // A record with 1,000 links, committed through the work file.
  write(pnt, entries(1));
  write(file, "");
  {
    std::string bytes;
    for (int32_t i = 0; i < 1000; ++i) {
      std::string r = links::encodeLink(linkNumber(i), i + 1 < 1000 ? 0 : -1);
      if (i + 1 < 1000) packLong(static_cast<int32_t>(bytes.size() + r.size()), r.data() + r.size() - 4);
      bytes += r;
    }
    write(work, bytes);
    auto p = fs.open(pnt, OpenMode::readWrite);
    auto l = fs.open(file, OpenMode::readWrite);
    auto w = fs.open(work, OpenMode::read);
    if (links::commitLinks(*p, *l, *w, 1) != links::WriteResult::done) return 1;
  }
  // The field's display lines: 400 lines of 60 characters.
  const std::vector<size_t> lines(400, 60);
  std::vector<double> compose;
  size_t pieces = 0;
  for (int run = 0; run < 50; ++run) {
    const auto start = Clock::now();
    auto p = fs.open(pnt, OpenMode::read, Share::read);
    auto l = fs.open(file, OpenMode::read, Share::read);
    int32_t head = -1;
    std::vector<links::Link> read;
    if (!links::readFirstHead(*p, 1, &head) || links::readLinks(*l, head, &read) != links::ChainRead::ok ||
        read.size() != 1000)
      return 1;
    pieces = 0;
    for (const links::Link& link : read) {
      if (link.kind == links::kWholeRecord) continue;
      pieces += links::stretchPieces(lines, link.spanOffset, static_cast<int64_t>(link.span.size())).size();
    }
    compose.push_back(ms(start));
  }
  std::printf("a record's 1,000 links composed for display (%zu stretch pieces)\n", pieces);
  bench::report("  compose 1,000 links", compose);

  // A database of `linked` records, each with one link.
  {
    std::string pointers = entries(linked), bytes;
    bytes.reserve(static_cast<size_t>(linked) * 130);
    for (int32_t n = 0; n < linked; ++n) {
      packLong(static_cast<int32_t>(bytes.size()),
               pointers.data() + static_cast<size_t>(n) * records::kPntEntrySize + links::kFirstHeadAt);
      bytes += links::encodeLink(linkNumber(n));
    }
    write(pnt, pointers);
    write(file, bytes);
  }
  const auto start = Clock::now();
  {
    auto p = fs.open(pnt, OpenMode::readWrite, Share::read);
    auto l = fs.open(file, OpenMode::readWrite, Share::none);
    if (links::clearAllLinks(*p, *l) != links::WriteResult::done) return 1;
  }
  const double cleared = ms(start);
  std::printf("all links of %d linked records deleted: %.1f ms\n", linked, cleared);
  std::filesystem::remove_all(dir);
  return 0;
}
