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

// The two as skip rules: "dependency folder" and "minified".
std::vector<SkipRule> GeneratedCodeRules();

}  // namespace kavelo

#endif  // KAVELO_FILTER_GENERATED_FILES_H_
