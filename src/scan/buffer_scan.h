#ifndef KAVELO_SCAN_BUFFER_SCAN_H_
#define KAVELO_SCAN_BUFFER_SCAN_H_

#include <string>
#include <string_view>

#include "api/client.h"
#include "api/scan_result.h"
#include "base/error.h"
#include "scan/scan_observer.h"
#include "scan/scan_settings.h"

namespace kavelo {

// Scans text held in memory as though it were the file at `path` (an editor's buffer
// with its unsaved changes): the language comes from the path, the bytes are parsed
// as given, and nothing is read from disk. The result carries `path`, the text's line
// count and its inline directives, without the findings of rules the settings
// disable. No state record is kept: the scan's outcome is awaited here.
// Errors: "unsupported file type: PATH", "cannot read file PATH: file too large (over
// N bytes)", "failed to parse PATH: WHY" and "scan failed for PATH: WHY".
Result<ScanResult> ScanBuffer(const std::string& path, std::string_view bytes, Client& client,
                              const ScanSettings& settings, ScanObserver& observer);

}  // namespace kavelo

#endif  // KAVELO_SCAN_BUFFER_SCAN_H_
