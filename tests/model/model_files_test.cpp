// Model files through the exported functions: the worked example, round trips bit for bit with
// names and the loss, the files oscnet-train and the Python package wrote, the two-call buffer,
// every refusal with its status and message, and saves that fail or are cut short.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "api/handle_files.h"
#include "model/model_limits.h"
#include "oscnet.h"
#include "tests/model/child_process.h"

namespace oscnet {
namespace {
namespace fs = std::filesystem;

// Activation codes as oscnet_create takes them, one for each hidden layer.
constexpr int kRelu = 0, kSigmoid = 1, kTanh = 2, kLee = 3;

// A handle freed at the end of the scope.
class Net {
 public:
  // Takes ownership of a handle, such as one a load returned; a null handle stands for a failed
  // call and converts to false.
  explicit Net(oscnet_network* net = nullptr) : net_(net) {}
  // units.size() is the number of hidden layers, so codes must hold one code for each entry of
  // units.
  Net(int inputs, std::vector<int> units, std::vector<int> codes, int outputs, unsigned seed)
      : net_(oscnet_create(inputs, outputs, static_cast<int>(units.size()), units.data(),
                           codes.data(), seed)) {}
  ~Net() { oscnet_destroy(net_); }
  // A moved-from Net holds nullptr, so only one of the two destroys the handle.
  Net(Net&& other) noexcept : net_(other.net_) { other.net_ = nullptr; }
  Net(const Net&) = delete;
  Net& operator=(const Net&) = delete;
  oscnet_network* get() const { return net_; }
  explicit operator bool() const { return net_ != nullptr; }

