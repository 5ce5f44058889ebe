/* Trains seeded handle networks and prints one FNV-1a 64 digest of every weight, loss and
 * prediction they produce, for scripts/check-same-bits.sh to compare across processors and
 * systems. `--verbose` adds a digest per case, to tell which case differs. Each case runs twice
 * on fresh networks, and the two runs must agree: a seeded network must repeat itself.
 *
 * Inputs and targets come from integer arithmetic and exact scalings only, never from the C
 * library's mathematical functions, so that every target feeds the library the same bits. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "oscnet.h"

enum { max_layers = 5, max_width = 160, max_block = 300 };

/* Activation codes as oscnet_create takes them; any code outside 0..3 means none. */
enum { relu = 0, sigmoid = 1, tanh6 = 2, lee = 3, none = -1 };

/* Optimizer rule codes as oscnet_train takes them. */
enum {
  gd = OSCNET_GRADIENT_DESCENT,
  adagrad = OSCNET_ADAGRAD,
  adam = OSCNET_ADAM,
  momentum = OSCNET_MOMENTUM
};

/* Losses as oscnet_set_loss takes them. */
enum { squared = OSCNET_LOSS_SQUARED_ERROR, softmax = OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY };

/* One seeded network and the calls made on it. */
struct bits_case {
  const char* name;
  unsigned seed;
  int inputs, outputs;
  int rule;
  double learning_rate;
  int train_rows, iterations; /* oscnet_train calls, each of `iterations` steps */
  int predict_rows; /* evaluated one by one, then again as one oscnet_predict_rows block */
  int loss;
  int batch_rows; /* then oscnet_train_rows on batches of this many rows (0: none) */
  int fit;        /* then an oscnet_fit in batches on the rows trained (0: none) */
  int layer_count, units[max_layers], codes[max_layers];
};

/* Columns: seed of the network, input and output widths, optimizer rule, learning rate, rows
 * trained and steps per row, rows predicted, and the hidden layers.
 * Weight matrices of up to 64 coefficients take the library's plain loops, larger ones Eigen's
 * vectorised products, and oscnet_predict_rows splits blocks of more than 256 rows. Lee-oscillator
 * units draw from the network's own generator, so their predictions depend on every earlier draw
 * too. */
/* clang-format off */
static const struct bits_case cases[] = {
  /* name              seed  in out  rule      rate  rows it pred  loss    batch fit layers, units, codes */
  {"relu-gd",           101,  3,  2, gd,       0.05,   24, 3,   9, squared, 0, 0, 1, {5}, {relu}},
  {"relu-adagrad",      102,  4,  1, adagrad,  0.05,   24, 3,   9, squared, 0, 0, 1, {6}, {relu}},
  {"sigmoid-gd",        103,  2,  3, gd,       0.2,    24, 3,   9, squared, 0, 0, 1, {7}, {sigmoid}},
  {"sigmoid-adagrad",   104,  5,  2, adagrad,  0.05,   24, 3,   9, squared, 0, 0, 2, {4, 3},
   {sigmoid, sigmoid}},
  {"tanh-gd",           105,  3,  1, gd,       0.02,   24, 3,   9, squared, 0, 0, 2, {6, 4}, {tanh6, tanh6}},
  {"tanh-adagrad",      106,  4,  2, adagrad,  0.02,   24, 3,   9, squared, 0, 0, 1, {8}, {tanh6}},
  {"lee-gd",            107,  3,  2, gd,       0.02,   24, 3,   9, squared, 0, 0, 1, {8}, {lee}},
  {"lee-adagrad",       108,  2,  2, adagrad,  0.02,   24, 3,   9, squared, 0, 0, 2, {5, 5}, {lee, lee}},
  {"none-gd",           109,  4,  2, gd,       0.01,   24, 3,   9, squared, 0, 0, 1, {5}, {none}},
  {"none-adagrad",      110,  3,  3, adagrad,  0.01,   24, 3,   9, squared, 0, 0, 1, {4}, {none}},
  {"mixed-deep-gd",     111,  4,  2, gd,       0.02,   24, 2,   9, squared, 0, 0, 5,
   {3, 5, 4, 6, 3}, {relu, sigmoid, tanh6, lee, none}},
  {"wide-relu-tanh",    112, 67,  5, adagrad,  0.005,  10, 2, 300, squared, 0, 0, 2, {130, 70},
   {relu, tanh6}},
  {"wide-sigmoid-lee",  113, 80,  3, gd,       0.01,   10, 2,  20, squared, 0, 0, 2, {96, 65},
   {sigmoid, lee}},
  {"wide-none-relu",    114, 65, 66, gd,       0.002,  10, 2,  20, squared, 0, 0, 2, {72, 160},
   {none, relu}},
  {"wide-lee",          115, 70,  2, adagrad,  0.01,   10, 2,  20, squared, 0, 0, 1, {129}, {lee}},
  {"adam-tanh",         116,  3,  2, adam,     0.01,   24, 3,   9, squared, 0, 0, 1, {8}, {tanh6}},
  {"momentum-sigmoid",  117,  4,  1, momentum, 0.05,   24, 3,   9, squared, 0, 0, 2, {5, 4},
   {sigmoid, relu}},
  {"softmax-tanh-adam", 118,  4,  3, adam,     0.01,   24, 2,   9, softmax, 0, 0, 1, {6}, {tanh6}},
  {"softmax-lee-gd",    119,  3,  4, gd,       0.05,   24, 2,   9, softmax, 0, 0, 1, {7}, {lee}},
  {"batch-relu-gd",     120,  5,  2, gd,       0.05,   12, 1,   9, squared, 8, 0, 1, {6}, {relu}},
  {"batch-adagrad",     121,  4,  3, adagrad,  0.02,   12, 1,   9, squared, 5, 0, 2, {6, 5},
   {sigmoid, tanh6}},
  {"batch-softmax-lee", 122,  3,  3, momentum, 0.02,   12, 1,   9, softmax, 7, 0, 2, {6, 4},
   {lee, relu}},
  {"wide-batch-adam",   123, 66,  4, adam,     0.002,  10, 1, 300, softmax, 32, 0, 2, {130, 65},
   {tanh6, lee}},
  {"fit-tanh",          124,  3,  1, adam,     0.01,   40, 1,   9, squared, 0, 1, 2, {8, 4},
   {tanh6, lee}},
  {"fit-softmax",       125,  4,  3, momentum, 0.01,   40, 1,   9, softmax, 0, 1, 1, {9}, {sigmoid}},
};
/* clang-format on */

