/* A host application built against an installed vstudio: host BACKEND_URL
 * FRESH_FOLDER. Prints "version X" with the library's version, then loads
 * the demo room through the C API until the studio starts, and presses the
 * exit button. The library finds its program files from its own folder.
 * Exits 0 when the studio started and the exit reached the host. */

#include <vstudio/vstudio.h>

#include <stdio.h>
#include <string.h>

typedef struct {
  int awake, started, exits, frames;
} Heard;

static void OnHostCall(const char* method, const char* const* args, size_t count, void* user) {
  Heard* heard = (Heard*)user;
  printf("host call %s%s%s\n", method, count > 0 ? " " : "", count > 0 ? args[0] : "");
  if (strcmp(method, "UnityAndroidAwake") == 0) heard->awake++;
  if (strcmp(method, "UnityAndroidStart") == 0) heard->started++;
  if (strcmp(method, "UnityGetExitAndroid") == 0) heard->exits++;
}

/* A minute of frames at most for each phase. */
static int UntilAwake(void* user) { Heard* h = (Heard*)user; return h->awake > 0 || ++h->frames > 120 * 60; }
static int UntilStart(void* user) { Heard* h = (Heard*)user; return h->started > 0 || ++h->frames > 120 * 60; }

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: host BACKEND_URL FRESH_FOLDER\n");
    return 1;
  }
  printf("version %s\n", vstudio_version());
  char settings[2048], launch[2048], err[512];
  snprintf(settings, sizeof settings, "{\"backend\": \"%s\", \"dataDir\": \"%s/data\"}", argv[1], argv[2]);
  Heard heard = {0};
  vstudio_runtime* rt = vstudio_create(settings, OnHostCall, &heard, err, sizeof err);
  if (!rt) {
    fprintf(stderr, "vstudio_create: %s\n", err);
    return 1;
  }
  vstudio_run(rt, 120, UntilAwake, &heard);
  snprintf(launch, sizeof launch,
           "{\"token\": \"demo-token\", \"tokenLabel\": \"Authorization\", \"roomId\": \"1001\", "
           "\"path\": \"%s/device\"}",
           argv[2]);
  vstudio_send_message(rt, "LoadScene", "Model_url", launch);
  heard.frames = 0;
  vstudio_run(rt, 120, UntilStart, &heard);
  vstudio_send_message(rt, "OutScene", "GetExit", NULL);
  vstudio_destroy(rt);
  if (heard.awake != 1 || heard.started != 1 || heard.exits != 1) {
    fprintf(stderr, "heard UnityAndroidAwake %d, UnityAndroidStart %d, UnityGetExitAndroid %d times\n", heard.awake,
            heard.started, heard.exits);
    return 1;
  }
  return 0;
}