 private:
  oscnet_network* net_;
};

std::vector<double> weights_of(const oscnet_network* net) {
  // Sized by oscnet_weights_count; oscnet_get_weights must report that it copied exactly that
  // many.
  std::vector<double> values(static_cast<std::size_t>(oscnet_weights_count(net)));
  EXPECT_EQ(oscnet_get_weights(net, values.data(), static_cast<int>(values.size())),
            static_cast<int>(values.size()));
  return values;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  // memcmp compares bits, so -0.0 and 0.0 differ, unlike with ==.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The model text of `net`, through the two calls.
std::string text_of(const oscnet_network* net) {
  // -1 shows whether the call reported a length at all.
  long long length = -1;
  // A null buffer with a capacity of 0 asks only for the length, which does not count the NUL.
  EXPECT_EQ(oscnet_save_buffer(net, nullptr, 0, &length), OSCNET_OK) << oscnet_last_error();
  // One byte more than the length, for the NUL, filled with '#' so that a missing NUL shows in the
  // check below.
  std::string text(static_cast<std::size_t>(length) + 1, '#');
  EXPECT_EQ(oscnet_save_buffer(net, &text[0], length + 1, &length), OSCNET_OK);
  EXPECT_EQ(text.back(), '\0');
  text.pop_back();
  return text;
}

oscnet_network* load_text(const std::string& text, unsigned seed) {
  // The length is passed, so the text needs no NUL of its own.
  return oscnet_load_buffer(text.data(), static_cast<long long>(text.size()), seed);
}

std::string file_text(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// Whether the latest call failed with `status` and a message that contains `words`.
::testing::AssertionResult failed_with(int status, const std::string& words) {
  const std::string message = oscnet_last_error();
  // The words may be any part of the message, such as its end after a path.
  if (oscnet_last_status() == status && message.find(words) != std::string::npos) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "status " << oscnet_last_status() << " (wanted " << status << "), message '" << message
         << "' (wanted '" << words << "')";
}

class ModelFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // One directory per process and per test, first emptied of anything an earlier run under the
    // same name left.
    directory_ = fs::path(::testing::TempDir()) /
                 ("model_files_test_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string path(const std::string& name) const { return (directory_ / name).string(); }

  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      found.push_back(entry.path().filename().string());
    }
    return found;
  }

  fs::path directory_;
};

// 2 inputs, 2 rectifier units, 1 output, on weights that keep every sum exact.
const double kWorkedWeights[9] = {1.0, 0.5, -2.0, 1.0, 0.25, 0.5, 2.0, 3.0, -0.5};
// python3: json.dumps of the same document, as Network.save writes it.
const char kWorkedText[] =
    "{\"format\": \"oscnet-weights\", \"version\": 1, \"inputs\": 2, \"outputs\": 1, \"layers\": "
    "[{\"units\": 2, \"activation\": \"relu\"}], \"params\": [1.0, 0.5, -2.0, 1.0, 0.25, 0.5, "
    "2.0, 3.0, -0.5]}\n";

TEST_F(ModelFiles, TheWorkedExampleIsWrittenAsPythonWritesItAndPredictsAsBefore) {
  // The layout the worked numbers bear out: hidden weights row by row, then the hidden biases,
  // then the output weights and the output bias, so 2 * 2 + 2 + 2 + 1 makes 9.
  Net net(2, {2}, {kRelu}, 1, 1);
  ASSERT_EQ(oscnet_set_weights(net.get(), kWorkedWeights, 9), 9);
  EXPECT_EQ(text_of(net.get()), kWorkedText);
  EXPECT_EQ(oscnet_save(net.get(), path("worked.json").c_str()), OSCNET_OK);
  EXPECT_EQ(oscnet_last_status(), OSCNET_OK);
  // A successful save leaves the status OK and an empty message.
  EXPECT_STREQ(oscnet_last_error(), "");
  EXPECT_EQ(file_text(path("worked.json")), kWorkedText);

  // Hidden (0.625, -0.75), rectified (0.625, 0); output 0.625 * 2 - 0.5.
  const Net loaded(oscnet_load(path("worked.json").c_str(), 99));
  ASSERT_TRUE(loaded) << oscnet_last_error();
  EXPECT_EQ(oscnet_last_status(), OSCNET_OK);
  const double x[2] = {0.5, -0.25}, target[1] = {0.25};
  double y[1] = {0.0};
  EXPECT_EQ(oscnet_predict(loaded.get(), x, y), OSCNET_OK);
  EXPECT_EQ(y[0], 0.75);
  EXPECT_EQ(oscnet_get_loss(loaded.get()), OSCNET_LOSS_SQUARED_ERROR);
  // A file without names answers nullptr for a name.
  EXPECT_EQ(oscnet_get_name(loaded.get(), OSCNET_NAMES_INPUTS, 0), nullptr);
  // And it trains as the network it came from: one step of descent, as worked out by hand.
  EXPECT_EQ(oscnet_train(loaded.get(), x, target, 1, 0.125, OSCNET_GRADIENT_DESCENT), 0.25);
  const std::vector<double> after = weights_of(loaded.get());
  EXPECT_EQ(after[0], 0.875);
  EXPECT_EQ(after[1], 0.5625);
  EXPECT_EQ(after[6], 1.921875);
  EXPECT_EQ(after[8], -0.625);
}

TEST_F(ModelFiles, RoundTripsEveryBitWithNamesAndTheLoss) {
  // Every activation, a code with none, the softmax, and names of every kind.
  const std::vector<int> units = {4, 3, 5, 2, 3}, codes = {kRelu, kSigmoid, kTanh, kLee, 9};
  Net net(3, units, codes, 3, 21);
  std::vector<double> weights = weights_of(net.get());
  std::mt19937_64 random(3);
  // Each weight is a random bit pattern, redrawn until it is finite, so subnormals, extreme
  // exponents and full mantissas must all survive the text exactly.
  for (double& w : weights) {
    do {
      const std::uint64_t bits = random();
      std::memcpy(&w, &bits, sizeof w);
    } while (!std::isfinite(w));
  }
  ASSERT_EQ(oscnet_set_weights(net.get(), weights.data(), static_cast<int>(weights.size())),
            static_cast<int>(weights.size()));
  ASSERT_EQ(oscnet_set_loss(net.get(), OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY), OSCNET_OK);
  // Names that need escaping in JSON (a quote, a tab, a backslash), non-ASCII bytes, and an empty
  // class name.
  const char* inputs[] = {"m\xC3\xA4ss", "a \"quoted\" one", "tab\there"};
  const char* targets[] = {"t1", "t2", "back\\slash"};
  const char* classes[] = {"apple", "", "pear"};
  ASSERT_EQ(oscnet_set_names(net.get(), OSCNET_NAMES_INPUTS, inputs, 3), OSCNET_OK);
  ASSERT_EQ(oscnet_set_names(net.get(), OSCNET_NAMES_TARGETS, targets, 3), OSCNET_OK);
  ASSERT_EQ(oscnet_set_names(net.get(), OSCNET_NAMES_CLASSES, classes, 3), OSCNET_OK);

  const std::string text = text_of(net.get());
  ASSERT_EQ(oscnet_save(net.get(), path("all.json").c_str()), OSCNET_OK) << oscnet_last_error();
  EXPECT_EQ(file_text(path("all.json")), text);
  // Loaded from the text and from the file, each with the seed the network was made with.
  const Net from_text(load_text(text, 21));
  const Net from_file(oscnet_load(path("all.json").c_str(), 21));
  for (const Net* loaded : {&from_text, &from_file}) {
    ASSERT_TRUE(*loaded) << oscnet_last_error();
    EXPECT_EQ(oscnet_input_size(loaded->get()), 3);
    EXPECT_EQ(oscnet_output_size(loaded->get()), 3);
    EXPECT_TRUE(same_bits(weights_of(loaded->get()), weights));
    EXPECT_EQ(oscnet_get_loss(loaded->get()), OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY);
    for (int i = 0; i < 3; ++i) {
      EXPECT_STREQ(oscnet_get_name(loaded->get(), OSCNET_NAMES_INPUTS, i), inputs[i]);
      EXPECT_STREQ(oscnet_get_name(loaded->get(), OSCNET_NAMES_TARGETS, i), targets[i]);
      EXPECT_STREQ(oscnet_get_name(loaded->get(), OSCNET_NAMES_CLASSES, i), classes[i]);
    }
    // Written again, the loaded network gives back the text it was loaded from.
    EXPECT_EQ(text_of(loaded->get()), text);
  }
}

TEST_F(ModelFiles, TheSeedDrawsTheOscillatorsAsOscnetCreateDraws) {
  // Weights as drawn at creation, small enough that the units' sums stay near zero, where the
  // oscillator's samples differ.
  const std::vector<int> units = {6, 4}, codes = {kLee, kLee};
  const Net saved(2, units, codes, 2, 8);
  const std::string text = text_of(saved.get());
  const std::vector<double> weights = weights_of(saved.get());
  std::vector<double> rows(40);
  // 40 values make 20 rows of 2 inputs.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = std::sin(0.37 * static_cast<double>(i));

  // A fresh network of the same seed and weights predicts the same rows the same, draw by draw.
  const auto predictions = [&](const oscnet_network* net) {
    std::vector<double> out(rows.size());
    // oscnet_predict_rows takes a non-const handle, so the const Nets are cast.
    EXPECT_EQ(oscnet_predict_rows(const_cast<oscnet_network*>(net), rows.data(), 20, out.data()),
              OSCNET_OK);
    return out;
  };
  // A network made with seed 1234 and given the saved weights is what a load with seed 1234 must
  // equal; it is the seed given to the load that draws the oscillators, as the differing result
  // for 1235 shows.
  Net made(2, units, codes, 2, 1234);
  ASSERT_EQ(oscnet_set_weights(made.get(), weights.data(), static_cast<int>(weights.size())),
            static_cast<int>(weights.size()));
  const Net loaded(load_text(text, 1234));
  const Net again(load_text(text, 1234));
  const Net other(load_text(text, 1235));
  ASSERT_TRUE(loaded && again && other);
  const std::vector<double> expected = predictions(made.get());
  EXPECT_TRUE(same_bits(predictions(loaded.get()), expected));
  EXPECT_TRUE(same_bits(predictions(again.get()), expected));
  EXPECT_FALSE(same_bits(predictions(other.get()), expected));
}

// A CSV of numbers and labels, as the test files hold them: a header, then rows of cells.
struct Csv {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// The first line becomes the header and every other line a row; cells are split at each comma,
// with no quoting.
Csv read_csv(const std::string& path) {
  Csv csv;
  std::istringstream lines(file_text(path));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream cut(line);
    for (std::string cell; std::getline(cut, cell, ',');) cells.push_back(cell);
    (csv.header.empty() ? csv.header : csv.rows.emplace_back()) = cells;
  }
  return csv;
}

double number(const std::string& text) {
  double value = 0.0;
  // from_chars reads the same way under any locale, and the whole cell must be one number.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
  return value;
}

std::string written_file(const std::string& name) {
  // Under the directory that the OSCNET_MODEL_FILES macro names.
  return std::string(OSCNET_MODEL_FILES) + "/" + name;
}

// Loads a file a writer wrote and checks that the library writes it again byte for byte.
Net load_written(const std::string& name, unsigned seed) {
  const std::string path = written_file(name);
  Net net(oscnet_load(path.c_str(), seed));
  EXPECT_TRUE(net) << oscnet_last_error();
  // An empty Net is returned as it is, and the callers ASSERT on it.
  if (net) {
    EXPECT_EQ(text_of(net.get()), file_text(path)) << name;
  }
  return net;
}

TEST_F(ModelFiles, FilesTheTrainerWroteLoadAndPredictWhatItPredicted) {
  // A regression with input and target names; the rows' columns found by the recorded names.
  const Net fuel = load_written("trainer_fuel.json", 1);
  ASSERT_TRUE(fuel);
  // The trainer's file names its 7 inputs and its one target, and it has no classes.
  EXPECT_STREQ(oscnet_get_name(fuel.get(), OSCNET_NAMES_INPUTS, 0), "year");
  EXPECT_STREQ(oscnet_get_name(fuel.get(), OSCNET_NAMES_INPUTS, 6), "paint_lightness");
  EXPECT_STREQ(oscnet_get_name(fuel.get(), OSCNET_NAMES_TARGETS, 0), "l_per_100km");
  EXPECT_EQ(oscnet_get_name(fuel.get(), OSCNET_NAMES_CLASSES, 0), nullptr);
  const Csv predicted = read_csv(written_file("trainer_fuel_predicted.csv"));
  ASSERT_EQ(predicted.rows.size(), 12u);
  for (const auto& row : predicted.rows) {
    std::vector<double> x(7);
    // Each input's column is found by the name the model records, so the CSV's column order need
    // not match the model's.
    for (int i = 0; i < 7; ++i) {
      const std::string name = oscnet_get_name(fuel.get(), OSCNET_NAMES_INPUTS, i);
      std::size_t column = 0;
      while (predicted.header[column] != name) ++column;
      x[static_cast<std::size_t>(i)] = number(row[column]);
    }
    double y = 0.0;
    ASSERT_EQ(oscnet_predict(fuel.get(), x.data(), &y), OSCNET_OK);
    // Equal exactly, not within a tolerance: the load must predict what the trainer printed.
    EXPECT_EQ(y, number(row.back()));
  }

  // Classes, named; the trainer's prediction is the label of the largest output. Trained on the
  // squared error, and on the softmax, whose outputs are probabilities.
  for (const auto& [name, loss] :
       {std::make_pair("trainer_fruit", OSCNET_LOSS_SQUARED_ERROR),
        std::make_pair("trainer_fruit_softmax", OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY)}) {
    const Net fruit = load_written(std::string(name) + ".json", 1);
    ASSERT_TRUE(fruit);
    EXPECT_EQ(oscnet_get_loss(fruit.get()), loss) << name;
    const Csv labelled = read_csv(written_file(std::string(name) + "_predicted.csv"));
    ASSERT_EQ(labelled.rows.size(), 12u);
    int different = 0;
    for (const auto& row : labelled.rows) {
      // Five inputs and four outputs, one per class, with the label last on each row.
      double x[5], y[4];
      for (int i = 0; i < 5; ++i) x[i] = number(row[static_cast<std::size_t>(i)]);
      ASSERT_EQ(oscnet_predict(fruit.get(), x, y), OSCNET_OK);
      int largest = 0;
      // The index of the largest output; a tie keeps the lower index.
      for (int j = 1; j < 4; ++j) largest = y[j] > y[largest] ? j : largest;
      EXPECT_EQ(oscnet_get_name(fruit.get(), OSCNET_NAMES_CLASSES, largest), row.back()) << name;
      if (loss == OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY) {
        // Softmax outputs are probabilities, so they sum to 1.
        EXPECT_NEAR(y[0] + y[1] + y[2] + y[3], 1.0, 1e-12);
      }
      // Counts the rows whose label differs from the first row's; were all rows one class, a
      // constant prediction would pass.
      different += row.back() != labelled.rows.front().back();
    }
    EXPECT_GT(different, 0) << "the rows should not all be of one class";
  }
}

TEST_F(ModelFiles, FilesThePythonPackageWroteLoadAndPredictWhatItPredicted) {
  // Without names or a loss key, with a Lee layer drawn from the seed; and with the loss key.
  for (const auto& [name, seed, loss] :
       {std::make_tuple("python_plain", 11u, OSCNET_LOSS_SQUARED_ERROR),
        std::make_tuple("python_softmax", 5u, OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY)}) {
    // Each file is loaded with its own seed, so a Lee layer draws as it drew when the package
    // wrote the predictions.
    const Net net = load_written(std::string(name) + ".json", seed);
    ASSERT_TRUE(net);
    EXPECT_EQ(oscnet_get_loss(net.get()), loss);
    EXPECT_EQ(oscnet_get_name(net.get(), OSCNET_NAMES_INPUTS, 0), nullptr);
    const Csv predicted = read_csv(written_file(std::string(name) + "_predicted.csv"));
    const int inputs = oscnet_input_size(net.get()), outputs = oscnet_output_size(net.get());
    // Each row holds the inputs, then the outputs the package predicted.
    ASSERT_EQ(predicted.header.size(), static_cast<std::size_t>(inputs + outputs));
    for (const auto& row : predicted.rows) {
      std::vector<double> x, y(static_cast<std::size_t>(outputs));
      for (int i = 0; i < inputs; ++i) x.push_back(number(row[static_cast<std::size_t>(i)]));
      ASSERT_EQ(oscnet_predict(net.get(), x.data(), y.data()), OSCNET_OK);
      for (int j = 0; j < outputs; ++j) {
        EXPECT_EQ(y[static_cast<std::size_t>(j)], number(row[static_cast<std::size_t>(inputs + j)]))
            << name;
      }
    }
  }
}

TEST_F(ModelFiles, TheBufferIsFilledInTwoCallsAndNeverOverrun) {
  Net net(2, {2}, {kRelu}, 1, 1);
  ASSERT_EQ(oscnet_set_weights(net.get(), kWorkedWeights, 9), 9);
  // The length does not count the NUL.
  const auto size = static_cast<long long>(std::strlen(kWorkedText));
  long long length = -1;
  EXPECT_EQ(oscnet_save_buffer(net.get(), nullptr, 0, &length), OSCNET_OK);
  EXPECT_EQ(length, size);
  // One byte short of the NUL: nothing written, the length still told.
  std::string buffer(static_cast<std::size_t>(size) + 8, '#');
  length = -1;
  // A capacity equal to the length leaves no room for the NUL.
  EXPECT_EQ(oscnet_save_buffer(net.get(), &buffer[0], size, &length), OSCNET_ERROR_ARGUMENT);
  EXPECT_TRUE(failed_with(
      OSCNET_ERROR_ARGUMENT,
      "oscnet_save_buffer: capacity " + std::to_string(size) + " is too small for the text's"));
  EXPECT_EQ(length, size);
  EXPECT_EQ(buffer, std::string(buffer.size(), '#'));
  // Enough: the text, its NUL, and not a byte further.
  EXPECT_EQ(oscnet_save_buffer(net.get(), &buffer[0], size + 1, nullptr), OSCNET_OK);
  EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(size)), kWorkedText);
  EXPECT_EQ(buffer[static_cast<std::size_t>(size)], '\0');
  // The 8 spare bytes less the NUL: 7 '#' are left untouched.
  EXPECT_EQ(buffer.substr(static_cast<std::size_t>(size) + 1), std::string(7, '#'));

