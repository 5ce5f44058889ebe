#ifndef OSCNET_TRAINER_RUNNING_NETWORK_HANDLE_H
#define OSCNET_TRAINER_RUNNING_NETWORK_HANDLE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "oscnet.h"
#include "trainer/command_line/activation.h"

namespace trainer {

/// The library ran short of memory for a network; the message names the network's size.
class OutOfMemory : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The widths of a network: the input width, every hidden layer's units and the output width.
struct WeightLayout {
  std::vector<int> widths;
  /// The number of weights and biases; SIZE_MAX when that many or more.
  std::size_t count() const;
};

/// "4 -> 16 -> 8 -> 1 units (225 weights)".
std::string describe_layout(const WeightLayout& layout);

/// The library's message for the calling thread's last failed call, without the name of the
/// function it starts with.
std::string library_message();

/// One network handle of the library, destroyed with the object. Networks are independent:
/// each may be used on its own thread.
class Network {
 public:
  /// Creates the network, training on the library's `loss` code; `seed` seeds its first weights
  /// and its own random streams (the oscillator's draws among them). Throws OutOfMemory when the
  /// library has not the memory for it, and InputError when it refuses it for another reason,
  /// with the library's reason.
  Network(int inputs, int outputs, const std::vector<HiddenLayer>& layers, std::uint32_t seed,
          int loss = OSCNET_LOSS_SQUARED_ERROR);

  /// The network of a model file's `text`, its oscillators seeded with `seed`. Throws InputError
  /// naming the file `name` for a text that is no model, and OutOfMemory.
  static Network from_model_text(std::string_view text, std::uint32_t seed,
                                 const std::string& name);

  /// Input width, hidden units, output width.
  const WeightLayout& layout() const { return layout_; }
  int inputs() const { return layout_.widths.front(); }
  int outputs() const { return layout_.widths.back(); }
  /// The hidden layers, as the library reports them.
  std::vector<HiddenLayer> layers() const;
  int loss() const;

  std::vector<double> params() const;
  void set_params(const std::vector<double>& params);

  /// The names of `kind` (OSCNET_NAMES_...) recorded for the columns; empty when none are.
  std::vector<std::string> names(int kind) const;
  /// Records `names` (one per input, or per output) for the model file; empty forgets them.
  void set_names(int kind, const std::vector<std::string>& names);

  /// The output rows for `rows` input rows, row by row: what oscnet_predict gives row after row.
  void predict_rows(const double* inputs, std::size_t rows, double* outputs);

  /// Writes the model file, atomically. Throws std::runtime_error saying why it failed.
  void save(const std::string& path) const;

  oscnet_network* handle() const { return handle_.get(); }

 private:
  struct Destroy {
    void operator()(oscnet_network* net) const { oscnet_destroy(net); }
  };
  explicit Network(oscnet_network* made);

  WeightLayout layout_;
  std::unique_ptr<oscnet_network, Destroy> handle_;
};

}  // namespace trainer

#endif
