// The asynchronous side of the client: acceptance, polling and status queries.

#include "api/client.h"
#include "api/scan_response.h"
#include "api/scan_urls.h"
#include "base/terminal_text.h"

namespace kavelo {
namespace {

// Turns an accepted scan into its result. A 202 acceptance enters through handleAsyncScan and a
// known identifier through ResumeScan; both hand over to pollScanStatus, which waits on the
// client's own clock, then asks getScanStatus. A 200 answer that parses becomes the finished
// result, while a failed query ends the poll with its cause wrapped, and nothing is submitted
// here.
constexpr Duration kPollPeriod = std::chrono::seconds(2);
constexpr Duration PROGRESS_THRESHOLD = std::chrono::seconds(30);

}  // namespace

Result<ScanResult> Client::ResumeScan(const std::string& scanID) {
  Verbose("🔄 Resuming scan: " + VisibleText(scanID) + "\n");
  return pollScanStatus(scanID);
}

Result<ScanResult> Client::handleAsyncScan(const HttpResponse& response,
                                           const AcceptedHook& accepted) {
  // A body that could not be read in full is never parsed: its read error takes the parser's place
  // and gets the same prefix below.
  Result<std::string> scan_id = response.body_error.empty()
                                    ? ReadAcceptance(response.body)
                                    : Result<std::string>(Fail(response.body_error));
  if (!scan_id) return Fail(scan_id.error().Wrap("failed to parse async scan response: "));
  Verbose("🔄 Long-running scan initiated: " + VisibleText(*scan_id) + "\n");
  // Runs before the first wait, so the caller holds the identifier even if polling then fails. An
  // empty hook must be skipped, since calling one throws.
  if (accepted) accepted(*scan_id);
  return pollScanStatus(*scan_id);
}

Result<ScanResult> Client::pollScanStatus(const std::string& scanID) {
  // Ticks fall every period after the start; the limit counts from the start too. Both
  // are read off the monotonic clock, so a change of the wall clock moves neither.
  const Clock::time_point start = timing_.now();
  const Clock::time_point deadline = start + timeout_;
  Clock::time_point next_tick = start + kPollPeriod;
  bool progress_shown = false;
  for (;;) {
    const Clock::time_point now = timing_.now();
    // With a 1s limit the deadline precedes the first tick at 2s, so the rest of the limit is
    // slept and no query goes out. A limit of exactly 2s still gets its query, because the
    // comparison is strict.
    if (deadline < next_tick) {
      if (deadline > now) timing_.sleep(deadline - now);
      return Fail("scan timeout after " + FormatDuration(timeout_) + " (scan ID: " + scanID + ")");
    }
    if (next_tick > now) timing_.sleep(next_tick - now);

    Result<ScanStatus> status = getScanStatus(scanID);
    if (!status) return Fail(status.error().Wrap("failed to get scan status: "));
    if (status->Complete) {
      if (status->Result) {
        Verbose("✅ Async scan completed: " + VisibleText(scanID) + "\n");
        return std::move(*status->Result);
      }
      return Fail("scan failed: " + status->Error);
    }

    const Duration elapsed = timing_.now() - start;
    if (elapsed > PROGRESS_THRESHOLD && !progress_shown) {
      if (progress_) Print("⏳ Scan in progress... " + VisibleText(status->Progress) + "\n");
      progress_shown = true;
    } else if (progress_shown) {
      Verbose("⏳ " + VisibleText(status->Progress) +
              " (elapsed: " + FormatDuration(RoundToSeconds(elapsed)) + ")\n");
    }
    // A slow query lets ticks pass; like a ticker, the missed ones collapse into one.
    next_tick += kPollPeriod;
    if (const Clock::time_point after = timing_.now(); next_tick < after) next_tick = after;
  }
}

Result<ScanStatus> Client::getScanStatus(const std::string& scanID) {
  const std::string url = StatusURL(baseURL_, scanID);
  Verbose("🔍 GET " + url + "\n");
  if (Status built = CheckRequestURL(url); !built) return Fail(built.error());

  static constexpr long kReadBodyOf[] = {200};
  Result<HttpResponse> sent = http_.Send({"GET", url, {}, token_, kReadBodyOf, {}});
  if (!sent) return Fail(sent.error());
  // Comes before the status check so that error answers also tell the shared coding choice what
  // the service accepts.
  coding_->Heard(sent->accept_encoding);
  if (sent->status_code != 200) {
    return Fail("status check failed: HTTP " + std::to_string(sent->status_code));
  }
  Result<ScanResult> result = sent->body_error.empty()
                                  ? ReadStatusAnswer(sent->body)
                                  : Result<ScanResult>(Fail(sent->body_error));
  if (!result) return Fail(result.error().Wrap("failed to parse scan result: "));

  ScanStatus status;
  // The identifier is the one in the answer, which may differ from the one asked for. Copy it
  // before the result is moved from below.
  status.ScanID = result->ScanID;
  status.Status = "completed";
  status.Complete = true;
  status.Result = std::move(*result);
  return status;
}

}  // namespace kavelo