  length = -1;
  EXPECT_EQ(oscnet_save_buffer(nullptr, nullptr, 0, &length), OSCNET_ERROR_ARGUMENT);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "oscnet_save_buffer: net is NULL"));
  // When the net is null, the length is set to 0.
  EXPECT_EQ(length, 0);
  EXPECT_EQ(oscnet_save_buffer(net.get(), &buffer[0], -1, &length), OSCNET_ERROR_ARGUMENT);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "capacity must be at least 0, got -1"));
  EXPECT_EQ(oscnet_save_buffer(net.get(), nullptr, 10, &length), OSCNET_ERROR_ARGUMENT);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "buffer is NULL with a capacity of 10"));
  // A buffer with a capacity of 0 is refused as too small, yet the length is still told.
  EXPECT_EQ(oscnet_save_buffer(net.get(), &buffer[0], 0, &length), OSCNET_ERROR_ARGUMENT);
  EXPECT_EQ(length, size);
}

TEST_F(ModelFiles, NonFiniteWeightsAreRefusedAndTheOldFileKept) {
  Net net(2, {2}, {kRelu}, 1, 1);
  std::vector<double> weights(kWorkedWeights, kWorkedWeights + 9);
  const std::string target = path("model.json");
  std::ofstream(target, std::ios::binary) << "old";
  // NaN and both infinities, each placed at index 4 in turn; set_weights takes them, while the
  // save and the buffer refuse them.
  for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    weights[4] = bad;
    ASSERT_EQ(oscnet_set_weights(net.get(), weights.data(), 9), 9);
    EXPECT_EQ(oscnet_save(net.get(), target.c_str()), OSCNET_ERROR_ARGUMENT);
    EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT,
                            "oscnet_save: weight 4 is not a finite number, and the weights file "
                            "(strict JSON) holds finite numbers only"));
    long long length = -1;
    EXPECT_EQ(oscnet_save_buffer(net.get(), nullptr, 0, &length), OSCNET_ERROR_ARGUMENT);
    EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "oscnet_save_buffer: weight 4 is not"));
    // The buffer's refusal reports a length of 0.
    EXPECT_EQ(length, 0);
  }
  EXPECT_EQ(file_text(target), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"model.json"});
}

