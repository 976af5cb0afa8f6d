// A workflow step applied to the form of the modification window: the
// access of each slot from the step's lists (fsteps.dat), the boxes of the
// step's layout (fsteps.out), and the order the navigation follows.
#pragma once

#include <string>
#include <vector>

#include "form_slots.h"
#include "tolmeris/workflow_steps.h"

namespace tolmeris::modify {

// `caricaIterMod` on the slots: every slot (caption or field) whose name
// the step lists as editable gets kEditable, as view-only kViewOnly, every
// other kNoAccess. A listed name the form lacks is ignored.
void applicaAccessoIter(std::vector<FieldSlot>& slots, const workflow::StepAccess& access);

// `caricaLayoutIterMod` on the slots: each box of the step's layout places
// the field slot of its name (its caption moves with it). The entry form's
// buttons stand for the window's: "<<", ">>" and "Indicizza" place nothing,
// "Registra" stands for "Modifica" and "Chiudi" for "Annulla", which the
// window holds on its toolbar. False, with the name in `unknown`, at a box
// naming no slot (the boxes before it stay placed).
bool collocaSlotIter(std::vector<FieldSlot>& slots, const std::vector<workflow::LayoutBox>& boxes,
                     std::string* unknown);

// `ordinaSlotIter`: the accessible slots first, in rows (y less than 5
// apart is one row) from the left, then the others.
void ordinaSlotIter(std::vector<FieldSlot>& slots);

}  // namespace tolmeris::modify
