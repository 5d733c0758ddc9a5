// The one JSON document that ungen --json prints instead of the bytes.
#pragma once

#include <string>

#include "gen/gen.hpp"

// "2025-12-11T05:48:21Z"
std::string iso_utc(uint32_t second);

// A restore's: its status and what it found, or why it failed.
std::string json_of(const gen::restored &r);
// A failure outside the library (the crypt cannot be opened, the output
// file cannot be written): its status and message.
std::string json_failure(const char *status, const std::string &message);
