#include "network/network.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "network/activation_table.h"
#include "network/backward.h"
#include "network/loss_table.h"
#include "nodes/leaf_nodes.h"
#include "nodes/linear_nodes.h"

namespace oscnet {
namespace {

// Gives `m` the shape rows x cols; see reshape().
void shape(MatrixXd& m, Eigen::Index rows, Eigen::Index cols) {
  reshape(m, rows, cols);
}

// The nodes a loss put over `logits` and `target`: those below `root` down to, not including,
// those two.
std::vector<Nodes*> loss_part(Nodes* root, const Nodes* logits, const Nodes* target) {
  std::vector<Nodes*> part;
  std::vector<Nodes*> pending{root};
  while (!pending.empty()) {
    Nodes* const node = pending.back();
    pending.pop_back();
    if (node == nullptr || node == logits || node == target) continue;
    part.push_back(node);
    pending.push_back(node->left);
    pending.push_back(node->right);
  }
  return part;
}

// Destroys the nodes of a loss part alone: their operands stay.
void destroy_loss_part(const std::vector<Nodes*>& part) {
  for (Nodes* node : part) {
    node->left = nullptr;
    node->right = nullptr;
    delete node;
  }
}

}  // namespace

NetworkLayout NetworkLayout::of(int inputs, int outputs, int layer_count, const int* units,
                                const int* codes) {
  NetworkLayout layout;
  layout.inputs = inputs;
  layout.outputs = outputs;
  layout.units.assign(units, units + layer_count);
  layout.codes.assign(codes, codes + layer_count);
  return layout;
}

void Network::build(const NetworkLayout& layout, const double* input_row, const double* target_row,
                    WeightStream& weights, const std::uint32_t* lee_seed, bool handle_math) {
  // The new network is built beside the current one, which stays untouched until the new one
  // is complete. `top` is the root of what is built so far and owns everything below it; the
  // target is owned here until the loss links it in.
  Nodes* top = nullptr;
  Nodes* target = nullptr;
  try {
    MatrixXd data_x(1, layout.inputs);
    MatrixXd data_y(1, layout.outputs);
    std::copy_n(input_row, layout.inputs, data_x.data());
    std::copy_n(target_row, layout.outputs, data_y.data());
    Nodes* const input = top = new Input(std::move(data_x));
    target = new Const(std::move(data_y));

    for (std::size_t l = 0; l < layout.units.size(); ++l) {
      top = build_dense(top, layout.units[l], weights);
      top = with_activation(top, layout.codes[l],
                            UnitOptions{lee_seed, static_cast<int>(l), handle_math});
    }
    Nodes* const logits = top = build_dense(top, layout.outputs, weights);
    Nodes* output = nullptr;
    Nodes* const loss = top = loss_of(layout.loss)->make(*logits, *target, output, handle_math);
    Nodes* const linked_target = std::exchange(target, nullptr);  // the tree owns it now

    std::vector<Nodes*> collected;
    collect_params(loss, collected);
    EvaluationPlan made = make_plan(loss, output, collected);
    // The scratch of a row's steps, so that training and predicting a row allocate nothing.
    for (Nodes* node : made.forward) node->reserve(1);
    NetworkLayout kept = layout;

    // Nothing below can fail: retire the old network and install the new one.
    release();
    loss_node = loss;
    output_node = output;
    logits_node = logits;
    input_node = input;
    target_node = linked_target;
    parameters = std::move(collected);
    plan = std::move(made);
    loss_ = layout.loss;
    handle_math_ = handle_math;
    layout_ = std::move(kept);
  } catch (...) {
    release_graph(top);
    delete target;
    throw;
  }
}

void Network::release() noexcept {
  release_graph(loss_node);
  parameters.clear();
  plan = EvaluationPlan();
  rules_ = RuleStates();
  afresh_rules_ = RuleStates();
  loss_ = OSCNET_LOSS_SQUARED_ERROR;
  view_ = nullptr;
  data_units_ = false;
  layout_ = NetworkLayout();
  full_block_ = Block();
  last_block_ = Block();
  batches_.clear();
  // Cleared so that a later call finds no network instead of destroyed nodes.
  loss_node = nullptr;
  output_node = nullptr;
  logits_node = nullptr;
  input_node = nullptr;
  target_node = nullptr;
}

NetworkLayout Network::layout() const {
  NetworkLayout now = layout_;
  now.loss = loss_;
  return now;
}

double Network::held_loss() const {
  const MatrixXd& loss = loss_node->value;
  return loss.size() > 0 ? loss(0, 0) : std::numeric_limits<double>::quiet_NaN();
}

double Network::train(const double* input_row, int input_size, const double* target_row,
                      int target_size, int iterations, double learning_rate, int rule_code,
                      RuleMemory memory) {
  RuleStates& states = memory == RuleMemory::kept ? rules_ : afresh_rules_;
  if (memory == RuleMemory::afresh) afresh_rules_.reset(rule_code);
  RuleStep* const rule = states.prepare(rule_code, parameters);
  std::copy_n(input_row, input_size, input_node->value.data());
  std::copy_n(target_row, target_size, target_node->value.data());
  // Only the default network's gradients are read after a call.
  run_training(plan, parameters, *rule, learning_rate, iterations, memory == RuleMemory::afresh);
  return held_loss();
}

// Batches of a few sizes keep their matrices: a fit's batches and the last, shorter one of each
// epoch. More would keep memory that a size seen once never gives back.
constexpr std::size_t kBatchSizesKept = 3;

Network::BatchMatrices& Network::batch_matrices(int rows) {
  const auto seen = std::find_if(batches_.begin(), batches_.end(),
                                 [rows](const BatchMatrices& b) { return b.rows == rows; });
  if (seen != batches_.end()) {
    std::rotate(batches_.begin(), seen, seen + 1);
    return batches_.front();
  }
  BatchMatrices made;
  made.rows = rows;
  const std::size_t count = plan.forward.size() + 2;  // and the input and target leaves
  made.values.resize(count);
  made.grads.resize(count);
  if (batches_.size() == kBatchSizesKept) batches_.pop_back();
  batches_.insert(batches_.begin(), std::move(made));
  return batches_.front();
}

void Network::swap_batch(BatchMatrices& batch) {
  std::size_t k = 0;
  for (Nodes* node : plan.forward) {
    node->value.swap(batch.values[k]);
    node->grad.swap(batch.grads[k++]);
  }
  for (Nodes* leaf : {input_node, target_node}) {
    leaf->value.swap(batch.values[k]);
    leaf->grad.swap(batch.grads[k++]);
  }
  std::swap(plan.gradients_sized, batch.gradients_sized);
}

void Network::reserve_rows(int row_count) {
  for (Nodes* node : plan.forward) node->reserve(row_count);
  if (row_count > 1) batch_matrices(row_count);
}

double Network::train_rows(const double* inputs, const double* targets, int row_count,
                           double learning_rate, int rule_code, double* outputs_before) {
  const Eigen::Index n = input_width(), m = output_width();
  if (row_count == 1) {
    const double loss = train(inputs, static_cast<int>(n), targets, static_cast<int>(m), 1,
                              learning_rate, rule_code, RuleMemory::kept);
    if (outputs_before != nullptr) std::copy_n(output_node->value.data(), m, outputs_before);
    return loss;
  }
  RuleStep* const rule = rules_.prepare(rule_code, parameters);
  for (Nodes* node : plan.forward) node->reserve(row_count);
  BatchMatrices& batch = batch_matrices(row_count);
  swap_batch(batch);
  try {
    MatrixXd& x = input_node->value;
    MatrixXd& t = target_node->value;
    reshape(x, row_count, n);
    reshape(t, row_count, m);
    for (int i = 0; i < row_count; ++i) {
      for (Eigen::Index j = 0; j < n; ++j) x(i, j) = inputs[i * n + j];
      for (Eigen::Index j = 0; j < m; ++j) t(i, j) = targets[i * m + j];
    }
    run_training(plan, parameters, *rule, learning_rate, 1, false);
  } catch (...) {
    swap_batch(batch);
    throw;
  }
  // The loss node's value is among the batch's: read before the swap back.
  const double loss = held_loss();
  if (outputs_before != nullptr) {
    const MatrixXd& y = output_node->value;
    for (int i = 0; i < row_count; ++i) {
      for (Eigen::Index j = 0; j < m; ++j) outputs_before[i * m + j] = y(i, j);
    }
  }
  swap_batch(batch);
  return loss;
}

void Network::reset_optimizer() {
  rules_.reset();
}

void Network::set_loss(int code) {
  if (code == loss_) return;
  const std::vector<Nodes*> old_part = loss_part(loss_node, logits_node, target_node);
  Nodes* const old_logits_consumer = logits_node->consumer;
  Nodes* const old_target_consumer = target_node->consumer;
  Nodes* output = nullptr;
  Nodes* const loss = loss_of(code)->make(*logits_node, *target_node, output, handle_math_);
  try {
    EvaluationPlan made = make_plan(loss, output, parameters);
    plan = std::move(made);
  } catch (...) {
    destroy_loss_part(loss_part(loss, logits_node, target_node));
    logits_node->consumer = old_logits_consumer;
    target_node->consumer = old_target_consumer;
    throw;
  }
  destroy_loss_part(old_part);
  loss_node = loss;
  output_node = output;
  loss_ = code;
  // The blocks and batches were made for the old loss's steps.
  full_block_ = Block();
  last_block_ = Block();
  batches_.clear();
}

void Network::evaluate_output() {
  evaluate_output_steps(plan);
}

void Network::predict(const double* input_row, int input_size, double* output_row,
                      int output_size) {
  std::copy_n(input_row, input_size, input_node->value.data());
  evaluate_output();
  std::copy_n(output_node->value.data(), output_size, output_row);
}

void Network::shape_block(Block& block, int rows) {
  const std::size_t steps = plan.output_steps;
  block.values.resize(steps);
  for (std::size_t k = 0; k < steps; ++k) {
    Nodes* node = plan.forward[k];
    shape(block.values[k], rows, node->value.cols());
    node->reserve(rows);
  }
  shape(block.input, rows, input_width());
}

void Network::evaluate_block(Block& block, const double* input_rows, int rows,
                             double* output_rows) noexcept {
  const std::size_t steps = plan.output_steps;
  // The block's matrices take the nodes' places for the evaluation: swapping moves no data, and
  // swapping back leaves every node's own matrix, and its storage, as it was.
  auto swap_places = [&] {
    for (std::size_t k = 0; k < steps; ++k) plan.forward[k]->value.swap(block.values[k]);
    input_node->value.swap(block.input);
  };
  swap_places();
  MatrixXd& x = input_node->value;
  const Eigen::Index in_width = x.cols();
  // Rows in, columns out: eight rows at a time, so that each column's writes fill a cache line
  // while eight row streams are read in order, instead of one write a line per coefficient.
  constexpr int kStrip = 8;
  int i = 0;
  for (; i + kStrip <= rows; i += kStrip) {
    const double* strip = input_rows + i * in_width;
    for (Eigen::Index j = 0; j < in_width; ++j) {
      double* column = &x(i, j);
      for (int r = 0; r < kStrip; ++r) column[r] = strip[r * in_width + j];
    }
  }
  for (; i < rows; ++i) {
    for (Eigen::Index j = 0; j < in_width; ++j) x(i, j) = input_rows[i * in_width + j];
  }
  // The products' kernels sum each row as a single row is summed: the block has its rows' bits.
  evaluate_output_steps(plan);
  const MatrixXd& y = output_node->value;
  const Eigen::Index out_width = y.cols();
  for (int i = 0; i < rows; ++i) {
    for (Eigen::Index j = 0; j < out_width; ++j) output_rows[i * out_width + j] = y(i, j);
  }
  swap_places();
}

void Network::shape_for_rows(int row_count) {
  if (row_count <= 0) return;
  const int full_rows = std::min(row_count, kBlockRows);
  const int last_rows = row_count > kBlockRows ? row_count % kBlockRows : 0;
  shape_block(full_block_, full_rows);
  if (last_rows > 0) shape_block(last_block_, last_rows);
}

void Network::evaluate_rows(const double* input_rows, int row_count, double* output_rows) {
  if (row_count <= 0) return;
  // Both blocks are shaped before the first row is evaluated, so that running out of memory
  // leaves the network, oscillator draws included, as it was.
  shape_for_rows(row_count);
  const int full_rows = std::min(row_count, kBlockRows);

  const Eigen::Index in_width = input_width();
  const Eigen::Index out_width = output_width();
  for (int done = 0; done < row_count;) {
    const int rows = std::min(row_count - done, kBlockRows);
    Block& block = rows == full_rows ? full_block_ : last_block_;
    evaluate_block(block, input_rows + done * in_width, rows, output_rows + done * out_width);
    done += rows;
  }
}

std::int64_t Network::weights_count() const {
  std::int64_t total = 0;
  for (const Nodes* parameter : parameters) total += parameter->value.size();
  return total;
}

bool Network::weights_fit(const void* values, int n) const {
  return built() && values != nullptr && n >= 0 && n == weights_count();
}

void Network::get_weights(double* out) const {
  // Eigen stores each matrix column by column, which is the order the host sees.
  double* const first = out;
  for (const Nodes* parameter : parameters) {
    out = std::copy_n(parameter->value.data(), parameter->value.size(), out);
  }
  if (view_ != nullptr) view_->present(first);
}

std::vector<Lee_Osc*> Network::oscillators() const {
  std::vector<Lee_Osc*> units;
  for (Nodes* node : plan.forward) {
    if (auto* unit = dynamic_cast<Lee_Osc*>(node)) units.push_back(unit);
  }
  return units;
}

void Network::set_weights(const double* in) {
  for (Nodes* parameter : parameters) {
    const Eigen::Index size = parameter->value.size();
    std::copy_n(in, size, parameter->value.data());
    in += size;
  }
}

}  // namespace oscnet
