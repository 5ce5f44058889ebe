#pragma once

#include <cmath>
#include <vector>

#include "network/kernels/portable_calls.h"
#include "nodes/nodes.h"

namespace oscnet {

/// What every element-wise node offers the layer pass, whatever its unit.
class ElementwiseNode : public Nodes {
 public:
  /// sum_k = a_k + b_k, then this node's output at sum_k into out_k, for k < count, exactly as
  /// an Add and this node's compute() would write them. Returns false, writing nothing, for a
  /// unit whose output is not a function of its input (it is then computed as a node).
  virtual bool add_and_map(const double* a, const double* b, double* sum, double* out,
                           Eigen::Index count) = 0;

  /// This node's output at in_k into out_k, for k < count, exactly as compute() would write it.
  /// Returns false, writing nothing, for a unit whose output is not a function of its input.
  virtual bool map_into(const double* in, double* out, Eigen::Index count) = 0;

  /// Whether the node takes the library's own exponential instead of the runtime library's, as a
  /// network handle's nodes do: then its values are the same on every processor.
  bool portable_math = false;
};

/// A one-operand node that maps each coefficient x of its operand through a function. `Unit`, the
/// derived class, defines the function by the exponentials it takes and what it makes of them,
/// and its slope, once:
///
///   static constexpr int kExps;                               // exponentials per coefficient
///   void exponents(double x, double* exponents) const;        // the kExps numbers to take e^ of
///   double from_exps(double x, const double* exps) const;     // the function, given those e^
///   double function(double x) const;  // from_exps with the runtime library's exp, skipping the
///                                     // exponentials where the result needs none
///   double slope(double x, double y) const;                   // given y = the function at x
///
/// The forward step, the local derivative stored for the general backward pass and the gradient
/// handed straight to the operand all use these, so that each function and slope is written once.
/// With portable_math the exponentials of a whole array are taken at once by the library's own
/// exp. Where `Unit::kOutputIsFunction` holds, the direct chain rule reads y from `value` instead
/// of recomputing it; a unit whose output is something else (the oscillator's samples) recomputes
/// it.
template <typename Unit>
class Elementwise : public ElementwiseNode {
 public:
  /// The function coefficient-wise, in the operand's current shape.
  void compute() override {
    const MatrixXd& x = left->value;
    reshape(value, x.rows(), x.cols());
    map(x.data(), value.data(), x.size());
  }

  /// slope(x, function(x)) into the operand, recomputed from the operand's value.
  void backprop() override {
    if (!left->requires_grad) return;
    const MatrixXd& x = left->value;
    reshape(left->local_grad, x.rows(), x.cols());
    const Unit& unit = self();
    const double* in = x.data();
    const double* y = functions(in, x.size());
    double* out = left->local_grad.data();
    for (Eigen::Index k = 0; k < x.size(); ++k) out[k] = unit.slope(in[k], y[k]);
  }

  /// This gradient times the slope into the operand.
  bool chain_to_operands() override {
    const MatrixXd& x = left->value;
    if (!same_shape(grad, x)) return false;
    if (!left->requires_grad) return true;
    reshape(left->grad, x.rows(), x.cols());
    const Unit& unit = self();
    const double* in = x.data();
    const double* y =
        Unit::kOutputIsFunction && same_shape(value, x) ? value.data() : functions(in, x.size());
    const double* down = grad.data();
    double* out = left->grad.data();
    for (Eigen::Index k = 0; k < x.size(); ++k) out[k] = down[k] * unit.slope(in[k], y[k]);
    return true;
  }

  /// Room for the exponentials and the recomputed outputs of `rows` rows of its width.
  void reserve(Eigen::Index rows) override {
    const auto count = static_cast<std::size_t>(rows * value.cols());
    if (portable_math && exps_.size() < count * Unit::kExps) exps_.resize(count * Unit::kExps);
    if (outputs_.size() < count) outputs_.resize(count);
  }

  bool add_and_map(const double* a, const double* b, double* sum, double* out,
                   Eigen::Index count) override {
    if constexpr (!Unit::kOutputIsFunction) {
      return false;
    } else {
      for (Eigen::Index k = 0; k < count; ++k) sum[k] = a[k] + b[k];
      map(sum, out, count);
      return true;
    }
  }

  bool map_into(const double* in, double* out, Eigen::Index count) override {
    if constexpr (!Unit::kOutputIsFunction) {
      return false;
    } else {
      map(in, out, count);
      return true;
    }
  }

 protected:
  /// Links to `operand` and starts with a copy of its value, so that a layer built on top can be
  /// sized before anything is evaluated.
  explicit Elementwise(Nodes& operand) { link_copying_value(operand); }

 private:
  const Unit& self() const { return static_cast<const Unit&>(*this); }

  // The function at each of `count` x into `out`.
  void map(const double* in, double* out, Eigen::Index count) {
    const Unit& unit = self();
    if (!portable_math || Unit::kExps == 0) {
      for (Eigen::Index k = 0; k < count; ++k) out[k] = unit.function(in[k]);
      return;
    }
    constexpr Eigen::Index kExps = Unit::kExps > 0 ? Unit::kExps : 1;
    if (exps_.size() < static_cast<std::size_t>(count * kExps)) exps_.resize(count * kExps);
    double* e = exps_.data();
    for (Eigen::Index k = 0; k < count; ++k) unit.exponents(in[k], e + k * kExps);
    portable::exp_array(e, e, count * kExps);
    for (Eigen::Index k = 0; k < count; ++k) out[k] = unit.from_exps(in[k], e + k * kExps);
  }

  // The function at each of `count` x, in scratch storage of the node's.
  const double* functions(const double* in, Eigen::Index count) {
    if (outputs_.size() < static_cast<std::size_t>(count)) outputs_.resize(count);
    map(in, outputs_.data(), count);
    return outputs_.data();
  }

  std::vector<double> exps_;
  std::vector<double> outputs_;
};

}  // namespace oscnet
