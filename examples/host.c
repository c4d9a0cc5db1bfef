/* The shortest host of the vstudio runtime: host FRESH_FOLDER. Serves the
 * demo room from the backend simulator in its own process, loads the room
 * through the C API until the studio starts, and presses the exit button.
 * Exits 0 when the studio started and the exit reached the host. */

#include <vstudio/vstudio.h>

#include <stdio.h>
#include <string.h>

static int awake, started, exits;

static void OnHostCall(const char* method, const char* const* args, size_t count, void* user) {
  (void)user;
  printf("host call %s%s%s\n", method, count > 0 ? " " : "", count > 0 ? args[0] : "");
  awake += strcmp(method, "UnityAndroidAwake") == 0;
  started += strcmp(method, "UnityAndroidStart") == 0;
  exits += strcmp(method, "UnityGetExitAndroid") == 0;
}

/* `text` as the inside of a JSON string into `out`; 0 when it does not fit. */
static int JsonText(const char* text, char* out, size_t size) {
  size_t n = 0;
  for (; *text; ++text) {
    unsigned char c = (unsigned char)*text;
    if (n + 7 > size) return 0;
    if (c == '"' || c == '\\') out[n++] = '\\';
    if (c < 0x20)
      n += (size_t)snprintf(out + n, size - n, "\\u%04x", c);
    else
      out[n++] = (char)c;
  }
  out[n] = '\0';
  return 1;
}

/* Frames back to back, each first waiting up to 20 ms for downloads and
 * unpacking; a minute of frames at most. */
static void Until(vstudio_runtime* rt, const int* heard) {
  for (int frame = 0; !*heard && frame < 60 * 60; ++frame) vstudio_tick_wait(rt, 1.0 / 60.0, 20);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: host FRESH_FOLDER\n");
    return 2;
  }
  char folder[1024], settings[2048], launch[2048], err[512];
  if (!JsonText(argv[1], folder, sizeof folder)) {
    fprintf(stderr, "host: the folder's path is too long\n");
    return 2;
  }
  printf("version %s\n", vstudio_version());
  vstudio_backend* backend;
  if (vstudio_backend_start(NULL, &backend, err, sizeof err) != VSTUDIO_OK) {
    fprintf(stderr, "vstudio_backend_start: %s\n", err);
    return 1;
  }
  snprintf(settings, sizeof settings, "{\"backend\": \"%s\", \"dataDir\": \"%s/data\"}", vstudio_backend_url(backend),
           folder);
  vstudio_runtime* rt = vstudio_create(settings, OnHostCall, NULL, err, sizeof err);
  if (!rt) {
    fprintf(stderr, "vstudio_create: %s\n", err);
    vstudio_backend_stop(backend);
    return 1;
  }
  Until(rt, &awake);
  snprintf(launch, sizeof launch,
           "{\"token\": \"demo-token\", \"tokenLabel\": \"Authorization\", \"roomId\": \"1001\", "
           "\"path\": \"%s/device\"}",
           folder);
  vstudio_send_message(rt, "LoadScene", "Model_url", launch);
  Until(rt, &started);
  vstudio_send_message(rt, "OutScene", "GetExit", NULL);
  vstudio_destroy(rt);
  vstudio_backend_stop(backend);
  if (awake != 1 || started != 1 || exits != 1) {
    fprintf(stderr, "heard UnityAndroidAwake %d, UnityAndroidStart %d, UnityGetExitAndroid %d times\n", awake,
            started, exits);
    return 1;
  }
  return 0;
}
