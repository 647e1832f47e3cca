// Preloaded into ondaria by the window tests: writes the address the window
// opens, key included, to the file $ONDARIA_TEST_PAGE_URL_FILE names, so a
// test can call the bridge as the page does. The program itself prints nothing.
// With $ONDARIA_TEST_LOAD_INSTEAD the view opens that address instead (the
// page bench measures the window showing a blank page).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

void webkit_web_view_load_uri(void* view, const char* uri) {
  static void (*real)(void*, const char*);
  if (!real) real = (void (*)(void*, const char*))dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  const char* file = getenv("ONDARIA_TEST_PAGE_URL_FILE");
  if (file && *file) {
    // Written whole under another name, then renamed: a reader never sees half.
    char partial[4096];
    snprintf(partial, sizeof partial, "%s.partial", file);
    FILE* out = fopen(partial, "w");
    if (out) {
      fprintf(out, "%s\n", uri);
      if (fclose(out) == 0) rename(partial, file);
    }
  }
  const char* instead = getenv("ONDARIA_TEST_LOAD_INSTEAD");
  real(view, instead && *instead ? instead : uri);
}
