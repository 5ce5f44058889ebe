/*
 * oscnet: fully connected neural networks driven through plain C functions. Usable from C99 and
 * C++.
 *
 * Two families of functions:
 * - Network handles (oscnet_create ... oscnet_destroy): as many networks as the host likes, each
 *   with its own seeded random streams and optimizer state. Different networks may be used from
 *   different threads at the same time with no lock between them; overlapping calls on one
 *   handle are serialised by that network's own lock, so they are safe but do not run in
 *   parallel. Each handle function leaves oscnet_last_error() of its thread "" on success and
 *   a message on failure.
 * - The default network (build_net, train, Predict, release_net and the oscnet_*_params
 *   functions): one process-wide network, as in earlier versions. Call order: build_net once;
 *   then train, Predict and the weights functions any number of times, in any order; then
 *   release_net; then possibly build_net again. Overlapping calls from several threads are
 *   serialised. myAdd may be called at any time.
 *
 * Every row is a plain array of doubles; element j is column j of the network's single batch row.
 * The library keeps no pointer that it is given: every value is copied in or out during the call.
 * It reads and writes files only when asked to: oscnet_load reads the model file it is named, and
 * oscnet_save writes one (see "Model files" below). Every array must hold at least as many values
 * as the count that goes with it says, since C cannot tell the library an array's length; every
 * other argument is checked, and each function says below what it does with bad input instead of
 * crashing.
 */
#ifndef OSCNET_H
#define OSCNET_H

#include <stdbool.h>

/* The version of this header; the library built from the same sources has the same. */
#define OSCNET_VERSION_MAJOR 0
#define OSCNET_VERSION_MINOR 2
#define OSCNET_VERSION_PATCH 0
#define OSCNET_VERSION_STRING "0.2.0"

#if defined(_WIN32)
#if defined(OSCNET_BUILDING)
#define OSCNET_API __declspec(dllexport)
#else
#define OSCNET_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define OSCNET_API __attribute__((visibility("default")))
#else
#define OSCNET_API
#endif