enum { case_count = sizeof cases / sizeof cases[0] };

/* FNV-1a 64 over the values' bit patterns, least significant byte first whatever the target's
 * byte order. Every value added also goes to `also`, when set: the digest of all cases. */
struct digest {
  uint64_t hash;
  long values;
  struct digest* also;
};

static void digest_start(struct digest* d, struct digest* also) {
  d->hash = 14695981039346656037u;
  d->values = 0;
  d->also = also;
}

static void digest_add(struct digest* d, double value) {
  uint64_t bits;
  int byte;
  /* IEEE 754 leaves a NaN's sign and payload open: every NaN counts as the same one. */
  if (value != value) {
    bits = 0x7ff8000000000000u;
  } else {
    memcpy(&bits, &value, sizeof bits);
  }
  for (byte = 0; byte < 8; ++byte) {
    d->hash ^= (bits >> (8 * byte)) & 0xffu;
    d->hash *= 1099511628211u;
  }
  ++d->values;
  if (d->also != NULL) digest_add(d->also, value);
}

static void digest_add_all(struct digest* d, const double* values, int count) {
  int i;
  for (i = 0; i < count; ++i) digest_add(d, values[i]);
}

/* Hexadecimal by hand: the Windows C runtime's printf has no portable 64-bit conversion. */
static const char* hex(uint64_t value, char text[17]) {
  int i;
  for (i = 15; i >= 0; --i, value >>= 4) text[i] = "0123456789abcdef"[value & 0xfu];
  text[16] = '\0';
  return text;
}

/* xorshift64*: the same numbers on every target. */
static uint64_t next_random(uint64_t* state) {
  *state ^= *state >> 12;
  *state ^= *state << 25;
  *state ^= *state >> 27;
  return *state * 2685821657736338717u;
}

/* Uniform in [-scale, scale); with `scale` a power of two every step is exact, so every target
 * computes the same bits. */
static double next_value(uint64_t* state, double scale) {
  const double unit = (double)(next_random(state) >> 11) / 9007199254740992.0;
  return (2.0 * unit - 1.0) * scale;
}

/* A target row: numbers in [-1, 1] for the squared error; for the softmax, probabilities made of
 * exact quarters, one-hot on odd draws. */
static void next_targets(const struct bits_case* c, uint64_t* state, double* row) {
  int j;
  if (c->loss != softmax) {
    for (j = 0; j < c->outputs; ++j) row[j] = next_value(state, 1.0);
    return;
  }
  for (j = 0; j < c->outputs; ++j) row[j] = 0.0;
  if (next_random(state) % 2 == 1) {
    row[next_random(state) % (uint64_t)c->outputs] = 1.0;
  } else {
    row[next_random(state) % (uint64_t)c->outputs] += 0.75;
    row[next_random(state) % (uint64_t)c->outputs] += 0.25;
  }
}

/* Stops the program when a call was refused: the digest would otherwise hide it. */
static void expect_accepted(const struct bits_case* c, const char* call) {
  const char* message = oscnet_last_error();
  if (message[0] != '\0') {
    fprintf(stderr, "same bits host: case %s: %s refused: %s\n", c->name, call, message);
    exit(1);
  }
}

