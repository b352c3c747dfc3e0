#pragma once
// The floors the readers are measured against: the least work any reader of
// the file must do. The file is read in blocks (no copy of it is kept), split
// into lines or tokens, and every number goes through std::from_chars;
// nothing is stored. A reader at its floor spends nothing on building the
// model, which is why the goals allow a multiple of it.

#include <cstdint>
#include <string>

namespace mesharo::bench {

struct FloorResult {
    int64_t numbers = 0;  // numbers parsed
    double sum = 0;       // their sum, so that the work cannot be left out
};

// The exporter layout: lines split with memchr, every run that starts like a
// number ([0-9-]) parsed with from_chars.
FloorResult ExporterLayoutFloor(const std::string& path);

// General VRML97: tokens split at blanks and commas, brackets and braces on
// their own, # comments skipped to the line end, strings to their closing
// quote; every token that starts like a number ([0-9+-.]) parsed with
// from_chars.
FloorResult VrmlTokenFloor(const std::string& path);

// Both throw std::runtime_error when the file cannot be read.

}  // namespace mesharo::bench
