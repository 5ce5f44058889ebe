/*
 * Shows training progress. epoch_done records every epoch but draws it only when the throttle
 * interval has passed or the epoch is the last. show draws either a plain line or a bar redrawn in
 * place. finish draws an epoch still pending and ends the bar's line. Time is read only through
 * now_, so a test can supply its own clock.
 */
#include "trainer/output/progress.h"

#include <cmath>
#include <string>
#include <utility>

#if defined(_WIN32)
#include <io.h>
#define OSCNET_ISATTY _isatty
#define OSCNET_FILENO _fileno
#else
#include <unistd.h>
#define OSCNET_ISATTY isatty
#define OSCNET_FILENO fileno
#endif

namespace trainer {

// The style follows isatty on the stream's descriptor: a terminal gets the bar, and anything else
// gets lines.
ProgressStyle progress_style_for(std::FILE* stream, bool quiet) {
  if (quiet) return ProgressStyle::none;
  return OSCNET_ISATTY(OSCNET_FILENO(stream)) ? ProgressStyle::bar : ProgressStyle::lines;
}

void format_duration(double seconds, char* out, std::size_t size) {
  // Rounded to whole seconds; not-a-number, infinite and non-positive values become 0. Example:
  // 3723.4 s gives 3723, printed "1:02:03", and 65 s prints "1:05".
  const long total = std::isfinite(seconds) && seconds > 0 ? std::lround(seconds) : 0;
  if (total >= 3600) {
    std::snprintf(out, size, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(out, size, "%ld:%02ld", total / 60, total % 60);
  }
}

// start_ calls now_ in its initialiser. This works because now_ is declared, and so initialised,
// before start_.
Progress::Progress(ProgressStyle style, std::FILE* stream, int epochs, ProgressNow now)
    : style_(style), stream_(stream), epochs_(epochs), now_(std::move(now)), start_(now_()) {}

void Progress::epoch_done(int epoch, double loss, double validation_loss) {
  if (style_ == ProgressStyle::none) return;
  epoch_ = epoch;
  loss_ = loss;
  validation_loss_ = validation_loss;
  // The figures are stored before the throttle check, so that finish can still show an epoch
  // skipped here.
  pending_ = true;
  const ProgressClock::time_point now = now_();
  const auto interval =
      style_ == ProgressStyle::lines
          ? std::chrono::duration_cast<ProgressClock::duration>(kProgressLineInterval)
          : std::chrono::duration_cast<ProgressClock::duration>(kProgressRedrawInterval);
  // An epoch is skipped only if something was already shown, it is not the final epoch, and the
  // interval has not passed. The first call and epoch == epochs_ always draw.
  if (shown_ && epoch < epochs_ && now - last_shown_ < interval) return;
  show(now);
}

void Progress::show(ProgressClock::time_point now) {
  last_shown_ = now;
  shown_ = true;
  pending_ = false;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // An upper bound once training may stop early.
  const double left = epoch_ > 0 ? elapsed / epoch_ * (epochs_ - epoch_) : 0.0;
  char elapsed_text[32];
  char left_text[32];
  format_duration(elapsed, elapsed_text, sizeof elapsed_text);
  format_duration(left, left_text, sizeof left_text);
  const bool validation = !std::isnan(validation_loss_);

  if (style_ == ProgressStyle::lines) {
    char validation_text[48] = "";
    if (validation) {
      std::snprintf(validation_text, sizeof validation_text, "  validation loss %.4e",
                    validation_loss_);
    }
    std::fprintf(stream_, "epoch %d/%d  loss %.4e%s  elapsed %s  left %s\n", epoch_, epochs_, loss_,
                 validation_text, elapsed_text, left_text);
    std::fflush(stream_);
    return;
  }
  // Narrower with the validation loss, so that the line stays under 80 columns: a line that
  // wraps cannot be redrawn in place.
  const int width = validation ? 10 : 20;
  // Example: epoch 7 of 20 with width 20 fills 7 cells. The product is taken in long long before
  // the division. With no epochs the bar is full.
  const int filled =
      epochs_ > 0 ? static_cast<int>(static_cast<long long>(width) * epoch_ / epochs_) : width;
  const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                          std::string(static_cast<std::size_t>(width - filled), '.');
  char validation_text[32] = "";
  if (validation)
    std::snprintf(validation_text, sizeof validation_text, " val %.3e", validation_loss_);
  // \r returns to the start of the line and ESC [K clears the rest of it.
  std::fprintf(stream_, "\repoch %d/%d [%s] loss %.3e%s %s left\033[K", epoch_, epochs_,
               bar.c_str(), loss_, validation_text, left_text);
  std::fflush(stream_);
}

void Progress::finish() {
  if (pending_) show(now_());
  if (style_ == ProgressStyle::bar && shown_) {
    std::fputc('\n', stream_);
    std::fflush(stream_);
  }
  // Cleared so that the next epoch_done draws at once instead of waiting out the interval.
  shown_ = false;
}

}  // namespace trainer
