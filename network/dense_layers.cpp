#include "network/dense_layers.h"

#include "network/kernels/kernel_dispatch.h"

namespace oscnet {
namespace {

// Whether the layer holds one row of its width in every value already, so that nothing needs
// reshaping; the first evaluation, node by node, gives them those shapes.
bool one_row(const DenseLayer& layer) {
  const MatrixXd& x = layer.product->left->value;
  const MatrixXd& W = layer.product->right->value;
  const MatrixXd& b = layer.sum->right->value;
  const Eigen::Index u = W.cols();
  const auto is_row = [u](const MatrixXd& m) { return m.rows() == 1 && m.cols() == u; };
  return x.rows() == 1 && x.cols() == W.rows() && is_row(b) && is_row(layer.product->value) &&
         is_row(layer.sum->value) &&
         (layer.activation == nullptr || is_row(layer.activation->value));
}

// Whether the layer's sum and activation have the product's shape, a block of rows, and its bias
// is one row: then the block's sum and activation can be taken column by column.
bool block_of_rows(const DenseLayer& layer) {
  const MatrixXd& product = layer.product->value;
  const MatrixXd& b = layer.sum->right->value;
  const auto same = [&product](const MatrixXd& m) {
    return m.rows() == product.rows() && m.cols() == product.cols();
  };
  return b.rows() == 1 && b.cols() == product.cols() && same(layer.sum->value) &&
         (layer.activation == nullptr || same(layer.activation->value));
}

// The sum with the bias and the activation of a block, a column at a time, so that the activation
// reads each column of sums while it is still in the cache: the same values as the Add's and the
// activation's compute(), without a second pass over the block.
void sum_and_map_block(const DenseLayer& layer) {
  const MatrixXd& product = layer.product->value;
  const MatrixXd& b = layer.sum->right->value;
  MatrixXd& sum = layer.sum->value;
  const Eigen::Index rows = product.rows();
  bool mapped = layer.activation != nullptr;
  for (Eigen::Index j = 0; j < product.cols(); ++j) {
    const double* a = product.col(j).data();
    const double bias = b(0, j);
    double* s = sum.col(j).data();
    for (Eigen::Index k = 0; k < rows; ++k) s[k] = a[k] + bias;
    if (mapped) mapped = layer.activation->map_into(s, layer.activation->value.col(j).data(), rows);
  }
  if (layer.activation != nullptr && !mapped) layer.activation->compute();
}

}  // namespace

std::vector<DenseLayer> dense_layers(const std::vector<Nodes*>& steps) {
  std::vector<DenseLayer> layers;
  for (std::size_t k = 0; k < steps.size();) {
    DenseLayer layer;
    layer.product = dynamic_cast<Dot*>(steps[k]);
    layer.sum = k + 1 < steps.size() ? dynamic_cast<Add*>(steps[k + 1]) : nullptr;
    if (layer.product == nullptr || layer.sum == nullptr || layer.sum->left != layer.product) {
      return {};
    }
    k += 2;
    if (k < steps.size() && steps[k]->left == layer.sum && steps[k]->right == nullptr) {
      layer.activation = dynamic_cast<ElementwiseNode*>(steps[k]);
      if (layer.activation == nullptr) return {};
      ++k;
    }
    layers.push_back(layer);
  }
  return layers;
}

void evaluate_dense(const std::vector<DenseLayer>& layers) {
  const kernels::KernelTable& table = kernels::kernels();
  for (const DenseLayer& layer : layers) {
    if (!one_row(layer)) {
      layer.product->compute();
      if (block_of_rows(layer)) {
        sum_and_map_block(layer);
        continue;
      }
      layer.sum->compute();
      if (layer.activation != nullptr) layer.activation->compute();
      continue;
    }
    layer.product->compute_one_row(table);
    const double* product = layer.product->value.data();
    const double* bias = layer.sum->right->value.data();
    double* sum = layer.sum->value.data();
    const Eigen::Index u = layer.sum->value.cols();
    if (layer.activation != nullptr &&
        layer.activation->add_and_map(product, bias, sum, layer.activation->value.data(), u)) {
      continue;
    }
    for (Eigen::Index j = 0; j < u; ++j) sum[j] = product[j] + bias[j];
    if (layer.activation != nullptr) layer.activation->compute();
  }
}

}  // namespace oscnet
