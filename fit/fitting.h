#pragma once

#include <string>

#include "fit/fit_options.h"
#include "network/network.h"

namespace oscnet {

/// What a fit did, as oscnet_fit_report gives it to hosts.
struct FitOutcome {
  int epochs = 0;      ///< epochs run, the last in part when the host stopped the fit
  int best_epoch = 0;  ///< whose weights were kept; 0 without validation rows (the last ones)
  double training_loss = 0.0;    ///< that epoch's mean training loss, in the data's units
  double validation_loss = 0.0;  ///< and its validation loss; not-a-number without validation
  int stopped = 0;  ///< OSCNET_FIT_COMPLETED, OSCNET_FIT_EARLY_STOP or OSCNET_FIT_STOPPED
  int training_rows = 0;
  int validation_rows = 0;
};

/// Told of progress: after every epoch, and within one at least every kProgressRows rows (with a
/// not-a-number validation loss then). Returns non-zero to stop the fit there.
struct FitProgress {
  int (*call)(void* user, int epoch, int rows_done, double training_loss,
              double validation_loss) = nullptr;
  void* user = nullptr;
};

/// The most rows a fit trains between two calls of its progress callback.
constexpr int kProgressRows = 4096;

/// Trains `network` on `row_count` rows (row-major `inputs` and `targets` of its widths) as
/// `options` say: epochs over the training rows in a new order each (with shuffle), each row
/// `iterations` steps of the rule; after each epoch the loss on the validation rows, drawn by
/// the oscillators from streams of their own that start afresh every epoch; the weights of the
/// best validation epoch kept, and an early stop after `patience` epochs without a better one.
/// Rows are scaled as the options say, on the training rows, for the softmax's targets never;
/// the scaling is folded into the first and last layers at the end, so that the network works
/// in the data's units. Losses are in the data's units.
///
/// Returns OSCNET_OK; OSCNET_ERROR_ARGUMENT for rows too few for the validation fraction;
/// OSCNET_ERROR_DIVERGED when a loss left the range of numbers or grew a millionfold, and
/// OSCNET_ERROR_MEMORY when memory ran out: then the weights are those the network had before
/// the call, and the rule's state as a reset leaves it. `message` says why on failure.
int fit_network(Network& network, const double* inputs, const double* targets, int row_count,
                const FitOptions& options, const FitProgress& progress, FitOutcome& outcome,
                std::string& message);

}  // namespace oscnet
