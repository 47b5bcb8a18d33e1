/*
 * Runs the whole self-update cycle over injected HTTP, registry, file-replacement and clock
 * services. checkForUpdate is the hub. It passes a working_ guard, then calls fetchUpdate, which
 * gets and verifies the signed manifest. If the release is newer, installUpdate downloads and
 * hashes it, and replaceProgram unpacks, swaps and restarts. statusMu_ guards status_, working_
 * and available_, which updateInfo reads from other threads, while notesMu_ guards the what's-new
 * text. startUpdater must run once at start-up: it clears files left by an interrupted install,
 * then launches the background tasks.
 */
#include "shell/updater.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "os/http_body_sink.h"
#include "shell/app_windows.h"
#include "shell/update_archive.h"
#include "shell/update_crypto.h"
#include "util/strings.h"

namespace shell {

namespace {

constexpr uint64_t kManifestMaxBytes = 1u << 20;      // 1 MiB
constexpr uint64_t kDownloadMaxBytes = 200u << 20;    // 200 MiB
constexpr int64_t kCheckEverySeconds = 20 * 60 * 60;  // automatic checks: 20 hours apart
constexpr util::Millis kLoopPeriod{6 * 60 * 60 * 1000};
constexpr util::Millis kBoostWait{5 * 60 * 1000};
constexpr int kBoostWaits = 12;
constexpr util::Millis kWhatsNewDelay{3000};
constexpr util::Millis kQuitDelay{500};

constexpr char kNotSigned[] = "the update file isn't signed by Hollin";
constexpr char kUnexpectedAddress[] = "unexpected download address";
constexpr char kDidntWork[] = "The download didn't work – click Download to get it.";
constexpr char kDidntCheckOut[] = "The download didn't check out – click Download to get it.";
constexpr char kCantReplace[] = "This copy can't replace itself here – click Download to get it.";
constexpr char kOpenAgain[] = "Updated – open Quorvane+ again to finish.";

// Prefers the client's own message and falls back to the name of the error code.
std::string httpErrorText(const os::HttpResponse& r) {
  return r.message.empty() ? std::string(os::httpErrorName(r.error)) : r.message;
}

// At most 18 digits, so the stoll in checkForUpdate cannot overflow.
bool allDigits(const std::string& s) {
  if (s.empty() || s.size() > 18) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<std::array<uint8_t, 32>> publicKey(const std::string& hex) {
  const auto bytes = decodeHex(hex);
  if (!bytes || bytes->size() != 32) return std::nullopt;
  std::array<uint8_t, 32> key{};
  for (size_t i = 0; i < 32; ++i) key[i] = (*bytes)[i];
  return key;
}

// Removes a file on every way out of a scope.
struct RemoveAtEnd {
  os::SelfUpdate& self;
  std::string path;
  ~RemoveAtEnd() { self.remove(path); }
};

// The file's length and SHA-256, read in pieces.
struct FileDigest {
  uint64_t size = 0;
  std::string sha256;
  bool read = false;
};
FileDigest digestFile(const std::string& path) {
  FileDigest d;
  std::ifstream f(std::filesystem::u8path(path), std::ios::binary);
  // A file that cannot be opened leaves read false, so the caller rejects it.
  if (!f) return d;
  Sha256 sha;
  std::vector<char> buf(1 << 20);
  while (f) {
    f.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    const std::streamsize n = f.gcount();
    if (n <= 0) break;
    sha.add(buf.data(), static_cast<size_t>(n));
    d.size += static_cast<uint64_t>(n);
  }
  // End of file sets only eof and fail, so read stays true unless a real read error set badbit.
  d.read = !f.bad();
  d.sha256 = sha.hex();
  return d;
}

}  // namespace

Updater::Updater(UpdaterSetup setup) : s_(std::move(setup)) {}

void Updater::startTask(std::string name, std::function<void()> job) {
  if (s_.startTask) s_.startTask(std::move(name), std::move(job));
}

void Updater::setUpdStatus(const std::string& text) {
  std::lock_guard lock(statusMu_);
  status_ = text;
}

util::json Updater::updateInfo() {
  // No callback means automatic updates count as on. It is called before taking the lock.
  const bool autoOn = !s_.autoUpdateOn || s_.autoUpdateOn();
  std::lock_guard lock(statusMu_);
  util::json j = {{"auto", autoOn}, {"status", status_}, {"working", working_}};
  if (available_) {
    j["available"] = available_->Version;
    j["url"] = available_->URL;
  }
  return j;
}

util::json Updater::whatsNewInfo() {
  std::lock_guard lock(notesMu_);
  if (!notes_) return nullptr;
  return {{"version", s_.version}, {"notes", *notes_}};
}

void Updater::whatsNewSeen() {
  std::lock_guard lock(notesMu_);
  notes_.reset();
}

std::optional<std::string> Updater::get(const std::string& url, std::string& body) {
  os::HttpRequest q;
  q.url = url;
  q.headers = {{"User-Agent", "Quorvane+ for " + s_.systemName + "/" + s_.version},
               {"Cache-Control", "no-cache"}};
  q.deadline = s_.config.fetchTimeout;
  q.maxBytes = kManifestMaxBytes;
  q.caFile = s_.config.caFile;
  const os::HttpResponse r = s_.http->send(q);
  // Any status other than 200 is reported as, for example, "HTTP 404". Status 0 means no response
  // arrived, and the transport's error text is used instead.
  if (r.status != 0 && r.status != 200) {
    char text[32];
    std::snprintf(text, sizeof text, "HTTP %d", r.status);
    return std::string(text);
  }
  if (!r.ok()) return httpErrorText(r);
  body = r.body;
  return std::nullopt;
}

FetchResult Updater::fetchUpdate() {
  FetchResult f;
  if (!s_.http) {
    f.error = "no connection";
    return f;
  }
  std::string manifest, sigText;
  if (auto e = get(s_.config.server + "/update/latest.json", manifest)) {
    f.error = *e;
    return f;
  }
  if (auto e = get(s_.config.server + "/update/latest.sig", sigText)) {
    f.error = *e;
    return f;
  }
  const auto sig = decodeSignature(sigText);
  const auto key = publicKey(s_.config.publicKeyHex);
  // The signature covers the exact manifest bytes. They are verified before any field is parsed,
  // and a malformed key also fails here.
  if (!sig || !key || !verifyEd25519(manifest, *sig, *key)) {
    f.error = kNotSigned;
    return f;
  }
  auto release = parseManifest(manifest, s_.releaseKey);
  if (!release) {
    f.error = "no " + s_.systemName + " version listed";
    return f;
  }
  if (!downloadAddressAllowed(release->URL, s_.config.site)) {
    f.error = kUnexpectedAddress;
    return f;
  }
  f.release = std::move(release);
  return f;
}

void Updater::checkForUpdate(bool asked) {
  util::Clock& clock = *s_.clock;
  if (!asked) {
    if (s_.autoUpdateOn && !s_.autoUpdateOn()) return;
    const std::string last =
        s_.registry ? s_.registry->getString(os::RegRoot::CurrentUser, kProgramKey, kUpdateChecked)
                          .value_or("")
                    : "";
    if (allDigits(last)) {
      // Only a timestamp stored as plain digits is trusted. Anything else makes the automatic
      // check due now.
      const int64_t since = util::unixSeconds(clock.now()) - std::stoll(last);
      // A time in the future (a clock set wrong) counts as due.
      if (since >= 0 && since < kCheckEverySeconds) return;
    }
  }
  {
    std::lock_guard lock(statusMu_);
    // A second caller, automatic or asked, returns at once while a check is running. ClearWorking
    // resets the flag on every return below.
    if (working_) return;
    working_ = true;
    if (asked) status_ = "Checking for updates…";
  }
  struct ClearWorking {
    Updater& u;
    ~ClearWorking() {
      std::lock_guard lock(u.statusMu_);
      u.working_ = false;
    }
  } clearWorking{*this};

  const FetchResult f = fetchUpdate();
  // The check time is recorded even when the fetch failed, so a failed automatic check waits the
  // full 20 hours like a successful one.
  if (s_.registry)
    s_.registry->setString(os::RegRoot::CurrentUser, kProgramKey, kUpdateChecked,
                           std::to_string(util::unixSeconds(clock.now())));
  if (!f.release) {
    if (asked) setUpdStatus("Couldn't check for updates (" + f.error + ").");
    return;
  }
  const updateRelease& rel = *f.release;
  if (!newerVersion(rel.Version, s_.version)) {
    if (asked) setUpdStatus("You have the newest version (" + s_.version + ").");
    return;
  }
  // While the boost callback reports true, the download is deferred in 5-minute sleeps. After 12
  // of them (an hour), this check gives up silently.
  for (int waits = 0; s_.boostActive && s_.boostActive(); ++waits) {
    if (waits == kBoostWaits) return;
    clock.sleep(kBoostWait);
  }
  setUpdStatus("Downloading Quorvane+ " + rel.Version + "…");
  const std::optional<std::string> error = installUpdate(rel);
  if (!error) return;
  // Only kOpenAgain means the new file is already in place. Every other error keeps the release as
  // available for a manual download.
  if (*error == kOpenAgain) {
    // The new program is in place: nothing is left to download.
    setUpdStatus(*error);
    return;
  }
  {
    std::lock_guard lock(statusMu_);
    available_ = rel;
    status_ = "Version " + rel.Version + " is available. " + *error;
  }
  if (s_.balloon)
    s_.balloon("Quorvane+ " + rel.Version + " is available",
               "Click the logo › Download to get it.");
}

std::optional<std::string> Updater::installUpdate(const updateRelease& release) {
  if (!s_.self || !s_.http || s_.exePath.empty() || !s_.self->mayReplace(s_.exePath))
    return kCantReplace;
  // This limits the download's size, though the archive's program is separately held to 1–100 MiB
  // by extractProgram.
  if (release.Size > kDownloadMaxBytes) return kDidntCheckOut;

  os::HttpRequest q;
  q.url = release.URL;
  q.headers = {{"User-Agent", "Quorvane+ for " + s_.systemName + "/" + s_.version},
               {"Cache-Control", "no-cache"}};
  q.deadline = s_.config.downloadTimeout;
  // Past the promised size the download is abandoned.
  q.maxBytes = release.Size;
  q.saveTo = downloadPath();
  q.caFile = s_.config.caFile;
  // Constructed before sending, so the partial or rejected download is deleted on every return
  // from here on.
  RemoveAtEnd dropDownload{*s_.self, downloadPath()};
  const os::HttpResponse r = s_.http->send(q);
  if (!r.ok()) {
    if (r.status == 0) return kDidntWork;
    // The file beside the program could not be written (a full disk).
    if (r.error == os::HttpError::file) return kCantReplace;
    return kDidntCheckOut;
  }
  if (r.status != 200) return kDidntCheckOut;
  const FileDigest d = digestFile(downloadPath());
  // The manifest's digest may be in either case, while hex always gives lower case, so only the
  // expected value is lowered.
  if (!d.read || d.size != release.Size || d.sha256 != util::lower(release.SHA256))
    return kDidntCheckOut;
  return replaceProgram(release);
}

std::optional<std::string> Updater::replaceProgram(const updateRelease& release) {
  os::SelfUpdate& self = *s_.self;
  std::unique_ptr<os::ProgramFileWriter> out = self.create(newPath());
  if (!out) {
    self.remove(newPath());
    return kCantReplace;
  }
  const ArchiveResult a =
      extractProgram(downloadPath(), s_.programName,
                     [&out](const char* data, size_t n) { return out->write(data, n); });
  const bool written = a == ArchiveResult::ok && out->finish();
  // The writer is destroyed before the download is removed and before swapIn runs.
  out.reset();
  self.remove(downloadPath());
  if (!written) {
    self.remove(newPath());
    // A writer refusal or a failed finish is a local file problem (kCantReplace). Any archive
    // fault is kDidntCheckOut.
    return a == ArchiveResult::ok || a == ArchiveResult::writeFailed ? kCantReplace
                                                                     : kDidntCheckOut;
  }
  if (!self.swapIn(s_.exePath, newPath(), oldPath())) return kCantReplace;

  if (s_.balloon)
    s_.balloon("Quorvane+ updated to " + release.Version, "It starts again by itself in a moment.");
  // If the new copy cannot be launched, the swapped-in program is still in place, so the user is
  // told to reopen instead.
  if (!self.startCopy(s_.exePath, {"--after-install", "--background"})) return kOpenAgain;
  // On success this thread ends the program and returns none. The caller treats that as "nothing
  // to report".
  s_.clock->sleep(kQuitDelay);
  if (s_.quit) s_.quit();
  return std::nullopt;
}

bool Updater::afterUpdate() {
  if (!s_.registry) return false;
  os::Registry& reg = *s_.registry;
  const std::string last =
      reg.getString(os::RegRoot::CurrentUser, kProgramKey, kLastRunVersion).value_or("");
  // The current version is recorded before the answer is decided, so each version reports "after
  // update" at most once.
  reg.setString(os::RegRoot::CurrentUser, kProgramKey, kLastRunVersion, s_.version);
  if (!last.empty()) return last != s_.version;
  // With no version stored, an earlier run that recorded a check time counts as an update. A first
  // ever run does not.
  return !reg.getString(os::RegRoot::CurrentUser, kProgramKey, kUpdateChecked).value_or("").empty();
}

void Updater::fetchWhatsNew() {
  const FetchResult f = fetchUpdate();
  // Notes are shown only when the manifest's version is exactly the running one.
  if (!f.release || f.release->Version != s_.version) return;
  const std::string notes = util::trim(f.release->Notes);
  if (notes.empty()) return;
  {
    std::lock_guard lock(notesMu_);
    notes_ = notes;
  }
  if (s_.balloon) s_.balloon("Quorvane+ " + s_.version, "Updated – open it to see what's new.");
}

void Updater::firstWait() { s_.clock->sleep(s_.config.firstDelay); }

void Updater::loopStep() {
  checkForUpdate(false);
  s_.clock->sleep(kLoopPeriod);
}

void Updater::startUpdater() {
  if (afterUpdate()) {
    startTask("what's new", [this] {
      s_.clock->sleep(kWhatsNewDelay);
      fetchWhatsNew();
    });
  }
  if (s_.self && !s_.exePath.empty()) {
    // Removing ".new" is safe only because this copy is the one running. These removals happen
    // before any update task can start writing.
    s_.self->remove(oldPath());
    // What an update cut short by a killed process left (this copy holds the only lock).
    s_.self->remove(newPath());
    s_.self->remove(downloadPath());
    for (const std::string& part : os::leftoverTempFilesOf(downloadPath())) s_.self->remove(part);
  }
  startTask("updates", [this] {
    firstWait();
    // The loop never ends: each step checks, then sleeps 6 hours, while the 20-hour rule in
    // checkForUpdate spaces out the real fetches.
    for (;;) loopStep();
  });
}

}  // namespace shell
