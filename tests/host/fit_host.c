/* A C host of the library alone, beside oscnet-train: what the trainer does through the library
 * a host does with the same calls.
 *
 *   fit_host fit DATA.csv TRAINED.json SEED OPTIONS
 *     fits a network of TRAINED.json's layers, made with SEED, on every row of DATA.csv (a header,
 *     then numbers; the last column the target) with oscnet_fit and OPTIONS, and checks that its
 *     weights are those of TRAINED.json, bit for bit.
 *   fit_host predict MODEL.json ROWS.csv SEED
 *     loads MODEL.json with SEED and prints, for each row of ROWS.csv (a header, then the inputs),
 *     its outputs (%.17g, comma-separated), or the name of the likeliest class when the model
 *     records class names.
 *
 * Exits 0 when done and the checks pass, 1 otherwise, with the reason on standard error. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "oscnet.h"

enum { kMaxLine = 65536 };

/* The numbers of a CSV file after its header row, row after row; *columns is the width of the
 * first row. Returns NULL, with a message, for a file that cannot be read or ragged rows. */
static double* read_rows(const char* path, int* rows, int* columns) {
  static char line[kMaxLine];
  FILE* file = fopen(path, "r");
  double* cells = NULL;
  size_t count = 0;
  size_t capacity = 0;
  *rows = 0;
  *columns = 0;
  if (file == NULL || fgets(line, sizeof line, file) == NULL) {
    fprintf(stderr, "fit host: cannot read %s\n", path);
    if (file != NULL) fclose(file);
    return NULL;
  }
  while (fgets(line, sizeof line, file) != NULL) {
    int width = 0;
    char* at = line;
    if (line[0] == '\n' || line[0] == '\0') continue;
    for (;;) {
      char* end = NULL;
      const double value = strtod(at, &end);
      if (end == at) break;
      if (count == capacity) {
        double* grown;
        capacity = capacity == 0 ? 1024 : 2 * capacity;
        grown = (double*)realloc(cells, capacity * sizeof *cells);
        if (grown == NULL) {
          free(cells);
          fclose(file);
          fprintf(stderr, "fit host: out of memory reading %s\n", path);
          return NULL;
        }
        cells = grown;
      }
      cells[count++] = value;
      ++width;
      if (*end != ',') break;
      at = end + 1;
    }
    if (*rows == 0) *columns = width;
    if (width != *columns || width == 0) {
      fprintf(stderr, "fit host: %s: row %d has %d numbers, not %d\n", path, *rows + 1, width,
              *columns);
      free(cells);
      fclose(file);
      return NULL;
    }
    ++*rows;
  }
  fclose(file);
  return cells;
}

/* The activation code that oscnet_activation_name names `name`; -1 for none ("none"). */
static int activation_code(const char* name) {
  int code;
  for (code = 0; oscnet_activation_name(code) != NULL; ++code) {
    if (strcmp(oscnet_activation_name(code), name) == 0) return code;
  }
  return -1;
}

