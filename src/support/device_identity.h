// The device identity the servers know a machine by.
#pragma once

#include <string>

namespace sga {

// The first DHCP-enabled adapter's six hardware-address bytes as
// "XX-XX-XX-XX-XX-XX" (uppercase), or "" when no adapter qualifies.
std::string ReadMacText();
// The equipment id: the MD5 of the MAC text, 32 lowercase hexadecimal digits.
std::string EquipIdFromMac(const std::string& macText);

}  // namespace sga
