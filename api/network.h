#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "api/network_mutex.h"
#include "network/builders.h"
#include "network/evaluation_plan.h"
#include "network/rule_states.h"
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
  /// come from `weights`; oscillator units draw as `lee_seed` says (see UnitDraws). Every rule's
  /// state starts afresh.
  void build(const NetworkLayout& layout, const double* input_row, const double* target_row,
             WeightStream& weights, const std::uint32_t* lee_seed);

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
  /// Every rule's state back to its start: sums, running means, Adam's step count.
  void reset_optimizer();

  /// The loss code the network trains on.
  int loss() const { return loss_; }
  /// What the network was built from, with the loss it trains on now.
  NetworkLayout layout() const;
  /// Puts the loss of `code` (a code a loss has, for which the network has enough outputs) in
  /// place of the current one. The network is as it was if an allocation fails.
  void set_loss(int code);

  /// Evaluates the output node on the input held in the input leaf.
  void evaluate_output();
  /// Writes the first `input_size` inputs (the others keep theirs), evaluates the output and
  /// copies its first `output_size` values to `output_row`.
  void predict(const double* input_row, int input_size, double* output_row, int output_size);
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
  int loss_ = OSCNET_LOSS_SQUARED_ERROR;
  NetworkLayout layout_;  // as built; its loss is the one built with
  // The matrices a block of rows is evaluated in: one per node of the output's subtree that has
  // operands, scratch rows for the products, and the input block.
  struct Block {
    std::vector<MatrixXd> values;
    std::vector<MatrixXd> rows_in;
    std::vector<MatrixXd> rows_out;
    MatrixXd input;
  };
  // Gives `block` the shapes of a block of `rows` rows; may throw std::bad_alloc.
  void shape_block(Block& block, int rows) const;
  // Evaluates `rows` rows in `block`, shaped for them already.
  void evaluate_block(Block& block, const double* input_rows, int rows,
                      double* output_rows) noexcept;

  Block full_block_;  // blocks of kBlockRows rows, or all of a call's rows when fewer
  Block last_block_;  // the remainder of a call of more than kBlockRows rows
};

}  // namespace oscnet