/* The caller removes the arguments (cdecl), stated explicitly where 32-bit Windows has a choice. */
#if defined(_WIN32) && !defined(_WIN64)
#define OSCNET_CALL __cdecl
#else
#define OSCNET_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Builds the network from one example. Every argument is a pointer, counts included.
 * layer_units and activation_codes hold one entry per hidden layer; a layer count below 1 still
 * builds one hidden layer. Activation codes: 0 rectifier, 1 logistic, 2 tanh(6x),
 * 3 Lee oscillator, anything else none (also codes that handles know beyond 3). Weights start as
 * normal draws (deviation 0.01) from a generator seeded once per process from the clock. Returns
 * true when the network was built; it then replaces the network built before, if any. Returns
 * false, and keeps the earlier network as it was, for a null pointer, a width or unit count below
 * 1, a network larger than the memory available to the process (the least of the machine's physical
 * memory, the process's address-space and data-segment limits, RLIMIT_AS and RLIMIT_DATA, and what
 * its control group's memory limit leaves unused), or memory running out.
 */
OSCNET_API bool OSCNET_CALL build_net(int* layer_count, int* input_size, int* output_size,
                                      double* input_row, double* target_row, int* layer_units,
                                      int* activation_codes);

/*
 * Trains on one example for `iterations` steps with gradient descent (*optimizer_code != 1) or
 * Adagrad (*optimizer_code == 1, state restarted on every call): codes 2 and 3, Adam and momentum
 * on handles, run as gradient descent here, as every other code does. Writes the first input_size
 * inputs and output_size targets (the others keep their last values). Returns the loss
 * sum_j (output_j - target_j)^2 measured before the last step; with iterations <= 0 it writes the
 * example and returns the loss of the last evaluation.
 * Returns not-a-number, changing nothing, without a network, for a size below 0 or above the
 * built width, a null row with a positive size, a null learning_rate or optimizer_code, and when
 * memory runs out (the network stays usable). With iterations <= 0 before any training it writes
 * the example and returns not-a-number: there is no loss yet.
 */
OSCNET_API double OSCNET_CALL train(int input_size, int output_size, double* input_row,
                                    double* target_row, int iterations, double* learning_rate,
                                    int* optimizer_code);

/*
 * Writes the first input_size inputs (the others keep their last values), evaluates the network
 * and copies the first output_size outputs into output_row. Leaves the training loss alone.
 * Without a network, or for a size below 0 or above the built width or a null row with a
 * positive size, evaluates nothing and writes not-a-number into output_row[0 .. output_size-1]
 * when output_row is not null. When memory runs out it writes not-a-number into the same values.
 */
OSCNET_API void OSCNET_CALL Predict(int input_size, int output_size, double* input_row,
                                    double* output_row);

/* Destroys the network. Does nothing when no network is built, so calling it twice is safe. */
OSCNET_API void OSCNET_CALL release_net(void);

/*
 * Weights in and out, so that a host can keep a trained network: build the same layers again,
 * then set the saved values. The values are all weight matrices and bias rows, layer by layer
 * from the input (weights, then bias), each matrix column by column.
 */

/* Number of doubles in all weights and biases; 0 without a network, -1 above INT_MAX. */
OSCNET_API int OSCNET_CALL oscnet_param_count(void);

/*
 * Copies all weights and biases into out[0 .. n-1] and returns n. Returns -1 and copies nothing
 * without a network, for a null out, or when n is not oscnet_param_count().
 */
OSCNET_API int OSCNET_CALL oscnet_get_params(double* out, int n);

/*
 * Overwrites all weights and biases from in[0 .. n-1], in the order oscnet_get_params writes
 * them, and returns n. Returns -1 and changes nothing without a network, for a null in, or when
 * n is not oscnet_param_count(). Not-a-number and infinite values are taken as they are.
 */
OSCNET_API int OSCNET_CALL oscnet_set_params(const double* in, int n);

/*
 * Network handles. Every function takes the handle first; inputs are const. Activation codes and
 * widths are as for build_net. Rows are arrays of exactly the network's input or output width;
 * several rows are stored one after another (row-major).
 *
 * Same bits everywhere: a handle computes with the library's own exp and log and the dense-layer
 * kernels of the processor's instruction-set level (chosen on first use; OSCNET_CPU=baseline,
 * avx2, avx512 or neon forces one, for tests and benchmarks), every product summed in index order
 * with fused multiply-adds, so that the same calls on the same seed give the same weights and
 * outputs, bit for bit, on x86-64 at every level, 32-bit x86, Windows x64 and aarch64, and a
 * block of rows gives each row what it gives alone. Only which not-a-number comes out is open.
 * The default network keeps the C library's functions and rand(): it promises none of this.
 */

/* A network; create with oscnet_create, free with oscnet_destroy. */
typedef struct oscnet_network oscnet_network;

/* Optimizer codes for oscnet_train; oscnet_optimizer_name gives their names. */
#define OSCNET_GRADIENT_DESCENT 0 /* w -= lr g */
#define OSCNET_ADAGRAD 1          /* w -= lr g / sqrt(sum of g^2 + 1e-10) */
#define OSCNET_ADAM 2             /* b1 0.9, b2 0.999, eps 1e-8, bias-corrected */
#define OSCNET_MOMENTUM 3         /* b = 0.9 b + g, w -= lr b */

/* Loss codes for oscnet_set_loss; oscnet_loss_name gives their names. */
#define OSCNET_LOSS_SQUARED_ERROR 0         /* sum_j (output_j - target_j)^2: the default */
#define OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY 1 /* -sum_j t_j log p_j, p the softmax of the outputs */

/* Results of the handle functions that return an int status. */
#define OSCNET_OK 0
#define OSCNET_ERROR_ARGUMENT (-1) /* a null handle or array, or a size or code out of range */
#define OSCNET_ERROR_MEMORY (-2)   /* memory ran out; the network is as it was */
#define OSCNET_ERROR_DIVERGED (-3) /* oscnet_fit: the loss diverged; the weights are unchanged */

/*
 * Creates a network of input_size inputs, layer_count hidden layers (layer_units[l] units with
 * activation_codes[l] each; codes as for build_net, and every later activation that
 * oscnet_activation_name names) and output_size outputs. Weights start as normal draws (deviation
 * 0.01) from the network's own MT19937 seeded with `seed`, in build_net's order, by the polar
 * method: uniforms of 53 bits ((a >> 5) * 2^26 + (b >> 6)) / 2^53 from two outputs each, pairs
 * drawn until x^2 + y^2 = s is in (0, 1), then x and y times sqrt(-2 log(s) / s), with the
 * library's own log. Each Lee-oscillator layer l (0 for the first hidden layer) draws its
 * samples from an MT19937 of its own seeded with std::seed_seq{seed, l}, one output modulo 100
 * per coefficient in [-1, 1], row by row. Returns NULL for a null array, a width, count or unit
 * count below 1, a network larger than the memory available to the process (as for build_net;
 * the message gives both sizes and the limit), or memory running out.
 */
OSCNET_API oscnet_network* OSCNET_CALL oscnet_create(int input_size, int output_size,
                                                     int layer_count, const int* layer_units,
                                                     const int* activation_codes,
                                                     unsigned int seed);

/* Frees the network and everything it holds. A null handle is harmless. */
OSCNET_API void OSCNET_CALL oscnet_destroy(oscnet_network* net);

/* The network's input or output width; -1 for a null handle. */
OSCNET_API int OSCNET_CALL oscnet_input_size(const oscnet_network* net);
OSCNET_API int OSCNET_CALL oscnet_output_size(const oscnet_network* net);

/* The number of hidden layers, fixed at creation; -1 for a null handle. */
OSCNET_API int OSCNET_CALL oscnet_layer_count(const oscnet_network* net);

/* The units of hidden layer `layer` (from 0, the input's side); -1 for a null handle or a layer
 * out of range. */
OSCNET_API int OSCNET_CALL oscnet_layer_units(const oscnet_network* net, int layer);

/*
 * The name of hidden layer `layer`'s activation, as oscnet_activation_name gives it, or "none"
 * for a layer without one: a static string, never to be freed. NULL, with a message, for a null
 * handle or a layer out of range.
 */
OSCNET_API const char* OSCNET_CALL oscnet_layer_activation(const oscnet_network* net, int layer);

/*
 * Trains on one example for `iterations` (>= 1) steps of the rule of optimizer_code and returns
 * the network's loss (see oscnet_set_loss) measured before the last step. Each rule's state
 * (Adagrad's sums, Adam's means and step count, momentum's velocities) persists from call to
 * call, also while other rules are used, until oscnet_reset_optimizer. Returns not-a-number,
 * changing nothing, for a null handle or row, iterations below 1, an unknown optimizer code (with
 * a message listing the rules), or memory running out.
 */
OSCNET_API double OSCNET_CALL oscnet_train(oscnet_network* net, const double* input_row,
                                           const double* target_row, int iterations,
                                           double learning_rate, int optimizer_code);

/*
 * One step on row_count (>= 1) rows at once, a mini-batch: `inputs` holds row_count rows of the
 * input width and `targets` as many of the output width, row after row. Returns the loss before
 * the step, the mean over the rows of each row's loss, and steps along the gradient of that
 * mean: a batch of identical rows steps as one of them does, and the learning rate does not
 * depend on the batch size. Every rule and loss; each rule's state carries over as for
 * oscnet_train. Allocates nothing once a batch of that size has been seen lately (the last three
 * sizes are kept). Returns not-a-number, changing nothing, for a null handle or array, row_count
 * below 1 or beyond what the arrays can hold, an unknown optimizer code, or memory running out.
 */
OSCNET_API double OSCNET_CALL oscnet_train_rows(oscnet_network* net, const double* inputs,
                                                const double* targets, int row_count,
                                                double learning_rate, int optimizer_code);

/*
 * Starts every rule's state afresh, Adam's step count included. Returns OSCNET_OK, or
 * OSCNET_ERROR_ARGUMENT for a null handle.
 */
OSCNET_API int OSCNET_CALL oscnet_reset_optimizer(oscnet_network* net);

/*
 * Sets the loss that oscnet_train minimises: OSCNET_LOSS_SQUARED_ERROR, or
 * OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY, with which the network's outputs are the softmax of its
 * output layer (probabilities that sum to 1) and the gradient into that layer is p - t. Weights
 * and rule states stay. Returns OSCNET_OK; OSCNET_ERROR_ARGUMENT, changing nothing, for a null
 * handle, an unknown code, or the softmax on a network of one output (every probability would be
 * 1); OSCNET_ERROR_MEMORY, changing nothing, when memory runs out.
 */
OSCNET_API int OSCNET_CALL oscnet_set_loss(oscnet_network* net, int loss);

/* The network's loss code; OSCNET_ERROR_ARGUMENT for a null handle. */
OSCNET_API int OSCNET_CALL oscnet_get_loss(const oscnet_network* net);

/*
 * Evaluates the network on one input row and writes its outputs to output_row. Returns OSCNET_OK,
 * or an error code after writing not-a-number to the outputs where the handle and output_row are
 * not null.
 */
OSCNET_API int OSCNET_CALL oscnet_predict(oscnet_network* net, const double* input_row,
                                          double* output_row);

/*
 * Evaluates row_count (>= 0) input rows at once and writes row_count output rows: the same values
 * as row_count calls of oscnet_predict, in order (Lee-oscillator units take the same draws).
 * Returns OSCNET_OK, or an error code after writing not-a-number to every output where
 * the handle and output_rows are not null and row_count is in range (at least 0, and rows that a
 * pointer can address). Rows are evaluated in blocks of at most 256, so memory stays bounded.
 */
OSCNET_API int OSCNET_CALL oscnet_predict_rows(oscnet_network* net, const double* input_rows,
                                               int row_count, double* output_rows);

/* Number of doubles in all weights and biases; -1 for a null handle or above INT_MAX. */
OSCNET_API int OSCNET_CALL oscnet_weights_count(const oscnet_network* net);

/*
 * Copies all weights and biases, in the order oscnet_get_params uses, into out[0 .. n-1] and
 * returns n; returns -1, copying nothing, for a null handle or array or n not the count.
 */
OSCNET_API int OSCNET_CALL oscnet_get_weights(const oscnet_network* net, double* out, int n);

/*
 * Overwrites all weights and biases from in[0 .. n-1] and returns n; returns -1, changing
 * nothing, for a null handle or array or n not the count. Adagrad's sums are left as they are.
 */
OSCNET_API int OSCNET_CALL oscnet_set_weights(oscnet_network* net, const double* in, int n);

/*
 * The message of the calling thread's latest handle function call: "" when that call succeeded
 * (every handle function clears the message on entry), the reason when it failed. So after a
 * not-a-number from oscnet_train, "" means the training itself diverged, and a message means the
 * call was refused or memory ran out. The text stays valid until that thread's next handle
 * function call; it is never NULL. The default network's functions leave it alone.
 */
OSCNET_API const char* OSCNET_CALL oscnet_last_error(void);

/*
 * Called by oscnet_fit after every epoch, and within an epoch at least every 4096 rows: the epoch
 * (from 1), the training rows done in it, the mean training loss over them and, after a whole
 * epoch with validation rows, the validation loss (not-a-number otherwise), both in the data's
 * own units. Returning non-zero stops the fit there, keeping the best weights so far. The
 * callback runs on the thread that called oscnet_fit; it may read the network being fitted
 * (oscnet_get_weights gives the weights as they would be if the fit ended then, in the data's
 * units), but every call that would change it is refused with OSCNET_ERROR_ARGUMENT.
 */
typedef int(OSCNET_CALL* oscnet_progress)(void* user, int epoch, int rows_done,
                                          double training_loss, double validation_loss);

/*
 * Trains the network on row_count rows held in memory: `inputs` holds row_count rows of
 * oscnet_input_size values, `targets` as many of oscnet_output_size, row after row. `options`
 * is a text of name=value pairs separated by spaces; NULL or "" means every default:
 *   epochs=4000 learning_rate=0.001 optimizer=gd (any rule's name) shuffle=true (a new order of
 *   the rows every epoch) seed=<the network's seed> batch_size=1 (rows per step, as for
 *   oscnet_train_rows; the last batch of an epoch may be smaller) iterations=1 (steps per
 *   batch and epoch)
 *   validation_fraction=0.2 validation_split=random|tail patience=500 scale=minmax|standard|none
 * The validation rows (drawn with the seed, or the last ones) are held out; with them the
 * weights kept are those of the best validation epoch, and the fit stops after `patience`
 * epochs without a better one (0: never early). Columns are scaled as `scale` says on the
 * training rows (targets of the softmax loss never), and the scaling is folded into the first
 * and last layers at the end: the network then works in the data's own units. A network that
 * was fitted before, or whose weights were set, goes on from its weights as they are; a new
 * one's drawn weights start on the scaled rows. Each rule's state carries over as for
 * oscnet_train. `progress` (NULL: none) is told how it goes; `user` is handed to it untouched.
 * Memory is allocated before the first epoch. Returns OSCNET_OK (oscnet_fit_report says what
 * happened); OSCNET_ERROR_ARGUMENT, changing nothing, for a null handle or array, row_count
 * below 1 or beyond what the arrays can hold, an unknown option or a bad value (the message
 * names it), and rows too few for the validation fraction; OSCNET_ERROR_DIVERGED when a loss
 * left the range of numbers or grew a millionfold, and OSCNET_ERROR_MEMORY: then the weights
 * are as they were before the call and the rule's state as oscnet_reset_optimizer leaves it.
 */
OSCNET_API int OSCNET_CALL oscnet_fit(oscnet_network* net, const double* inputs,
                                      const double* targets, int row_count, const char* options,
                                      oscnet_progress progress, void* user);

/* How a fit ended (oscnet_fit_report's `stopped`). */
#define OSCNET_FIT_COMPLETED 0  /* every epoch ran */
#define OSCNET_FIT_EARLY_STOP 1 /* `patience` epochs passed without a better validation loss */
#define OSCNET_FIT_STOPPED 2    /* the progress callback stopped it */

/* What the network's last oscnet_fit did. */
typedef struct oscnet_fit_report {
  int epochs;             /* epochs run, the last one in part when the callback stopped it */
  int best_epoch;         /* the epoch whose weights were kept; 0 without validation rows */
  double training_loss;   /* that epoch's mean training loss (the last epoch's without them) */
  double validation_loss; /* its validation loss; not-a-number without validation rows */
  int stopped;            /* OSCNET_FIT_COMPLETED, OSCNET_FIT_EARLY_STOP or OSCNET_FIT_STOPPED */
  int training_rows;
  int validation_rows;
} oscnet_fit_report;

/*
 * Copies the report of the network's last successful oscnet_fit into *report (all zero before
 * any). Returns OSCNET_OK, or OSCNET_ERROR_ARGUMENT for a null handle or report.
 */
OSCNET_API int OSCNET_CALL oscnet_fit_report_of(const oscnet_network* net,
                                                oscnet_fit_report* report);

/*
 * The names of the activation, optimizer and loss codes ("relu", ..., "gd", ..., "squared_error",
 * ...), as oscnet-train and the Python package spell them: static strings, never to be freed.
 * Codes run from 0 without gaps; each function returns NULL past the last code and for negative
 * codes. A layer whose activation code has no name has no activation ("none").
 */
OSCNET_API const char* OSCNET_CALL oscnet_activation_name(int code);
OSCNET_API const char* OSCNET_CALL oscnet_optimizer_name(int code);
OSCNET_API const char* OSCNET_CALL oscnet_loss_name(int code);

/*
 * Model files: a handle network's layers, activations, loss, weights and recorded names as one
 * line of strict JSON, the "oscnet-weights" format (version 1) that oscnet-train --save and the
 * Python package write; every file they wrote loads, and a saved network loaded with the seed it
 * was created with predicts what it predicted, bit for bit. Texts beyond 256 MiB are neither read
 * nor written. Paths are as the C library's fopen takes them (the ANSI code page on Windows).
 * Sizes are long long (C# long, ctypes c_longlong), 64 bits wide everywhere. A failing call
 * leaves its message in oscnet_last_error() and its status in oscnet_last_status().
 */
#define OSCNET_ERROR_FILE (-4) /* a file that cannot be opened, read or written */

/* Kinds of names for oscnet_set_names and oscnet_get_name. */
#define OSCNET_NAMES_INPUTS 0  /* one per input: the columns the network reads */
#define OSCNET_NAMES_TARGETS 1 /* one per output: the columns it predicts */
#define OSCNET_NAMES_CLASSES 2 /* one per output: the class each output stands for */

/*
 * Writes the network's model file to path, atomically: to a temporary file beside it, flushed
 * and renamed over it (a symbolic link is kept, the file it names replaced), so that a failed save
 * leaves the old file as it was and no temporary file behind, and so does a process killed while
 * saving where the system has unnamed files (Linux); the new file keeps the old one's permissions.
 * The caller keeps path. Returns OSCNET_OK; OSCNET_ERROR_ARGUMENT,
 * writing nothing, for a null handle or path, a weight that is not finite (strict JSON holds
 * none) or a text beyond 256 MiB; OSCNET_ERROR_FILE when the file cannot be written (a directory,
 * a device, a full disk, the file size limit: no SIGXFSZ is raised); OSCNET_ERROR_MEMORY.
 */
OSCNET_API int OSCNET_CALL oscnet_save(const oscnet_network* net, const char* path);

/*
 * Makes a new network from the model file at path, its Lee oscillators seeded with seed as
 * oscnet_create seeds them; the caller owns it (oscnet_destroy) and keeps path. Returns NULL,
 * with a message and a status, for a null path (OSCNET_ERROR_ARGUMENT); a file that cannot be
 * opened or read, a directory, pipe or device (refused without waiting or reading from it), or a
 * file over 256 MiB (refused without reading past the limit) (OSCNET_ERROR_FILE); a text that is
 * not a model file: not strict JSON, truncated, nested too deeply, with missing, unknown or
 * mistyped keys, or params that do not fit its layers (OSCNET_ERROR_ARGUMENT); a network larger
 * than the memory available, or memory running out (OSCNET_ERROR_MEMORY).
 */
OSCNET_API oscnet_network* OSCNET_CALL oscnet_load(const char* path, unsigned int seed);

/*
 * The model file's text in memory, in two calls: with buffer NULL and capacity 0, only sets
 * *length to the text's length in bytes (no NUL counted); then, with a buffer of capacity at least
 * *length + 1 bytes that the caller owns, writes the text and a NUL. length may be NULL; it is
 * set (to 0 on failure) whenever it is not. Returns OSCNET_OK; OSCNET_ERROR_ARGUMENT, writing
 * nothing into buffer, for a null handle, a negative capacity, a null buffer with a positive
 * capacity, a capacity too small (*length still set), a weight that is not finite or a text
 * beyond 256 MiB; OSCNET_ERROR_MEMORY.
 */
OSCNET_API int OSCNET_CALL oscnet_save_buffer(const oscnet_network* net, char* buffer,
                                              long long capacity, long long* length);

/*
 * Makes a new network, as oscnet_load does, from the length bytes of a model file's text at text
 * (no NUL needed; the caller keeps the text); the caller owns the network. Returns NULL, with a
 * message and the status OSCNET_ERROR_ARGUMENT, for a negative length, a null text with a
 * positive length, a length over 256 MiB or a text that is not a model file; with
 * OSCNET_ERROR_MEMORY as oscnet_load.
 */
OSCNET_API oscnet_network* OSCNET_CALL oscnet_load_buffer(const char* text, long long length,
                                                          unsigned int seed);

/*
 * Records the names of kind (OSCNET_NAMES_...) for the network's columns, saved in its model
 * file: count must be the input width for inputs, the output width for targets and classes, or 0
 * to forget them. Names are NUL-terminated bytes (UTF-8 by custom), copied: the caller keeps
 * them. Returns OSCNET_OK; OSCNET_ERROR_ARGUMENT, changing nothing, for a null handle, an unknown
 * kind, another count, or a null names array or name; OSCNET_ERROR_MEMORY, changing nothing.
 */
OSCNET_API int OSCNET_CALL oscnet_set_names(oscnet_network* net, int kind, const char* const* names,
                                            int count);

/*
 * The name of kind recorded for column index (from 0), owned by the library and valid until the
 * network's names of that kind are set again or the network is destroyed; NULL with "" in
 * oscnet_last_error() when none are recorded. Returns NULL with a message for a null handle, an
 * unknown kind or an index out of the width. A name read from a file that holds \u0000 ends there.
 */
OSCNET_API const char* OSCNET_CALL oscnet_get_name(const oscnet_network* net, int kind, int index);

/*
 * The status of the calling thread's latest handle function call, as oscnet_last_error() gives
 * its message: OSCNET_OK when it succeeded, otherwise why it failed (OSCNET_ERROR_ARGUMENT,
 * OSCNET_ERROR_MEMORY, OSCNET_ERROR_FILE), also for the functions that return a handle, a name or
 * a loss. Never fails; the default network's functions leave it alone.
 */
OSCNET_API int OSCNET_CALL oscnet_last_status(void);

/* Diagnostic: prints "I am here!" on its own line and returns first - second (wrapping). */
OSCNET_API int OSCNET_CALL myAdd(int first, int second);

#ifdef __cplusplus
}
#endif

#endif /* OSCNET_H */
