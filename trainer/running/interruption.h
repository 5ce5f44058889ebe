#ifndef OSCNET_TRAINER_RUNNING_INTERRUPTION_H
#define OSCNET_TRAINER_RUNNING_INTERRUPTION_H

namespace trainer {

/// Ctrl-C while the runs train: for as long as an object lives, SIGINT only asks training to
/// stop (the runs end as a progress callback that returns non-zero ends them, keeping their best
/// weights), and the program goes on to report and write what it has; a second SIGINT ends the
/// program at once, as SIGINT usually does. One at a time.
class InterruptionWatch {
 public:
  InterruptionWatch();
  ~InterruptionWatch();
  InterruptionWatch(const InterruptionWatch&) = delete;
  InterruptionWatch& operator=(const InterruptionWatch&) = delete;
};

/// Whether SIGINT has asked training to stop; safe from any thread.
bool interrupted();

/// Ends the program as SIGINT does by default, after flushing standard output and standard
/// error, so that a shell running it sees it was interrupted and stops too.
[[noreturn]] void end_as_interrupted();

}  // namespace trainer

#endif
