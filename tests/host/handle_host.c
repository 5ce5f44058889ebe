/* A C host of the network handles, linked to the shared library: the worked example, blocks of
 * rows against rows one by one, every refusal with its message, and two networks side by side. */
#define _POSIX_C_SOURCE 200809L

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "oscnet.h"

#include "check.h"

/* Whether the calling thread's last message contains `words`. */
static int message_says(const char* words) {
  const char* message = oscnet_last_error();
  return message != NULL && strstr(message, words) != NULL;
}

static void check_worked_example(void) {
  /* 2 inputs, 2 rectifier units, 1 output: every sum is exact in any order. */
  const int units[1] = {2}, codes[1] = {0};
  const double start[9] = {1.0, 0.5, -2.0, 1.0, 0.25, 0.5, 2.0, 3.0, -0.5};
  const double x[2] = {0.5, -0.25}, target[1] = {0.25};
  double y[1] = {0.0}, weights[9];
  oscnet_network* net = oscnet_create(2, 1, 1, units, codes, 1u);
  CHECK(net != NULL);
  if (net == NULL) return;
  CHECK(oscnet_input_size(net) == 2 && oscnet_output_size(net) == 1);
  CHECK(oscnet_weights_count(net) == 9);
  CHECK(oscnet_set_weights(net, start, 9) == 9);
  CHECK(oscnet_predict(net, x, y) == OSCNET_OK && y[0] == 0.75);
  CHECK(oscnet_train(net, x, target, 1, 0.125, OSCNET_GRADIENT_DESCENT) == 0.25);
  CHECK(oscnet_get_weights(net, weights, 9) == 9);
  CHECK(weights[0] == 0.875 && weights[1] == 0.5625 && weights[4] == 0.0 &&
        weights[6] == 1.921875 && weights[8] == -0.625);
  oscnet_destroy(net);
}

static void check_rows_at_once(void) {
  const int units[2] = {40, 6}, codes[2] = {3, 3};
  double x[50 * 5], together[50 * 2], single[2];
  int r, same = 1;
  oscnet_network* a = oscnet_create(5, 2, 2, units, codes, 9u);
  oscnet_network* b = oscnet_create(5, 2, 2, units, codes, 9u);
  CHECK(a != NULL && b != NULL);
  if (a == NULL || b == NULL) return;
  for (r = 0; r < 50 * 5; ++r) x[r] = sin(r * 0.7) * 1.4;
  CHECK(oscnet_predict_rows(a, x, 50, together) == OSCNET_OK);
  for (r = 0; r < 50; ++r) {
    CHECK(oscnet_predict(b, x + 5 * r, single) == OSCNET_OK);
    same = same && memcmp(single, together + 2 * r, sizeof single) == 0;
  }
  CHECK(same);
  oscnet_destroy(a);
  oscnet_destroy(b);
}

static void check_refusals(void) {
  const int units[1] = {3}, codes[1] = {1};
  double row[3] = {0.1, 0.2, 0.3}, out[3] = {1.0, 1.0, 1.0};
  oscnet_network* net;
  CHECK(oscnet_create(0, 1, 1, units, codes, 0u) == NULL && message_says("input_size"));
  CHECK(oscnet_create(2, 1, 1, NULL, codes, 0u) == NULL && message_says("layer_units is NULL"));
  CHECK(oscnet_input_size(NULL) == -1 && message_says("oscnet_input_size: net is NULL"));
  CHECK(isnan(oscnet_train(NULL, row, row, 1, 0.1, 0)) && message_says("oscnet_train"));
  CHECK(oscnet_predict(NULL, row, out) == OSCNET_ERROR_ARGUMENT && out[0] == 1.0);
  CHECK(oscnet_reset_optimizer(NULL) == OSCNET_ERROR_ARGUMENT);
  CHECK(oscnet_weights_count(NULL) == -1);
  oscnet_destroy(NULL);

  net = oscnet_create(3, 2, 1, units, codes, 0u);
  CHECK(net != NULL);
  if (net == NULL) return;
  CHECK(isnan(oscnet_train(net, row, row, 0, 0.1, 0)) &&
        message_says("oscnet_train: iterations must be at least 1, got 0"));
  CHECK(isnan(oscnet_train(net, row, row, 1, 0.1, 7)) && message_says("optimizer_code"));
  CHECK(oscnet_predict(net, NULL, out) == OSCNET_ERROR_ARGUMENT && isnan(out[0]) && isnan(out[1]) &&
        out[2] == 1.0);
  CHECK(oscnet_predict_rows(net, row, -5, out) == OSCNET_ERROR_ARGUMENT &&
        message_says("row_count must be at least 0, got -5"));
  CHECK(oscnet_get_weights(net, out, 3) == -1 && message_says("n must be the weights count"));
  CHECK(oscnet_set_weights(net, NULL, oscnet_weights_count(net)) == -1 && message_says("in is"));
  /* A call that succeeds leaves no message behind from the failure before it. */
  CHECK(oscnet_reset_optimizer(net) == OSCNET_OK && strcmp(oscnet_last_error(), "") == 0);
  CHECK(oscnet_predict(NULL, row, out) == OSCNET_ERROR_ARGUMENT && message_says("net is NULL"));
  CHECK(oscnet_predict(net, row, out) == OSCNET_OK && strcmp(oscnet_last_error(), "") == 0);
  oscnet_destroy(net);
}