TEST_F(ModelFiles, FilesThatCannotBeReadAreRefusedWithoutReadingThem) {
  std::ofstream(path("eleven.json"), std::ios::binary) << "12345678901";
  const std::string fifo = path("pipe.json");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sparse = path("huge.json");
  // One byte is written, then truncate extends the file past kMaxModelBytes without writing the
  // rest.
  std::ofstream(sparse, std::ios::binary).put('{');
  ASSERT_EQ(::truncate(sparse.c_str(), static_cast<off_t>(kMaxModelBytes + 1)), 0);
  const std::pair<std::string, std::string> refused[] = {
      {path("missing.json"), "cannot read " + path("missing.json") + ": No such file or directory"},
      {directory_.string(), "cannot read " + directory_.string() + ": it is a directory"},
      {fifo, "cannot read " + fifo + ": it is a pipe, not a regular file"},
      {"/dev/zero", "cannot read /dev/zero: it is a character device, not a regular file"},
      {sparse, sparse + " is larger than the limit of 256 MiB"},
  };
  for (const auto& [file, message] : refused) {
    // 99 shows whether the count was set: each refusal must report 0 bytes read.
    std::uint64_t read = 99;
    // load_handle_within takes the limit and reports the bytes read; oscnet_load below must refuse
    // with the same message.
    EXPECT_EQ(load_handle_within(file.c_str(), 1, kMaxModelBytes, &read), nullptr);
    EXPECT_TRUE(failed_with(OSCNET_ERROR_FILE, "oscnet_load: " + message));
    EXPECT_EQ(read, 0u) << file;
    EXPECT_EQ(oscnet_load(file.c_str(), 1), nullptr);
    EXPECT_TRUE(failed_with(OSCNET_ERROR_FILE, "oscnet_load: " + message));
  }
  // A file that says it is empty is read no further than one byte past the limit.
  std::uint64_t read = 0;
  // /proc/self/status reports a size of 0; the read stops at 65, the limit of 64 plus the one byte
  // that shows it was passed.
  EXPECT_EQ(load_handle_within("/proc/self/status", 1, 64, &read), nullptr);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_FILE, "is larger than the limit of 64 bytes"));
  EXPECT_EQ(read, 65u);
  // Eleven bytes against a limit of 10 are refused by the size the file reports, so none are read.
  EXPECT_EQ(load_handle_within(path("eleven.json").c_str(), 1, 10, &read), nullptr);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_FILE, "eleven.json is larger than the limit of 10 bytes"));
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(oscnet_load(nullptr, 1), nullptr);
  // A null path is an argument error, not a file error.
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "oscnet_load: path is NULL"));
}

