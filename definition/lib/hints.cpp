/*
 * Maps mouse positions in the definition program to message codes through fixed tables. For the
 * composition page, compositionArea first turns a control into an area number and areaHint turns
 * that into a code; buttons go straight through buttonHint.
 */
#include "hints.h"

#include "tolmeris/field_types.h"

namespace tolmeris::definer {

std::string buttonHint(int controlId) {
  switch (controlId) {
    case 2307:
      return "A016";
    case 2308:
      return "A017";
    case 2309:
      return "A011";
    case 2310:
      return "A021";
    case 2518:
      return "A067";
    case 2317:
      return "A068";
    case 2311:
      return "A008";
    case 2312:
      return "A009";
    case 2313:
      return "A010";
    case 1:
      return "A012";
    case 2314:
      return "A018";
    case 2:
      return "A019";
    case 2333:
      // Two buttons may share a hint: this one shows the same code as 2311.
      return "A008";
    case 2334:
      return "A009";
    case 2341:
      return "A022";
    case 2335:
      return "A023";
    case 2336:
      return "A024";
    case 2337:
      return "A025";
    case 2342:
      return "A026";
    case 2338:
      return "A027";
    case 2340:
      return "A028";
    case 2339:
      return "A029";
    default:
      return "A018";
  }
}

std::string areaHint(int area) {
  // Guards the table below, and gives an empty code for the 0 that compositionArea returns when
  // there is no area.
  if (area < 1 || area > 15) return "";
  static const char* const kCodes[] = {"A013", "A014", "A015", "A020", "A030", "A031", "A032", "A033",
                                       "A034", "A035", "A036", "A037", "A038", "A039", "A040"};
  // Areas count from 1, the table from 0: area 4 reads entry 3, "A020".
  return kCodes[area - 1];
}

int compositionArea(int controlId, int selectedType, bool inFieldGroup) {
  switch (controlId) {
    case 2300:
      return 1;  // the database's name
    case 2302:
      return 2;  // name
    case 2303:
      return 3;  // code
    case 2304:
      return 4;  // length
    case 2305:   // the type list: the option dialog of the type chosen
      // The selected type matters for this control alone.
      switch (selectedType) {
        case kStructure:
          return 11;
        case kAutonumber:
          return 12;
        case kAutomaticCode:
          return 13;
        case kDbLink:
          return 14;
        default:
          return 5;
      }
    case 2316:
      return 6;  // indexed
    case 2301:
      return 7;  // the field's group and its position
    case 0:
      // Bare page: inside the group it has its own hint, elsewhere the general one.
      return inFieldGroup ? 8 : 15;
    default:
      return 0;
  }
}

}  // namespace tolmeris::definer
