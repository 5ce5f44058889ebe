/* A C host of model files, linked to the shared library: loads a model that oscnet-train --save
 * wrote and predicts, bit for bit, what oscnet-train --predict wrote for the same rows, finding
 * the rows' columns by the input names the model records; then saves the model again, to a file
 * and to memory, and checks that what it loads back writes the same text and predicts the same.
 * Usage: model_host MODEL.json PREDICTED.csv COPY.json  (COPY.json: where to save the copy)
 * PREDICTED.csv is the trainer's output: a header, the input columns, then a column per output
 * (named by the model's target names), or the predicted class's label under any other name. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "oscnet.h"

#include "check.h"

enum { kMaxColumns = 64, kMaxLine = 4096 };

/* One line of the CSV cut at its commas, in place; returns the number of cells. */
static int cut_cells(char* line, char** cells) {
  int count = 0;
  char* cell = line;
  for (;;) {
    char* comma = strchr(cell, ',');
    if (count == kMaxColumns) return -1;
    cells[count++] = cell;
    if (comma == NULL) break;
    *comma = '\0';
    cell = comma + 1;
  }
  cell = cells[count - 1];
  cell[strcspn(cell, "\r\n")] = '\0';
  return count;
}

static int column_named(char* const* header, int columns, const char* name) {
  int c;
  for (c = 0; c < columns; ++c) {
    if (strcmp(header[c], name) == 0) return c;
  }
  return -1;
}

static int largest(const double* values, int count) {
  int best = 0, j;
  for (j = 1; j < count; ++j) best = values[j] > values[best] ? j : best;
  return best;
}

/* The model's text through the two calls, in memory the caller frees; NULL on failure. */
static char* text_of(const oscnet_network* net, long long* length) {
  char* text;
  if (oscnet_save_buffer(net, NULL, 0, length) != OSCNET_OK) return NULL;
  text = malloc((size_t)*length + 1);
  if (text != NULL && oscnet_save_buffer(net, text, *length + 1, length) != OSCNET_OK) {
    free(text);
    return NULL;
  }
  return text;
}

/* Checks one row of the trainer's predictions against `net` and the copies; 1 when it matches. */
static int row_matches(oscnet_network* const* nets, int net_count, char* const* header,
                       char* const* cells, int columns, int* classes_seen) {
  int inputs = oscnet_input_size(nets[0]), outputs = oscnet_output_size(nets[0]);
  double x[kMaxColumns], y[kMaxColumns], other[kMaxColumns];
  int i, j, n, matches = 1;
  const char* class_name = oscnet_get_name(nets[0], OSCNET_NAMES_CLASSES, 0);
  for (i = 0; i < inputs; ++i) {
    const char* name = oscnet_get_name(nets[0], OSCNET_NAMES_INPUTS, i);
    int column = name != NULL ? column_named(header, columns, name) : -1;
    if (column < 0) return 0;
    x[i] = strtod(cells[column], NULL);
  }
  if (oscnet_predict(nets[0], x, y) != OSCNET_OK) return 0;
  for (n = 1; n < net_count; ++n) {
    if (oscnet_predict(nets[n], x, other) != OSCNET_OK) return 0;
    matches = matches && memcmp(y, other, (size_t)outputs * sizeof y[0]) == 0;
  }
  if (class_name != NULL) {
    /* The label of the largest output, in the trainer's last column. */
    const char* label = oscnet_get_name(nets[0], OSCNET_NAMES_CLASSES, largest(y, outputs));
    *classes_seen |= 1 << largest(y, outputs);
    return matches && label != NULL && strcmp(label, cells[columns - 1]) == 0;
  }
  for (j = 0; j < outputs; ++j) {
    const char* target = oscnet_get_name(nets[0], OSCNET_NAMES_TARGETS, j);
    int column = target != NULL ? column_named(header, columns, target) : -1;
    /* Written in the shortest form that reads back as the same double. */
    matches = matches && column >= 0 && strtod(cells[column], NULL) == y[j];
  }
  return matches;
}

int main(int argc, char** argv) {
  char line[kMaxLine], header_line[kMaxLine], *header[kMaxColumns], *cells[kMaxColumns];
  oscnet_network* nets[3] = {NULL, NULL, NULL};
  char *text = NULL, *copied_text = NULL;
  long long length = 0, copied_length = 0;
  int columns, rows = 0, matched = 0, classes_seen = 0;
  FILE* predicted;
  if (argc != 4) {
    fprintf(stderr, "usage: model_host MODEL.json PREDICTED.csv COPY.json\n");
    return 2;
  }
  nets[0] = oscnet_load(argv[1], 1u);
  if (nets[0] == NULL) {
    fprintf(stderr, "model host: %s (status %d)\n", oscnet_last_error(), oscnet_last_status());
    return 1;
  }
  CHECK(oscnet_get_name(nets[0], OSCNET_NAMES_INPUTS, 0) != NULL);

  /* The same model through a file of the host's and through memory. */
  CHECK(oscnet_save(nets[0], argv[3]) == OSCNET_OK);
  nets[1] = oscnet_load(argv[3], 1u);
  text = text_of(nets[0], &length);
  CHECK(text != NULL && nets[1] != NULL);
  if (text == NULL || nets[1] == NULL) return 1;
  nets[2] = oscnet_load_buffer(text, length, 1u);
  CHECK(nets[2] != NULL);
  if (nets[2] == NULL) return 1;
  copied_text = text_of(nets[2], &copied_length);
  CHECK(copied_text != NULL && copied_length == length &&
        memcmp(text, copied_text, (size_t)length) == 0);

  predicted = fopen(argv[2], "r");
  CHECK(predicted != NULL);
  if (predicted == NULL || fgets(header_line, sizeof header_line, predicted) == NULL) return 1;
  columns = cut_cells(header_line, header);
  CHECK(columns > 0);
  while (columns > 0 && fgets(line, sizeof line, predicted) != NULL) {
    CHECK(cut_cells(line, cells) == columns);
    ++rows;
    matched += row_matches(nets, 3, header, cells, columns, &classes_seen);
  }
  fclose(predicted);
  CHECK(rows > 0);
  CHECK(matched == rows);
  printf("model host: %d of %d rows predicted as oscnet-train predicted them", matched, rows);
  if (oscnet_get_name(nets[0], OSCNET_NAMES_CLASSES, 0) != NULL) {
    int kinds = 0;
    for (; classes_seen != 0; classes_seen &= classes_seen - 1) ++kinds;
    printf(" (%d classes among them)", kinds);
  }
  printf("\n");

  remove(argv[3]);
  free(text);
  free(copied_text);
  oscnet_destroy(nets[0]);
  oscnet_destroy(nets[1]);
  oscnet_destroy(nets[2]);
  if (failures > 0) fprintf(stderr, "model host: %d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
