// Field-type codes of a database definition.
#pragma once

#include <cstdint>

namespace tolmeris {

enum TipoCampo : uint16_t {
  kFullText = 1,
  kTextFile = 2,
  kFullTextNotIndexed = 3,
  kAlphanumeric = 4,
  kAlphanumericNotIndexed = 5,
  kTable = 6,
  kTableMulti = 7,
  kMulti = 8,
  kDate = 10,
  kImage = 12,
  kLawReference = 13,
  kDictionary = 14,
  kCurrency = 15,
  kAutomaticCode = 16,
  kMultiNotIndexed = 17,
  kNumericRange = 18,
  kInteger = 19,
  kAutonumber = 20,
  kStructure = 21,
  kDecimal = 22,
  kNormativeLink = 23,
  kOleObject = 24,
  kDbLink = 25,
  kAlphanumericSpan = 26,
  kTableSpan = 27,
  kTableMultiSpan = 28,
  kMultiSpan = 29,
  kDateSecondForm = 30,
  kDbLinkSpan = 31,
  // Entry forms use this kind for the caption of a field.
  kCaptionSlot = 100,
};

}  // namespace tolmeris