/* Under a 700 MB data-segment limit, a 6000 x 6000 network (about 1.1 GB of weights and their
 * copies) is refused up front by both families, with a message naming the limit, instead of being
 * built and then failing every training call. A small network still builds. In a child, so that
 * the limit binds nothing else. */
static void check_data_limit(void) {
  pid_t child;
  int status = 0;
  /* The variable holds the reason, which is printed. */
  const char* skip_reason = getenv("OSCNET_HOST_SKIP_ADDRESS_LIMIT");
  if (skip_reason != NULL) {
    printf("handle host: data-limit check skipped: %s\n",
           *skip_reason != '\0' ? skip_reason : "OSCNET_HOST_SKIP_ADDRESS_LIMIT is set");
    return;
  }
  fflush(NULL);
  child = fork();
  if (child == 0) {
    const struct rlimit cap = {700ul << 20, 700ul << 20};
    int units[1] = {6000}, codes[1] = {0}, inputs = 6000, outputs = 1, layers = 1;
    double row[6000] = {0.0}, target[1] = {0.0};
    int ok = setrlimit(RLIMIT_DATA, &cap) == 0;
    oscnet_network* net;
    ok = ok && !build_net(&layers, &inputs, &outputs, row, target, units, codes);
    ok = ok && oscnet_create(6000, 1, 1, units, codes, 1u) == NULL;
    if (!message_says("memory limit") || !message_says("RLIMIT_DATA")) {
      fprintf(stderr, "unexpected message: %s\n", oscnet_last_error());
      ok = 0;
    }
#if !defined(__SANITIZE_ADDRESS__) /* its shadow memory counts as data: nothing maps any more */
    units[0] = 60;
    net = oscnet_create(60, 1, 1, units, codes, 1u);
    ok = ok && net != NULL;
    oscnet_destroy(net);
#else
    (void)net;
#endif
    _exit(ok ? 0 : 1);
  }
  CHECK(child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0);
}

/* Lists one family of names, code by code until NULL, as a host would show them; returns how many
 * there are and checks that they are as the trainer and Python spell them. */
static int list_names(const char* family, const char* (*name_of)(int), const char* expected) {
  char listed[256] = "";
  int count = 0;
  const char* name;
  for (count = 0; (name = name_of(count)) != NULL; ++count) {
    if (strlen(listed) + strlen(name) + 2 < sizeof listed) {
      if (count > 0) strcat(listed, " ");
      strcat(listed, name);
    }
  }
  printf("%s: %s\n", family, listed);
  CHECK(strcmp(listed, expected) == 0);
  CHECK(name_of(-1) == NULL && name_of(count + 1000) == NULL);
  return count;
}

static void check_names(void) {
  CHECK(list_names("activations", oscnet_activation_name, "relu sigmoid tanh lee") == 4);
  CHECK(list_names("optimizers", oscnet_optimizer_name, "gd adagrad adam momentum") == 4);
  CHECK(list_names("losses", oscnet_loss_name, "squared_error softmax") == 2);
  CHECK(strcmp(oscnet_optimizer_name(OSCNET_ADAM), "adam") == 0);
  CHECK(strcmp(oscnet_optimizer_name(OSCNET_MOMENTUM), "momentum") == 0);
  CHECK(strcmp(oscnet_loss_name(OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY), "softmax") == 0);
}

/* The softmax through the exported functions: probabilities that sum to 1, trained on classes. */
static void check_softmax(void) {
  const int units[1] = {6}, codes[1] = {2};
  const double x[2] = {0.4, -0.3}, hot[3] = {0.0, 0.0, 1.0};
  double p[3] = {0.0, 0.0, 0.0};
  int step;
  double first = 0.0, last = 0.0;
  oscnet_network* net = oscnet_create(2, 3, 1, units, codes, 2u);
  CHECK(net != NULL);
  if (net == NULL) return;
  CHECK(oscnet_get_loss(net) == OSCNET_LOSS_SQUARED_ERROR);
  CHECK(oscnet_set_loss(net, OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY) == OSCNET_OK);
  CHECK(oscnet_get_loss(net) == OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY);
  CHECK(oscnet_predict(net, x, p) == OSCNET_OK);
  CHECK(fabs(p[0] + p[1] + p[2] - 1.0) < 1e-15 && p[2] > 0.0 && p[2] < 1.0);
  for (step = 0; step < 50; ++step) {
    last = oscnet_train(net, x, hot, 1, 0.05, OSCNET_ADAM);
    if (step == 0) first = last;
  }
  CHECK(first > 0.5 && last < 0.1 * first);
  CHECK(oscnet_predict(net, x, p) == OSCNET_OK && p[2] > 0.9);
  CHECK(oscnet_set_loss(net, 5) == OSCNET_ERROR_ARGUMENT && message_says("loss 5"));
  oscnet_destroy(net);
}

int main(void) {
  check_names();
  check_softmax();
  check_worked_example();
  check_rows_at_once();
  check_refusals();
  check_data_limit();
  if (failures != 0) {
    fprintf(stderr, "handle host: %d checks failed\n", failures);
    return 1;
  }
  printf("handle host: all checks passed\n");
  return 0;
}