/* Builds, trains and evaluates one case's network and adds every number it gives to `d`. */
static void run_case(const struct bits_case* c, struct digest* d) {
  static double weights[max_width * max_width * (max_layers + 1)];
  static double inputs[max_block * max_width], targets[max_block * max_width];
  static double outputs[max_block * max_width];
  uint64_t state = 0x9e3779b97f4a7c15u ^ c->seed;
  int count, r, j;
  oscnet_network* net =
      oscnet_create(c->inputs, c->outputs, c->layer_count, c->units, c->codes, c->seed);
  if (net == NULL) {
    fprintf(stderr, "same bits host: case %s: oscnet_create: %s\n", c->name, oscnet_last_error());
    exit(1);
  }
  count = oscnet_weights_count(net);
  if (count < 1 || (size_t)count > sizeof weights / sizeof weights[0]) {
    fprintf(stderr, "same bits host: case %s: %d weights do not fit\n", c->name, count);
    exit(1);
  }
  oscnet_get_weights(net, weights, count);
  expect_accepted(c, "oscnet_get_weights");
  digest_add_all(d, weights, count);

  oscnet_set_loss(net, c->loss);
  expect_accepted(c, "oscnet_set_loss");
  for (r = 0; r < c->train_rows; ++r) {
    for (j = 0; j < c->inputs; ++j) inputs[r * c->inputs + j] = next_value(&state, 2.0);
    next_targets(c, &state, targets + r * c->outputs);
    digest_add(d, oscnet_train(net, inputs + r * c->inputs, targets + r * c->outputs, c->iterations,
                               c->learning_rate, c->rule));
    expect_accepted(c, "oscnet_train");
  }
  if (c->batch_rows > 0) {
    /* The rows trained, again, in batches: the last one shorter when they do not divide. */
    for (r = 0; r < c->train_rows; r += c->batch_rows) {
      const int rows = c->train_rows - r < c->batch_rows ? c->train_rows - r : c->batch_rows;
      digest_add(d, oscnet_train_rows(net, inputs + r * c->inputs, targets + r * c->outputs, rows,
                                      c->learning_rate, c->rule));
      expect_accepted(c, "oscnet_train_rows");
    }
  }
  if (c->fit) {
    oscnet_fit_report report;
    if (oscnet_fit(net, inputs, targets, c->train_rows,
                   "epochs=6 batch_size=8 validation_fraction=0.25 scale=standard", NULL,
                   NULL) != OSCNET_OK) {
      expect_accepted(c, "oscnet_fit");
    }
    oscnet_fit_report_of(net, &report);
    digest_add(d, report.training_loss);
    digest_add(d, report.validation_loss);
    digest_add(d, (double)report.best_epoch);
  }
  oscnet_get_weights(net, weights, count);
  expect_accepted(c, "oscnet_get_weights");
  digest_add_all(d, weights, count);

  for (j = 0; j < c->predict_rows * c->inputs; ++j) inputs[j] = next_value(&state, 2.0);
  for (r = 0; r < c->predict_rows; ++r) {
    oscnet_predict(net, inputs + r * c->inputs, outputs);
    expect_accepted(c, "oscnet_predict");
    digest_add_all(d, outputs, c->outputs);
  }
  oscnet_predict_rows(net, inputs, c->predict_rows, outputs);
  expect_accepted(c, "oscnet_predict_rows");
  digest_add_all(d, outputs, c->predict_rows * c->outputs);
  oscnet_destroy(net);
}

/* Whether the table fits the buffers of run_case; a new case may not. */
static int case_fits(const struct bits_case* c) {
  int l;
  if (c->layer_count > max_layers || c->inputs > max_width || c->outputs > max_width ||
      c->predict_rows > max_block || c->train_rows > max_block)
    return 0;
  for (l = 0; l < c->layer_count; ++l) {
    if (c->units[l] > max_width) return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  struct digest all, first, again;
  char text[17];
  int verbose = argc == 2 && strcmp(argv[1], "--verbose") == 0, i;
  if (argc > 2 || (argc == 2 && !verbose)) {
    fprintf(stderr, "usage: %s [--verbose]\n", argv[0]);
    return 2;
  }
  digest_start(&all, NULL);
  for (i = 0; i < case_count; ++i) {
    const struct bits_case* c = &cases[i];
    if (!case_fits(c)) {
      fprintf(stderr, "same bits host: case %s is larger than the host's buffers\n", c->name);
      return 1;
    }
    digest_start(&first, &all);
    run_case(c, &first);
    digest_start(&again, NULL);
    run_case(c, &again);
    if (first.hash != again.hash || first.values != again.values) {
      fprintf(stderr, "same bits host: case %s gave two digests from one seed\n", c->name);
      return 1;
    }
    if (verbose) printf("case %s %s %ld values\n", c->name, hex(first.hash, text), first.values);
  }
  printf("digest %s %d cases %ld values\n", hex(all.hash, text), (int)case_count, all.values);
  return 0;
}
