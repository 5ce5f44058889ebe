#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/builders.h"
#include "network/evaluation_plan.h"
#include "network/network_mutex.h"
#include "network/rule_states.h"
#include "nodes/lee_osc.h"
#include "nodes/nodes.h"
#include "oscnet.h"

namespace oscnet {

/// What a network is made of: widths, per hidden layer its units and activation code (see
/// network/activation_table.h; a code no activation has means none), and its loss.
struct NetworkLayout {
  int inputs = 0;
  int outputs = 0;
  std::vector<int> units;
  std::vector<int> codes;
  int loss = OSCNET_LOSS_SQUARED_ERROR;

  /// The layout of `layer_count` hidden layers described by two arrays of that many entries.
  static NetworkLayout of(int inputs, int outputs, int layer_count, const int* units,
                          const int* codes);
};

/// A network and everything carried from call to call on it. The members are not synchronised:
/// every caller holds `mutex` for the whole of its call.
class Network {
 public:
  /// Rows that one evaluation of predict_rows takes at most, so that its memory stays bounded.
  static constexpr int kBlockRows = 256;

  Network() = default;
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;
  ~Network() { release(); }

  /// Builds the layers of `layout` on one example row and installs them in place of the current
  /// network, which stays as it was if an allocation fails (the exception propagates). Weights
  /// come from `weights`; oscillator units draw as `lee_seed` says (see UnitOptions). With
  /// `handle_math`, as network handles build, the nodes take the library's own exp and log (the
  /// same bits on every processor) and the loss's gradient is that of the mean over the rows;
  /// otherwise the runtime library's functions, as the default network always has. Every rule's
  /// state starts afresh.
  void build(const NetworkLayout& layout, const double* input_row, const double* target_row,
             WeightStream& weights, const std::uint32_t* lee_seed, bool handle_math);

  /// Destroys the network and clears every reference to it; does nothing when none is built.
  void release() noexcept;

  bool built() const { return loss_node != nullptr; }
  Eigen::Index input_width() const { return input_node->value.cols(); }
  Eigen::Index output_width() const { return output_node->value.cols(); }

  /// Where a training call keeps its rule's state.
  enum class RuleMemory {
    kept,    ///< the network's, carried from call to call, made on the rule's first use
    afresh,  ///< made for the call and dropped after it; the last step's gradients stay in the
             ///< nodes (how the process's default network has always trained)
  };

  /// Writes the first `input_size` inputs and `target_size` targets of the example (the others
  /// keep theirs), then runs `iterations` (>= 1) steps of forward, backward and the rule of
  /// `rule_code` (a code a rule has). Returns the loss before the last step. The rule's state is
  /// made before the example is written, so that running out of memory changes nothing.
  double train(const double* input_row, int input_size, const double* target_row, int target_size,
               int iterations, double learning_rate, int rule_code, RuleMemory memory);
  /// The loss of the last evaluation of the loss node, not-a-number when it was never evaluated.
  double held_loss() const;
  /// One step of the rule of `rule_code` (a code a rule has) on `row_count` (>= 1) rows at once,
  /// row-major: the loss is the mean of the rows' losses, and the step follows its gradient.
  /// Returns the loss before the step; with `outputs_before`, the network's outputs for the rows
  /// before the step are written there, row-major. The rule's state carries over as for train().
  /// Each batch
  /// size gets matrices of its own, kept for the next batches of that size (a few sizes at
  /// most), so that a size seen before allocates nothing; they are made, and the rule's state,
  /// before any weight moves, so that running out of memory changes no weight.
  double train_rows(const double* inputs, const double* targets, int row_count,
                    double learning_rate, int rule_code, double* outputs_before = nullptr);
  /// Makes the matrices and scratch of batches of `row_count` rows beforehand. May throw
  /// std::bad_alloc, changing nothing a caller sees.
  void reserve_rows(int row_count);
  /// Every rule's state back to its start: sums, running means, Adam's step count.
  void reset_optimizer();

  /// The loss code the network trains on.
  int loss() const { return loss_; }
  /// What the network was built from, with the loss it trains on now.
  NetworkLayout layout() const;
  /// The hidden layers' units and activation codes as built: fixed, read without the lock.
  const std::vector<int>& layer_units() const { return layout_.units; }
  const std::vector<int>& layer_codes() const { return layout_.codes; }
  /// Puts the loss of `code` (a code a loss has, for which the network has enough outputs) in
  /// place of the current one. The network is as it was if an allocation fails.
  void set_loss(int code);

