// Named keys with modifiers to the PC's key codes: characters as their code
// page 437 codes, extended keys as 0x100 + the scan code the BIOS gives.
#pragma once

#include <cstdint>

#include "host/named_keys.h"

namespace host {

// The PC code of a key a host read; 0 when the PC has no such key.
uint16_t pc_code(const NamedKey& k);

}  // namespace host