TEST_F(ModelFiles, TextsThatAreNoModelAreRefusedSayingWhy) {
  const std::string deep = std::string(100000, '[');
  std::string binary(300, '\0');
  // 300 bytes, the first of them a NUL: no JSON value begins there, hence column 1.
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37);
  // 4 params fit 1 input, 1 unit and 1 output, so only the loss is refused.
  const std::string softmax_of_one =
      "{\"format\": \"oscnet-weights\", \"version\": 1, \"inputs\": 1, \"outputs\": 1, \"layers\": "
      "[{\"units\": 1, \"activation\": \"relu\"}], \"loss\": \"softmax\", \"params\": [1, 2, 3, "
      "4]}";
  const std::pair<std::string, std::string> refused[] = {
      {std::string(kWorkedText).substr(0, 100), "not JSON (line 1, column 101: "},
      {deep, "not JSON (line 1, column 66: nested too deeply)"},
      {binary, "not JSON (line 1, column 1: not a JSON value)"},
      {"", "not JSON (line 1, column 1: not a JSON value)"},
      {"{\"format\": \"csv\"}", "\"format\" is not \"oscnet-weights\""},
      {softmax_of_one, "the softmax loss needs at least 2 outputs; the file has 1"},
  };
  for (const auto& [text, words] : refused) {
    EXPECT_EQ(load_text(text, 1), nullptr);
    // From a buffer the message names the call; from a file it also names the path.
    EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT,
                            "oscnet_load_buffer: not a valid oscnet weights file: " + words));
    const std::string file = path("bad.json");
    // Opened with trunc, so each text replaces the last one in bad.json.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(oscnet_load(file.c_str(), 1), nullptr);
    EXPECT_TRUE(
        failed_with(OSCNET_ERROR_ARGUMENT,
                    "oscnet_load: " + file + ": not a valid oscnet weights file: " + words));
  }
  // A null text of length 0 is read as empty text and refused as not JSON; with a length of 5 it
  // is refused as null.
  EXPECT_EQ(oscnet_load_buffer(nullptr, 0, 1), nullptr);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "not JSON"));
  EXPECT_EQ(oscnet_load_buffer(nullptr, 5, 1), nullptr);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "oscnet_load_buffer: text is NULL"));
  EXPECT_EQ(oscnet_load_buffer(kWorkedText, -1, 1), nullptr);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "length must be at least 0, got -1"));
  // Refused by its length alone: a buffer that short is never read past its end.
  EXPECT_EQ(oscnet_load_buffer(kWorkedText, static_cast<long long>(kMaxModelBytes) + 1, 1),
            nullptr);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "bytes are over the limit of 256 MiB"));
}