  /// Evaluates the output node on the input held in the input leaf.
  void evaluate_output();
  /// Writes the first `input_size` inputs (the others keep theirs), evaluates the output and
  /// copies its first `output_size` values to `output_row`.
  void predict(const double* input_row, int input_size, double* output_row, int output_size);
  /// Gives the scratch matrices of evaluate_rows() the shapes of a call of `row_count` rows, so
  /// that such calls allocate nothing. May throw std::bad_alloc.
  void shape_for_rows(int row_count);
  /// Evaluates `row_count` input rows at `input_rows` (row-major) into `output_rows`, block by
  /// block; each row's outputs are those evaluate_output() gives it when taken alone, and
  /// oscillator units take their draws in the same order. The nodes' own matrices are left as
  /// they were. Throws std::bad_alloc before evaluating anything when the scratch matrices
  /// cannot be made.
  void evaluate_rows(const double* input_rows, int row_count, double* output_rows);

  /// Doubles in all parameters, 64-bit so that a huge network cannot wrap the sum.
  std::int64_t weights_count() const;
  /// Whether `n` values at `values` cover every parameter of a built network exactly.
  bool weights_fit(const void* values, int n) const;
  /// Every weight and bias, layer by layer from the input, each matrix column by column.
  void get_weights(double* out) const;
  /// Overwrites them in the order get_weights() writes them. Rule states are left as they are.
  void set_weights(const double* in);

  /// How get_weights() shows the weights while a fit trains them on scaled rows: in the data's
  /// own units, as they will be when the fit ends.
  class WeightsView {
   public:
    virtual void present(double* weights) const = 0;

   protected:
    ~WeightsView() = default;
  };
  /// Shows the weights through `view` from now on; null: as they are.
  void set_weights_view(const WeightsView* view) { view_ = view; }

  /// The seed of the network's own random draws (its oscillators'); 0 for the default network.
  std::uint32_t seed() const { return seed_; }
  void set_seed(std::uint32_t seed) { seed_ = seed; }
  /// Whether the weights work in the data's own units: once a fit has ended, or weights were
  /// set. A fit then brings them to its own scaling first; the drawn weights of a network never
  /// fitted nor set are taken as they are, on the scaled rows.
  bool weights_in_data_units() const { return data_units_; }
  void set_weights_in_data_units(bool yes) { data_units_ = yes; }
  /// The oscillator units, layer by layer, whose draws a caller may swap for a while.
  std::vector<Lee_Osc*> oscillators() const;
  /// Makes the state of the rule of `code` (a code a rule has) if it was not, so that training
  /// with it allocates nothing more. May throw std::bad_alloc, changing nothing.
  void prepare_rule(int code) { rules_.prepare(code, parameters); }
  /// The state of the rule of `code` alone back to its start.
  void reset_rule(int code) { rules_.reset(code); }
  /// Set while a fit calls its host back: the network may be read then, not changed.
  std::atomic<bool> in_fit_callback{false};

  // The network, carried from call to call. The node pointers are non-owning views into the
  // tree rooted at loss_node; all are null while no network is built.
  Nodes* loss_node = nullptr;
  Nodes* output_node =
      nullptr;  ///< what the network predicts: the last layer's sums or their softmax
  Nodes* logits_node = nullptr;  ///< the last layer's sums
  Nodes* input_node = nullptr;
  Nodes* target_node = nullptr;
  /// Every Variable of the network, in collection order (non-owning).
  std::vector<Nodes*> parameters;
  EvaluationPlan plan;

  /// Serialises the calls on this network.
  mutable NetworkMutex mutex;

 private:
  RuleStates rules_;
  /// The default network's rule states for calls that start afresh: kept so that such a call
  /// zeroes them instead of making them again.
  RuleStates afresh_rules_;
  int loss_ = OSCNET_LOSS_SQUARED_ERROR;
  const WeightsView* view_ = nullptr;
  std::uint32_t seed_ = 0;
  bool data_units_ = false;
  bool handle_math_ = false;
  NetworkLayout layout_;  // as built; its loss is the one built with
  // The matrices a block of rows is evaluated in: one per node of the output's subtree that has
  // operands, and the input block.
  struct Block {
    std::vector<MatrixXd> values;
    MatrixXd input;
  };
  // Gives `block`, and the products' scratch, the shapes of a block of `rows` rows; may throw
  // std::bad_alloc.
  void shape_block(Block& block, int rows);
  // Evaluates `rows` rows in `block`, shaped for them already.
  void evaluate_block(Block& block, const double* input_rows, int rows,
                      double* output_rows) noexcept;

  // The values and gradients of the nodes whose shapes follow the rows, for batches of one size:
  // swapped into the nodes for a batch's step, and back out after it.
  struct BatchMatrices {
    int rows = 0;
    std::vector<MatrixXd> values;
    std::vector<MatrixXd> grads;
    bool gradients_sized = false;
  };
  // The matrices of batches of `rows` rows, made if no batch of that size was seen lately.
  BatchMatrices& batch_matrices(int rows);
  // Exchanges the nodes' matrices with `batch`'s.
  void swap_batch(BatchMatrices& batch);
  std::vector<BatchMatrices> batches_;  // the latest sizes first

  Block full_block_;  // blocks of kBlockRows rows, or all of a call's rows when fewer
  Block last_block_;  // the remainder of a call of more than kBlockRows rows
};

}  // namespace oscnet
