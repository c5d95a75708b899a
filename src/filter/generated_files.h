#ifndef KAVELO_FILTER_GENERATED_FILES_H_
#define KAVELO_FILTER_GENERATED_FILES_H_

#include <string>
#include <string_view>
#include <vector>

#include "filter/skip_rule.h"

namespace kavelo {

// Code that nobody in the project wrote: findings in it are not the project's to fix,
// and on real projects it made a quarter of them.
//
// A folder named "node_modules" or "vendor", at any depth: installed or vendored
// dependencies.
bool IsDependencyFolder(std::string_view rel);

// A minified JavaScript file: its name ends in ".min.js" or "-min.js" (any case), or,
// for any JavaScript file, the opening bytes have lines far longer than written code's
// (an average over 110 bytes; hand-written code averages under 40). Only the opening
// bytes are read, and a file that cannot be read is left to the scan to report.
bool IsMinifiedFile(const std::string& path);

// The same judgement on the opening bytes of the file at `path`, already read.
bool IsMinifiedHead(const std::string& path, std::string_view head);

// The line that marks a file as made by a tool, or empty: among the comments that open
// the file (before its first line of code, within its first 64 lines), one that says
// so in its ecosystem's words: "do not edit" in any case (Go's "Code generated ... DO
// NOT EDIT.", cgo's "Created by cgo -godefs - DO NOT EDIT", protobuf's and gRPC's
// headers), "@generated", or "this file is (auto)generated". Comments further down, and
// strings in code (a generator's own template), mark nothing.
std::string_view GeneratedMarker(std::string_view head);

// The three as skip rules: "dependency folder", "minified" and "generated".
std::vector<SkipRule> GeneratedCodeRules();

}  // namespace kavelo

#endif  // KAVELO_FILTER_GENERATED_FILES_H_