TEST_F(ModelFiles, SavesRefuseWhatCannotBeWritten) {
  Net net(2, {2}, {kRelu}, 1, 1);
  EXPECT_EQ(oscnet_save(nullptr, path("x.json").c_str()), OSCNET_ERROR_ARGUMENT);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "oscnet_save: net is NULL"));
  EXPECT_EQ(oscnet_save(net.get(), nullptr), OSCNET_ERROR_ARGUMENT);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "oscnet_save: path is NULL"));
  EXPECT_EQ(oscnet_save(net.get(), directory_.c_str()), OSCNET_ERROR_FILE);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_FILE, "oscnet_save: cannot write " + directory_.string() +
                                                 ": it is a directory"));
  EXPECT_EQ(oscnet_save(net.get(), "/dev/null"), OSCNET_ERROR_FILE);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_FILE, "cannot write /dev/null: it is not a regular file"));
  const std::string nowhere = path("no/such/dir/x.json");
  EXPECT_EQ(oscnet_save(net.get(), nowhere.c_str()), OSCNET_ERROR_FILE);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_FILE, "No such file or directory"));
  // None of the refused saves left a file or a temporary file in the directory.
  EXPECT_TRUE(names().empty());
}

TEST_F(ModelFiles, ASaveBeyondTheFileSizeLimitKeepsTheOldFile) {
  // 2000 weights take some 40 KB as text; the limit is 4 KiB. SIGXFSZ would end the child.
  Net net(1, {999}, {kTanh}, 1, 1);
  const std::string target = path("model.json");
  std::ofstream(target, std::ios::binary) << "old";
  // 0604, unlike any usual default, shows below that the mode was kept.
  ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
  const int status = in_child([&] {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 4096;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    if (oscnet_save(net.get(), target.c_str()) != OSCNET_ERROR_FILE) return 4;
    const std::string expected = "oscnet_save: cannot write " + target + ": File too large";
    // 0 is kChildPassed; 3 to 5 say which step failed.
    return oscnet_last_status() == OSCNET_ERROR_FILE && oscnet_last_error() == expected ? 0 : 5;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kChildPassed);
  EXPECT_EQ(file_text(target), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"model.json"});
  // Without the limit it is written, keeping the old file's permissions.
  EXPECT_EQ(oscnet_save(net.get(), target.c_str()), OSCNET_OK);
  struct stat written {};
  ASSERT_EQ(::stat(target.c_str(), &written), 0);
  EXPECT_EQ(written.st_mode & 07777, 0604u);
  // Larger than the 4096 bytes the child was allowed.
  EXPECT_GT(written.st_size, 4096);
}

