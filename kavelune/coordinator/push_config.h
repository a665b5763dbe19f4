// kavelune/coordinator/push_config.h: the values of the configuration items the text-service
// clients get on the push pipe (auto-pairing, jump-out keys, English punctuation, pair
// lifetime), little-endian. The coordinator pushes them at registration and on every reload.
#pragma once

#include <string>

#include "kavelune/coordinator/config_bundle.h"

namespace kavelune::coordinator {

// enabled (1 when English pairs are on and `allowed_here`), n, then n × (u16 open, u16 close):
// the compiled English pairs in list order, at most 255. Clients hold UTF-16 units: a pair with
// a character beyond U+FFFF is left out, never cut to another character.
std::string en_pairs_value(const ConfigBundle& cfg, bool allowed_here);
// right_symbol flag, n, then n × u16 virtual keys in ascending order.
std::string jump_out_keys_value(const ConfigBundle& cfg);
// n, then the n smallest characters of the set ascending as u16 each, at most 255; characters
// beyond U+FFFF are left out.
std::string custom_en_punct_value(const ConfigBundle& cfg);
// u16 seconds, a larger setting sent as 65535.
std::string pair_state_ttl_value(const ConfigBundle& cfg);
// One byte, 0 or 1.
std::string switch_item_value(bool on);

}  // namespace kavelune::coordinator
