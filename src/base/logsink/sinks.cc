/*
 * Turns log entries into text for a callback, a file, standard error or a JSON writer. The set-up
 * functions install their sink with SetSink(), while jsonFormat() only returns one for the caller
 * to install. The sinks format on the logging thread and add no lock of their own; the file sink
 * relies on the one in RotatingFile. Clocks are held by reference, so a clock that is passed in
 * must outlive the sink.
 */
#include "base/logsink/sinks.h"

#include <cstdio>
#include <utility>

#include "base/log/failure.h"
#include "base/oqtime/layout.h"
#include "base/stacktrace/stacktrace.h"
#include "base/value/json_writer.h"

namespace ovra::log {
namespace {

void PrintToStandardError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string TimedLine(const Clock& clock, Level level, std::string_view message) {
  const std::string now =
      oqtime::Format(clock.Now(), "2006-01-02T15:04:05.000Z0700", oqtime::Zone::Local());
  return Sprintf("%s\t%s\t%s\n", now, LevelName(level), message);
}

class CallbackLogger final : public Sink {
 public:
  explicit CallbackLogger(std::shared_ptr<ILogger> callback) : callback_(std::move(callback)) {}

  void Write(Level level, std::string_view message) override {
    callback_->L(Sprintf("%s\t%s\n", LevelName(level), message));
  }

 private:
  const std::shared_ptr<ILogger> callback_;
};

class FileLogger final : public Sink {
 public:
  FileLogger(RotationSettings settings, const Clock& clock)
      : file_(std::move(settings), clock), clock_(clock) {}

  void Write(Level level, std::string_view message) override {
    const Status written = file_.Write(TimedLine(clock_, level, message));
    // Logging this failure would lead back to this sink and fail again, so it goes straight to
    // standard error.
    if (!written) PrintToStandardError(Sprintf("Unable to write log: %v\n", written.error()));
  }

  Status Open() { return file_.Open(); }
  Status Sync() { return file_.Sync(); }

 private:
  RotatingFile file_;
  const Clock& clock_;
};

class ConsoleLogger final : public Sink {
 public:
  explicit ConsoleLogger(const Clock& clock) : clock_(clock) {}

  void Write(Level level, std::string_view message) override {
    // Line and stack are joined into one write, so that output from other threads does not come
    // between them. The comparison relies on Level being declared in order of severity.
    PrintToStandardError(TimedLine(clock_, level, message) +
                         (level >= Level::kWarn ? stacktrace::Current() : ""));
  }

 private:
  const Clock& clock_;
};

class JsonLogger final : public Sink {
 public:
  JsonLogger(std::function<void(std::string_view)> writer, Level lowest, const Clock& clock)
      : writer_(std::move(writer)), lowest_(lowest), clock_(clock) {}

  void Write(Level level, std::string_view message) override {
    if (level < lowest_) return;
    const std::string now =
        oqtime::Format(clock_.Now(), oqtime::kRfc3339Nano, oqtime::Zone::Local());
    // The message comes from QuoteJson() with its quotes and escapes, so it goes in by %s; %q
    // would quote it a second time.
    writer_(Sprintf("{\"time\":%q,\"level\":%q,\"msg\":%s}\n", now, LevelName(level),
                    QuoteJson(message, /*escape_html=*/false)));
  }

 private:
  const std::function<void(std::string_view)> writer_;
  const Level lowest_;
  const Clock& clock_;
};

}  // namespace

void SetupCallbackLogger(std::shared_ptr<ILogger> callback, std::source_location where) {
  // Installed before the line below is logged, so the callback receives that line as well.
  SetSink(std::make_shared<CallbackLogger>(std::move(callback)));
  const std::string created = "Callbacklogger created by " + whereAmI(where);
  Info(created);
  PrintToStandardError(created + "\n");
}

Status SetupRotatingFileLoggerCfg(RotationSettings settings, const Clock& clock) {
  // The settings are copied, not moved, because the file name is still needed for the line below.
  const auto logger = std::make_shared<FileLogger>(settings, clock);
  // Opening comes before SetSink(), so a file that is refused leaves the sink before it in place.
  RETURN_IF_ERROR(logger->Open());
  SetSink(logger);
  Infof("Rotating file logger created, filename: %s", settings.filename);
  const Status synced = logger->Sync();
  // The sink is already installed and the file open, so a failed sync is only reported and the
  // set-up still succeeds.
  if (!synced) PrintToStandardError(Sprintf("Unable to sync log: %v\n", synced.error()));
  return {};
}

void SetupConsoleLogger(const Clock& clock) { SetSink(std::make_shared<ConsoleLogger>(clock)); }

std::shared_ptr<Sink> jsonFormat(std::function<void(std::string_view line)> writer, Level lowest,
                                 const Clock& clock) {
  return std::make_shared<JsonLogger>(std::move(writer), lowest, clock);
}

}  // namespace ovra::log