TEST_F(ModelFiles, NamesAreSetReadAndForgotten) {
  Net net(3, {2}, {kTanh}, 2, 1);
  const char* inputs[] = {"a", "b", "c"};
  const char* outputs[] = {"yes", "no"};
  EXPECT_EQ(oscnet_get_name(net.get(), OSCNET_NAMES_INPUTS, 0), nullptr);
  EXPECT_EQ(oscnet_last_status(), OSCNET_OK);
  EXPECT_STREQ(oscnet_last_error(), "");
  ASSERT_EQ(oscnet_set_names(net.get(), OSCNET_NAMES_INPUTS, inputs, 3), OSCNET_OK);
  ASSERT_EQ(oscnet_set_names(net.get(), OSCNET_NAMES_CLASSES, outputs, 2), OSCNET_OK);
  const char* kept = oscnet_get_name(net.get(), OSCNET_NAMES_INPUTS, 2);
  EXPECT_STREQ(kept, "c");
  // A different pointer: the names were copied.
  EXPECT_NE(kept, inputs[2]) << "the names are copied";
  EXPECT_STREQ(oscnet_get_name(net.get(), OSCNET_NAMES_CLASSES, 1), "no");
  EXPECT_EQ(oscnet_get_name(net.get(), OSCNET_NAMES_TARGETS, 1), nullptr);
  // The pointer lasts while the names of that kind stay, whatever else is called.
  const char* target_names[] = {"t", "u"};
  ASSERT_EQ(oscnet_set_names(net.get(), OSCNET_NAMES_TARGETS, target_names, 2), OSCNET_OK);
  // A call on another part of the handle; the name pointer must not move.
  EXPECT_EQ(oscnet_save_buffer(net.get(), nullptr, 0, nullptr), OSCNET_OK);
  EXPECT_EQ(oscnet_get_name(net.get(), OSCNET_NAMES_INPUTS, 2), kept);
  EXPECT_STREQ(kept, "c");

  // Refused calls change nothing.
  const char* two[] = {"x", "y"};
  const char* with_null[] = {"x", nullptr, "z"};
  EXPECT_EQ(oscnet_set_names(nullptr, OSCNET_NAMES_INPUTS, inputs, 3), OSCNET_ERROR_ARGUMENT);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "oscnet_set_names: net is NULL"));
  // Kinds outside 0 to 2 are refused, 3 here and -1 below.
  EXPECT_EQ(oscnet_set_names(net.get(), 3, inputs, 3), OSCNET_ERROR_ARGUMENT);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT,
                          "kind 3 is no kind of names; the kinds are 0 inputs, 1 targets and 2 "
                          "classes"));
  EXPECT_EQ(oscnet_set_names(net.get(), -1, inputs, 3), OSCNET_ERROR_ARGUMENT);
  // The count must match the kind: 3 for the inputs, 2 for the classes, or 0.
  EXPECT_EQ(oscnet_set_names(net.get(), OSCNET_NAMES_INPUTS, two, 2), OSCNET_ERROR_ARGUMENT);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT,
                          "oscnet_set_names: count must be 3, one name per input, or 0 to forget "
                          "the names; got 2"));
  // Class names count one per output, so 3 names for 2 outputs are refused.
  EXPECT_EQ(oscnet_set_names(net.get(), OSCNET_NAMES_CLASSES, inputs, 3), OSCNET_ERROR_ARGUMENT);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "count must be 2, one name per output"));
  EXPECT_EQ(oscnet_set_names(net.get(), OSCNET_NAMES_INPUTS, nullptr, 3), OSCNET_ERROR_ARGUMENT);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "oscnet_set_names: names is NULL"));
  // A null among the names is refused, and its index is named.
  EXPECT_EQ(oscnet_set_names(net.get(), OSCNET_NAMES_INPUTS, with_null, 3), OSCNET_ERROR_ARGUMENT);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "oscnet_set_names: names[1] is NULL"));
  // After every refusal, the names and the pointer to them are as before.
  EXPECT_EQ(oscnet_get_name(net.get(), OSCNET_NAMES_INPUTS, 2), kept);

  EXPECT_EQ(oscnet_get_name(nullptr, OSCNET_NAMES_INPUTS, 0), nullptr);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "oscnet_get_name: net is NULL"));
  EXPECT_EQ(oscnet_get_name(net.get(), 7, 0), nullptr);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "oscnet_get_name: kind 7 is no kind of names"));
  // Indexes run from 0 to count - 1, and both ends are checked.
  EXPECT_EQ(oscnet_get_name(net.get(), OSCNET_NAMES_INPUTS, 3), nullptr);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "index must be from 0 to 2, got 3"));
  EXPECT_EQ(oscnet_get_name(net.get(), OSCNET_NAMES_CLASSES, -1), nullptr);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_ARGUMENT, "index must be from 0 to 1, got -1"));

  // Forgotten with a count of 0, names or none.
  EXPECT_EQ(oscnet_set_names(net.get(), OSCNET_NAMES_INPUTS, nullptr, 0), OSCNET_OK);
  EXPECT_EQ(oscnet_get_name(net.get(), OSCNET_NAMES_INPUTS, 0), nullptr);
  EXPECT_STREQ(oscnet_last_error(), "");
  // Forgotten names leave their key out of the text, while the class names are still written as a
  // JSON array.
  EXPECT_EQ(text_of(net.get()).find("input_names"), std::string::npos);
  EXPECT_NE(text_of(net.get()).find("\"class_names\": [\"yes\", \"no\"]"), std::string::npos);
}

