/* The smallest host: strict C99, which loads the real shared library and talks to it. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zedavudav.h"

typedef char* StartFunction(const char*, bool, bool, const char*, ZedavudavLogCallback,
                            ZedavudavEventCallback, const char*);
typedef char* RequestFunction(const char*, const char*, int, const char*);

static void Check(bool holds, const char* what) {
  if (holds) return;
  fprintf(stderr, "failed: %s\n", what);
  exit(EXIT_FAILURE);
}

/* ISO C has no cast from an object pointer to a function pointer. */
static void LookUp(void* library, const char* name, void* function) {
  void* symbol = dlsym(library, name);
  Check(symbol != NULL, name);
  memcpy(function, &symbol, sizeof symbol);
}

static void PrintLine(const char* level, const char* message) { printf("%s %s\n", level, message); }

int main(int argc, char** argv) {
  StartFunction* start;
  RequestFunction* request;
  void* library;
  char* reply;

  Check(argc == 2, "one argument, the library's path");
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  Check(library != NULL, dlerror());
  LookUp(library, "InitAndStart", &start);
  LookUp(library, "DoNative", &request);
  Check(dlsym(library, "sqlite3_open_v2") != NULL, "SQLite is reachable through the handle");

  reply = start("ZGF0YQ==" /* data */, false, false, "1.0", PrintLine, NULL, NULL);
  Check(reply != NULL && reply[0] == '\0', "the start succeeds");
  free(reply);

  /* The library stays loaded, and started. */
  Check(dlclose(library) == 0, "dlclose");
  Check(dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) != NULL, "the library is still loaded");
  reply = request("GetDevavuzBuild", NULL, 0, NULL);
  Check(reply != NULL && reply[0] == 'C', "the reply begins with an integer in field 1");
  free(reply);
  return EXIT_SUCCESS;
}