static int fit_and_compare(const char* data_path, const char* trained_path, unsigned seed,
                           const char* options) {
  int rows, columns, layers, layer, r, count, status, result = 1;
  int units[64], codes[64];
  double *cells, *inputs, *targets, *ours = NULL, *theirs = NULL;
  oscnet_network *trained, *net = NULL;

  trained = oscnet_load(trained_path, seed);
  if (trained == NULL) {
    fprintf(stderr, "fit host: %s\n", oscnet_last_error());
    return 1;
  }
  cells = read_rows(data_path, &rows, &columns);
  layers = oscnet_layer_count(trained);
  if (cells == NULL || layers < 1 || layers > 64 || columns < 2) goto done;
  for (layer = 0; layer < layers; ++layer) {
    units[layer] = oscnet_layer_units(trained, layer);
    codes[layer] = activation_code(oscnet_layer_activation(trained, layer));
  }
  /* Inputs and targets apart, as oscnet_fit takes them. */
  inputs = (double*)malloc((size_t)rows * (size_t)(columns - 1) * sizeof *inputs);
  targets = (double*)malloc((size_t)rows * sizeof *targets);
  if (inputs == NULL || targets == NULL) {
    free(inputs);
    free(targets);
    goto done;
  }
  for (r = 0; r < rows; ++r) {
    memcpy(inputs + (size_t)r * (size_t)(columns - 1), cells + (size_t)r * (size_t)columns,
           (size_t)(columns - 1) * sizeof *inputs);
    targets[r] = cells[(size_t)r * (size_t)columns + (size_t)(columns - 1)];
  }
  net = oscnet_create(columns - 1, 1, layers, units, codes, seed);
  status = net == NULL ? OSCNET_ERROR_ARGUMENT
                       : oscnet_fit(net, inputs, targets, rows, options, NULL, NULL);
  free(inputs);
  free(targets);
  if (status != OSCNET_OK) {
    fprintf(stderr, "fit host: the fit failed (%d): %s\n", status, oscnet_last_error());
    goto done;
  }
  count = oscnet_weights_count(net);
  if (count != oscnet_weights_count(trained)) {
    fprintf(stderr, "fit host: %d weights, the trainer's file holds %d\n", count,
            oscnet_weights_count(trained));
    goto done;
  }
  ours = (double*)malloc((size_t)count * sizeof *ours);
  theirs = (double*)malloc((size_t)count * sizeof *theirs);
  if (ours == NULL || theirs == NULL || oscnet_get_weights(net, ours, count) != count ||
      oscnet_get_weights(trained, theirs, count) != count) {
    goto done;
  }
  for (r = 0; r < count; ++r) {
    if (memcmp(&ours[r], &theirs[r], sizeof ours[r]) != 0) {
      fprintf(stderr, "fit host: weight %d is %.17g here, %.17g in %s\n", r, ours[r], theirs[r],
              trained_path);
      goto done;
    }
  }
  printf("fit host: the same %d weights as %s\n", count, trained_path);
  result = 0;
done:
  free(ours);
  free(theirs);
  free(cells);
  oscnet_destroy(net);
  oscnet_destroy(trained);
  return result;
}

static int predict(const char* model_path, const char* rows_path, unsigned seed) {
  int rows, columns, r, k, outputs, result = 1;
  double *cells, *predicted = NULL;
  oscnet_network* net = oscnet_load(model_path, seed);
  if (net == NULL) {
    fprintf(stderr, "fit host: %s\n", oscnet_last_error());
    return 1;
  }
  cells = read_rows(rows_path, &rows, &columns);
  outputs = oscnet_output_size(net);
  if (cells == NULL) goto done;
  if (columns != oscnet_input_size(net)) {
    fprintf(stderr, "fit host: %s has %d columns, the network %d inputs\n", rows_path, columns,
            oscnet_input_size(net));
    goto done;
  }
  predicted = (double*)malloc((size_t)rows * (size_t)outputs * sizeof *predicted);
  if (predicted == NULL || oscnet_predict_rows(net, cells, rows, predicted) != OSCNET_OK) goto done;
  for (r = 0; r < rows; ++r) {
    const double* row = predicted + (size_t)r * (size_t)outputs;
    if (oscnet_get_name(net, OSCNET_NAMES_CLASSES, 0) != NULL) {
      int likeliest = 0;
      for (k = 1; k < outputs; ++k) {
        if (row[k] > row[likeliest]) likeliest = k;
      }
      printf("%s\n", oscnet_get_name(net, OSCNET_NAMES_CLASSES, likeliest));
    } else {
      for (k = 0; k < outputs; ++k) printf(k == 0 ? "%.17g" : ",%.17g", row[k]);
      printf("\n");
    }
  }
  result = 0;
done:
  free(predicted);
  free(cells);
  oscnet_destroy(net);
  return result;
}

int main(int argc, char** argv) {
  if (argc == 6 && strcmp(argv[1], "fit") == 0) {
    return fit_and_compare(argv[2], argv[3], (unsigned)strtoul(argv[4], NULL, 10), argv[5]);
  }
  if (argc == 5 && strcmp(argv[1], "predict") == 0) {
    return predict(argv[2], argv[3], (unsigned)strtoul(argv[4], NULL, 10));
  }
  fprintf(stderr,
          "usage: fit_host fit DATA.csv TRAINED.json SEED OPTIONS\n"
          "       fit_host predict MODEL.json ROWS.csv SEED\n");
  return 1;
}