TEST_F(ModelFiles, EveryHandleFunctionLeavesItsStatus) {
  const int units[1] = {2}, codes[1] = {kTanh};
  // 0 inputs are refused.
  EXPECT_EQ(oscnet_create(0, 1, 1, units, codes, 1), nullptr);
  EXPECT_EQ(oscnet_last_status(), OSCNET_ERROR_ARGUMENT);
  // Far beyond any machine's memory: refused before anything is allocated.
  const int huge[1] = {1 << 30};
  // Refused with a memory status, not an argument one: the sizes are valid numbers, only too
  // large.
  EXPECT_EQ(oscnet_create(1 << 30, 1, 1, huge, codes, 1), nullptr);
  EXPECT_TRUE(failed_with(OSCNET_ERROR_MEMORY, "over the memory limit"));
  Net net(2, {2}, {kTanh}, 1, 1);
  // A successful create resets the status to OK.
  EXPECT_EQ(oscnet_last_status(), OSCNET_OK);
  double out[1];
  EXPECT_EQ(oscnet_predict(net.get(), nullptr, out), OSCNET_ERROR_ARGUMENT);
  EXPECT_EQ(oscnet_last_status(), OSCNET_ERROR_ARGUMENT);
  // A failed train gives NaN, and the status tells why.
  EXPECT_TRUE(std::isnan(oscnet_train(net.get(), out, out, 0, 0.1, 0)));
  EXPECT_EQ(oscnet_last_status(), OSCNET_ERROR_ARGUMENT);
  // Each call sets the status afresh, and successful ones set it to OK.
  EXPECT_EQ(oscnet_input_size(net.get()), 2);
  EXPECT_EQ(oscnet_last_status(), OSCNET_OK);
  EXPECT_EQ(oscnet_load(path("none.json").c_str(), 1), nullptr);
  EXPECT_EQ(oscnet_last_status(), OSCNET_ERROR_FILE);
  EXPECT_EQ(oscnet_weights_count(net.get()), 9);
  EXPECT_EQ(oscnet_last_status(), OSCNET_OK);
}

// Threads: a reader of a file that is being saved over and over sees one whole model or the
// other, never a part; and saves of different networks run side by side, sharing nothing.
class ModelFileThreads : public ModelFiles {};

TEST_F(ModelFileThreads, AFileSavedOverAndOverIsAlwaysReadWhole) {
  Net first(3, {5}, {kTanh}, 2, 1);
  Net second(3, {5, 4}, {kRelu, kSigmoid}, 2, 2);
  // The two whole texts a load may give.
  const std::string texts[2] = {text_of(first.get()), text_of(second.get())};
  const std::string shared = path("shared.json");
  ASSERT_EQ(oscnet_save(first.get(), shared.c_str()), OSCNET_OK);
  constexpr int kSaves = 200;
  int saves_failed = 0;
  std::thread saver([&] {
    for (int i = 0; i < kSaves; ++i) {
      // Alternates the two networks into the one file, counting the failures.
      saves_failed += oscnet_save((i % 2 == 0 ? second : first).get(), shared.c_str()) != OSCNET_OK;
    }
  });
  int loads = 0, whole = 0;
  std::vector<std::thread> others;
  std::vector<int> other_failures(3, 0);
  for (int t = 0; t < 3; ++t) {
    // Three more threads, each saving and loading its own network in its own file at the same
    // time.
    others.emplace_back([&, t] {
      Net own(2, {3}, {kLee}, 1, static_cast<unsigned>(t));
      const std::string mine = path("own" + std::to_string(t) + ".json");
      for (int i = 0; i < 50; ++i) {
        // Loaded only after a successful save; a null Net counts as a failure below.
        const Net back(oscnet_save(own.get(), mine.c_str()) == OSCNET_OK
                           ? oscnet_load(mine.c_str(), 1)
                           : nullptr);
        other_failures[static_cast<std::size_t>(t)] +=
            !back || text_of(back.get()) != text_of(own.get());
      }
    });
  }
  // Meanwhile this thread loads the shared file; each load must succeed and give one of the two
  // texts, never a mixture.
  for (; loads < kSaves; ++loads) {
    const Net loaded(oscnet_load(shared.c_str(), 1));
    ASSERT_TRUE(loaded) << oscnet_last_error();
    const std::string text = text_of(loaded.get());
    whole += text == texts[0] || text == texts[1];
  }
  saver.join();
  for (std::thread& other : others) other.join();
  EXPECT_EQ(saves_failed, 0);
  EXPECT_EQ(whole, loads);
  EXPECT_EQ(other_failures, std::vector<int>(3, 0));
  // Only the files themselves: every temporary file was renamed or removed.
  EXPECT_EQ(names().size(), 4u);
}

TEST_F(ModelFileThreads, HostileNestingIsRefusedOnAThreadOfASmallStack) {
  // A host thread may have little stack; nesting deeper than any model must not overflow it.
  struct Load {
    // A million unclosed brackets.
    std::string text = std::string(1000000, '[');
    oscnet_network* net = nullptr;
    std::string message;
  } load;
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  // 256 KiB of stack: the nesting limit must refuse the text before recursion uses it up.
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  auto* load = static_cast<Load*>(argument);
                  load->net = load_text(load->text, 1);
                  // Read on the same thread, since each thread has its own message.
                  load->message = oscnet_last_error();
                  return nullptr;
                },
                &load),
            0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(load.net, nullptr);
  EXPECT_NE(load.message.find("nested too deeply"), std::string::npos) << load.message;
}

TEST_F(ModelFileThreads, MessagesAndStatusesAreEachThreadsOwn) {
  EXPECT_EQ(oscnet_load(path("missing.json").c_str(), 1), nullptr);
  std::string other_message;
  int other_status = -99;
  // A new thread sees an empty message and OK, not this thread's failure.
  std::thread([&] {
    other_message = oscnet_last_error();
    other_status = oscnet_last_status();
  }).join();
  EXPECT_EQ(other_message, "");
  EXPECT_EQ(other_status, OSCNET_OK);
  // This thread's failure is still its own after the other thread ran.
  EXPECT_TRUE(failed_with(OSCNET_ERROR_FILE, "missing.json"));
}

}  // namespace
}  // namespace oscnet
