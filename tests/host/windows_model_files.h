/* Model files as a Windows host sees them: the handle and model-file exports looked up by name,
 * with the host's own signatures (long long sizes, as P/Invoke's long), a worked example saved
 * over an old file in the temporary folder and loaded back, and the refusals Windows has its own
 * code for: a folder, a missing file, a file the host holds open. Include after host_checks.h. */
#ifndef OSCNET_WINDOWS_MODEL_FILES_H
#define OSCNET_WINDOWS_MODEL_FILES_H

#include <stdio.h>
#include <string.h>
#include <windows.h>

typedef struct network network;
typedef network*(HOST_CDECL* create_fn)(int, int, int, const int*, const int*, unsigned);
typedef void(HOST_CDECL* destroy_fn)(network*);
typedef int(HOST_CDECL* set_weights_fn)(network*, const double*, int);
typedef int(HOST_CDECL* handle_predict_fn)(network*, const double*, double*);
typedef int(HOST_CDECL* save_fn)(const network*, const char*);
typedef network*(HOST_CDECL* load_fn)(const char*, unsigned);
typedef int(HOST_CDECL* save_buffer_fn)(const network*, char*, long long, long long*);
typedef network*(HOST_CDECL* load_buffer_fn)(const char*, long long, unsigned);
typedef int(HOST_CDECL* set_names_fn)(network*, int, const char* const*, int);
typedef const char*(HOST_CDECL* get_name_fn)(const network*, int, int);
typedef int(HOST_CDECL* status_fn)(void);
typedef const char*(HOST_CDECL* error_fn)(void);

struct model_exports {
  create_fn create;
  destroy_fn destroy;
  set_weights_fn set_weights;
  handle_predict_fn predict;
  save_fn save;
  load_fn load;
  save_buffer_fn save_buffer;
  load_buffer_fn load_buffer;
  set_names_fn set_names;
  get_name_fn get_name;
  status_fn last_status;
  error_fn last_error;
};

enum { kStatusArgument = -1, kStatusFile = -4, kNamesInputs = 0 };

/* The text of the worked example as Python's json module writes it. */
static const char kWorkedModel[] =
    "{\"format\": \"oscnet-weights\", \"version\": 1, \"inputs\": 2, \"outputs\": 1, \"layers\": "
    "[{\"units\": 2, \"activation\": \"relu\"}], \"input_names\": [\"x\", \"y\"], \"params\": "
    "[1.0, "
    "0.5, -2.0, 1.0, 0.25, 0.5, 2.0, 3.0, -0.5]}\n";

static int load_model_exports(library_handle library, struct model_exports* m) {
  int before = failures;
  LOAD_SYMBOL(library, m->create, "oscnet_create");
  LOAD_SYMBOL(library, m->destroy, "oscnet_destroy");
  LOAD_SYMBOL(library, m->set_weights, "oscnet_set_weights");
  LOAD_SYMBOL(library, m->predict, "oscnet_predict");
  LOAD_SYMBOL(library, m->save, "oscnet_save");
  LOAD_SYMBOL(library, m->load, "oscnet_load");
  LOAD_SYMBOL(library, m->save_buffer, "oscnet_save_buffer");
  LOAD_SYMBOL(library, m->load_buffer, "oscnet_load_buffer");
  LOAD_SYMBOL(library, m->set_names, "oscnet_set_names");
  LOAD_SYMBOL(library, m->get_name, "oscnet_get_name");
  LOAD_SYMBOL(library, m->last_status, "oscnet_last_status");
  LOAD_SYMBOL(library, m->last_error, "oscnet_last_error");
  CHECK(m->create != NULL && m->destroy != NULL && m->set_weights != NULL && m->predict != NULL);
  CHECK(m->save != NULL && m->load != NULL && m->save_buffer != NULL && m->load_buffer != NULL);
  CHECK(m->set_names != NULL && m->get_name != NULL && m->last_status != NULL);
  CHECK(m->last_error != NULL);
  return failures == before;
}

/* Whether the latest call failed with `status` and a message holding `words`. */
static int model_failed(const struct model_exports* m, int status, const char* words) {
  return m->last_status() == status && strstr(m->last_error(), words) != NULL;
}

