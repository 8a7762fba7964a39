/*
 * Writes a property number as text; a leasehold of 0 still prints "-0".
 */
#include "model/records/gbnr.h"

#include "base/format/format.h"

namespace ovra::model {

std::string GBNR::String() const {
  return Sprintf("%v-%v-%v", Knr, Gnr, Bnr) + (Fnr ? Sprintf("-%v", *Fnr) : "");
}

}  // namespace ovra::model
