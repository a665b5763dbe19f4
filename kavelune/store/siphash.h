// kavelune/store/siphash.h: SipHash with a chosen number of rounds (1-3 for the phrase list's
// content hash; 2-4 is the published reference form).
#pragma once

#include <cstdint>
#include <string_view>

namespace kavelune::store {

uint64_t siphash(int compression_rounds, int finalization_rounds, uint64_t k0, uint64_t k1, std::string_view data);

}  // namespace kavelune::store