static void check_model_files(library_handle library) {
  struct model_exports m;
  const int units[1] = {2}, codes[1] = {0};
  const double weights[9] = {1.0, 0.5, -2.0, 1.0, 0.25, 0.5, 2.0, 3.0, -0.5};
  const char* names[2] = {"x", "y"};
  const double x[2] = {0.5, -0.25};
  double y[1] = {0.0};
  char folder[MAX_PATH], path[MAX_PATH + 64], pattern[MAX_PATH + 64], text[512];
  long long length = 0;
  network *net, *loaded, *from_text;
  FILE* old;
  HANDLE held;
  WIN32_FIND_DATAA found;
  HANDLE search;
  int left = 0;
  if (!load_model_exports(library, &m)) return;

  net = m.create(2, 1, 1, units, codes, 1u);
  CHECK(net != NULL);
  if (net == NULL) return;
  CHECK(m.set_weights(net, weights, 9) == 9);
  CHECK(m.set_names(net, kNamesInputs, names, 2) == 0);
  CHECK(m.save_buffer(net, NULL, 0, &length) == 0 && length == (long long)strlen(kWorkedModel));
  CHECK(m.save_buffer(net, text, (long long)sizeof text, &length) == 0);
  CHECK(strcmp(text, kWorkedModel) == 0);

  /* Saved over an old file, loaded back: the same text, the same prediction. */
  CHECK(GetTempPathA(MAX_PATH, folder) > 0);
  snprintf(path, sizeof path, "%swindows_host_model.json", folder);
  old = fopen(path, "wb");
  CHECK(old != NULL);
  if (old != NULL) {
    fputs("the old file", old);
    fclose(old);
  }
  CHECK(m.save(net, path) == 0);
  loaded = m.load(path, 7u);
  CHECK(loaded != NULL && m.last_status() == 0);
  if (loaded != NULL) {
    CHECK(m.predict(loaded, x, y) == 0 && y[0] == 0.75);
    CHECK(m.get_name(loaded, kNamesInputs, 1) != NULL &&
          strcmp(m.get_name(loaded, kNamesInputs, 1), "y") == 0);
    m.destroy(loaded);
  }
  from_text = m.load_buffer(kWorkedModel, (long long)strlen(kWorkedModel), 7u);
  CHECK(from_text != NULL);
  m.destroy(from_text);

  /* A file the host holds open without sharing cannot be replaced: refused, and kept. */
  held = CreateFileA(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  CHECK(held != INVALID_HANDLE_VALUE);
  CHECK(m.save(net, path) == kStatusFile && model_failed(&m, kStatusFile, "cannot write"));
  CHECK(m.load(path, 7u) == NULL && model_failed(&m, kStatusFile, "cannot read"));
  CloseHandle(held);

  /* Refusals: a folder, a missing file, a text that is no model. */
  CHECK(m.load(folder, 1u) == NULL && model_failed(&m, kStatusFile, "it is a directory"));
  CHECK(m.save(net, folder) == kStatusFile && model_failed(&m, kStatusFile, "it is a directory"));
  snprintf(pattern, sizeof pattern, "%sno_such_model.json", folder);
  CHECK(m.load(pattern, 1u) == NULL && model_failed(&m, kStatusFile, "cannot read"));
  CHECK(m.load_buffer("{\"format\": 1}", 13, 1u) == NULL &&
        model_failed(&m, kStatusArgument, "not a valid oscnet weights file"));

  /* Nothing but the file itself is left beside it ("NAME.*" matches NAME too, on Windows). */
  snprintf(pattern, sizeof pattern, "%swindows_host_model.json.*", folder);
  search = FindFirstFileA(pattern, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (strcmp(found.cFileName, "windows_host_model.json") != 0) {
        fprintf(stderr, "left behind: %s\n", found.cFileName);
        ++left;
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  CHECK(left == 0);
  CHECK(DeleteFileA(path) != 0);
  m.destroy(net);
}

#endif /* OSCNET_WINDOWS_MODEL_FILES_H */
