// CDownLoadImpl: the download engine's entry point. SuperDownloadFile runs
// one supervised download (CDownloader) of a URL into a local file and
// returns an EnumErrorCode; checkMD5 verifies the file and leaves a record
// of its digest beside it.
//
// Threads: SuperDownloadFile runs and blocks on the caller's thread (the
// install flow for the main download, the banner thread for pictures) until
// the download has ended, alongside the download's own driver and workers.
// Two calls may run at once on different threads; they share only the
// write mutex of the worker pool and the event logger. A CDownLoadImpl holds
// only its settings, so one object may serve several threads.
//
// Supervision, per pass (a pass waits for the driver's next progress record
// or for the pass interval, whichever comes first):
// - a raised stop request (the caller's, see the constructor) stops the
//   download with DOWNLOAD_CANCELLED; running transfers end within about a
//   second and the task file is saved for the next attempt;
// - the progress record is sampled for the speed range;
// - no new byte for stallLimitMs stops the download with DOWNLOAD_NO_SPEED;
//   the time is measured both on the record's own ticks and on the
//   supervisor's clock, so a driver that stopped publishing records (blocked
//   or dead) ends in this result too;
// - the main download reports (downloaded, length) through
//   ReportDownloadProgress (IDownloadProgress.h);
// - platform::IsNetworkAlive() false stops it with DOWNLOAD_NETWORK_DOWN,
//   after a pause of networkDownPauseMs.
// When the driver has finished by itself the result is DOWNLOAD_OK, unless
// fewer bytes than the remote length arrived (DOWNLOAD_LENGTH_SHORT) or the
// main download's file is smaller than 1 MiB (DOWNLOAD_FILE_TOO_SMALL).
// On every exit the driver has been told to stop, waited for (at most
// driverWaitMs) and closed; the local file and its task file (local path +
// ".xml") stay for the next attempt to resume. A driver that does not end
// within driverWaitMs is left running with everything it uses (logged); the
// call still returns its result.
#pragma once
#include <cstdint>
#include <string>

#include "CDownloader.h"
#include "platform/OpenedFile.h"
#include "platform/StopRequest.h"

// Waits and sizes of a supervised download. The defaults are the product's;
// tests shorten the waits.
struct SupervisionSettings {
  uint32_t stallLimitMs = 60000;                              // no new byte for this long: give up
  uint32_t driverWaitMs = CDownloader::kDefaultDriverWaitMs;  // longest wait for the driver's end
  uint32_t networkDownPauseMs = 1100;                         // pause before reporting no network
  uint32_t passWaitMs = 5;        // longest wait between two supervision passes
  int threadCount = 0;            // workers; 0: DefaultWorkerCount()
  uint32_t workerStopWaitMs = 0;  // the pool's wait for each worker at its stop; 0: its default
  // The longest remote file accepted, in bytes; 0: no limit. A longer one
  // ends the download with DOWNLOAD_TOO_LARGE after its length query, before
  // any byte of it is asked for; no byte past the length the query gave is
  // ever written (the transfers stop at their slice's end).
  int64_t lengthLimit = 0;
};

// The stall rule of a supervised download, for one look at the progress
// record: true when the downloaded figure has not grown for stallLimitMs,
// whether counted on the record's own ticks (from lastRecordTick, the tick of
// the record that last showed growth) or on the supervisor's clock (from
// lastGrowthTick to now). The second keeps the rule alive when the driver
// no longer publishes records. Ticks are GetTickCount values (they wrap).
struct StallWatch {
  int64_t lastBytes = 0;
  uint32_t lastRecordTick = 0;
  uint32_t lastGrowthTick = 0;
};
bool IsStalled(const DownloadInfo& info, const StallWatch& watch, uint32_t now,
               uint32_t stallLimitMs);

class CDownLoadImpl {
 public:
  // A main download's file must hold at least this many bytes.
  static constexpr int64_t kMinimumMainFileBytes = 1048576;

  CDownLoadImpl() = default;
  // stop (may be null; it must outlive every call): raising it ends a
  // running SuperDownloadFile promptly with DOWNLOAD_CANCELLED, and one
  // called afterwards at once.
  explicit CDownLoadImpl(const SupervisionSettings& settings, platform::StopRequest* stop = nullptr)
      : settings_(settings), stop_(stop) {}

  // Downloads url into localPath (its task file: localPath + ".xml").
  // cdnSummary receives the CDN status summary of the slices (see
  // CDownloader::getCdnSummary) on every exit except DOWNLOAD_FILE_TOO_SMALL,
  // which leaves it as it was. mainDownload: the product installer (slice
  // logs, window progress, the 1 MiB minimum); false for side downloads.
  // Returns an EnumErrorCode (DOWNLOAD_CANCELLED when stopped). Paths of any
  // length are used whole.
  int SuperDownloadFile(const std::wstring& url, const std::wstring& localPath,
                        std::string& cdnSummary, bool mainDownload) const;

  // Digests filePath (a file that cannot be read counts as empty input, and
  // says so in the log), logs the digest and replaces the record file
  // filePath + ".db" with the version text (UTF-8), "###" and the digest (no
  // line end), atomically; a record that cannot be written is skipped.
  // 1 when the digest equals expected or alternative exactly (lowercase
  // hexadecimal: an uppercase expectation never matches), else 0. Blocks
  // while it reads the whole file.
  // A raised stop (may be null) ends the digest early: 0, and no record is
  // written, so a half-read file never leaves a record that would condemn it.
  static int checkMD5(std::wstring filePath, std::wstring expected, std::wstring alternative,
                      std::wstring version, const platform::StopRequest* stop = nullptr);
  // The same for the file held open as file (named filePath), which is what
  // is digested.
  static int checkMD5(const platform::OpenedFile& file, std::wstring filePath,
                      std::wstring expected, std::wstring alternative, std::wstring version,
                      const platform::StopRequest* stop = nullptr);

 private:
  SupervisionSettings settings_;
  platform::StopRequest* stop_ = nullptr;
};
