#include "query_engine.h"

#include <utility>

#include "engine_context.h"
#include "evaluation.h"
#include "kept_state.h"
#include "key_indexes.h"
#include "live_records.h"
#include "positions.h"
#include "postings.h"
#include "record_sets.h"
#include "structure_rows.h"
#include "thesaurus_expansion.h"

namespace tolmeris::query {

QueryCache::QueryCache() : impl_(std::make_unique<Impl>()) {}
QueryCache::~QueryCache() = default;

// The parts of a run, each over the files of its concern; the evaluator
// walks the query's tree through them.
struct QueryEngine::Impl {
  Impl(FileSystem& fs, EngineSettings settings)
      : context(fs, std::move(settings)),
        keys(context),
        postings(context),
        positions(context),
        thesauri(context),
        live(context),
        rows(context, live),
        evaluator(context, keys, postings, positions, thesauri, rows, live) {}

  engine::EngineContext context;
  engine::KeyIndexes keys;
  engine::Postings postings;
  engine::Positions positions;
  engine::Thesauri thesauri;
  engine::LiveRecords live;
  engine::StructureRows rows;
  engine::Evaluator evaluator;
};

QueryEngine::QueryEngine(FileSystem& fs, EngineSettings settings)
    : impl_(std::make_unique<Impl>(fs, std::move(settings))) {}
QueryEngine::~QueryEngine() = default;

void QueryEngine::closeFiles() {
  impl_->keys.closeFiles();
  impl_->positions.closeFiles();
  impl_->postings.closeFiles();
  impl_->live.closeFiles();
}

QueryResult QueryEngine::run(const QueryNode& root) {
  QueryResult result;
  impl_->context.error = {};
  impl_->keys.forgetExactKeys();  // the keys of this run only: another user may have added some since
  if (!impl_->context.settings.fields) {
    result.error = {"Q086", {}};
    return result;
  }
  engine::RecordSet s;
  if (!impl_->evaluator.check(root, 0) || !impl_->evaluator.evaluate(root, 0, &s)) {
    result.error = impl_->context.error.code.empty() ? ParseError{"Q086", {}} : impl_->context.error;
    return result;
  }
  if (s.neutral) {
    // Every word of the query is one that the indexes leave out: nothing
    // can be found, and the user is told why.
    result.error = {"Q052", {}};
    return result;
  }
  result.records = impl_->live.liveRecords(s);
  if (!impl_->context.error.code.empty()) {
    // A stored file was found damaged on the way: no result at all.
    result.records.clear();
    result.error = impl_->context.error;
    return result;
  }
  result.ok = true;
  return result;
}

QueryResult QueryEngine::runText(std::string_view text) {
  QueryNode root;
  ParseError error;
  if (!parseQueryText(text, &root, &error)) {
    QueryResult r;
    r.error = error;
    return r;
  }
  return run(root);
}

}  // namespace tolmeris::query
