/* The waiting drive call and the in-process backend simulator of the C API:
 * capi_wait_test FRESH_FOLDER ROOMS_FILE, ROOMS_FILE holding the demo room.
 * Exits 0 when every check passed, 1 when one failed. */

#include <vstudio/vstudio.h>

#include <stdio.h>
#include <string.h>

/* At 1/60 s a frame, 3600 idle frames come to one minute of runtime time. */
#define kMaxIdleFrames (60 * 60)
/* A far larger cap on the frames with work pending, so a download that never finishes still ends
   the loop. */
#define kMaxBusyFrames (200 * 1000)

/* Counts of the host calls received. The runtime gets its address as the user pointer, so it has
   to stay alive until vstudio_destroy. */
typedef struct {
  int awake, started, notices, exits;
} Heard;

/* Runs inside calls into the runtime. args[0] is read only when count is above zero, so a call
   without arguments prints just its name. */
static void OnHostCall(const char* method, const char* const* args, size_t count, void* user) {
  Heard* heard = (Heard*)user;
  printf("host call %s%s%s\n", method, count > 0 ? " " : "", count > 0 ? args[0] : "");
  heard->awake += strcmp(method, "UnityAndroidAwake") == 0;
  heard->started += strcmp(method, "UnityAndroidStart") == 0;
  heard->notices += strcmp(method, "UnityAppNotice") == 0;
  heard->exits += strcmp(method, "UnityGetExitAndroid") == 0;
}

/* Decides the exit code at the end of main. */
static int failures = 0;

/* Records a failure and goes on, so one run reports several. Where later steps depend on the
   result, the caller has to return by itself, as main does when a backend is NULL. */
static void Check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    failures++;
  }
}

/* Waiting ticks until *heard turns nonzero. Only the frames that began with
 * nothing pending count towards the bound: how many frames a download takes
 * depends on the machine. The busy frames seen go to *busyFrames. */
static int Until(vstudio_runtime* rt, const int* heard, int* busyFrames) {
  int idle = 0, busy = 0;
  while (!*heard && idle < kMaxIdleFrames && busy < kMaxBusyFrames) {
    /* Asked before the tick, so a frame counts by the state it began in, even if its work finishes
       during the tick. */
    if (vstudio_busy(rt)) {
      busy++;
    } else {
      idle++;
    }
    /* A refused tick ends the wait as a failure at once, and the busy frames seen so far are not
       added to the caller's count. */
    if (vstudio_tick_wait(rt, 1.0 / 60.0, 50) != VSTUDIO_OK) return 0;
  }
  /* Adds to the caller's count instead of setting it, so the caller must start it at zero. */
  if (busyFrames) *busyFrames += busy;
  /* The loop also ends at either bound, so the counter is read again to tell success from giving
     up. */
  return *heard != 0;
}

/* Gives no sign when the file cannot be opened. The garbled and empty cases would then be expected
   to fail, since the reason they look for is about the contents. */
static void WriteFile(const char* path, const char* text) {
  FILE* f = fopen(path, "w");
  if (!f) return;
  fputs(text, f);
  fclose(f);
}

/* Rooms files that cannot be used: a code, a reason naming the file, no backend. */
static void CheckBadRoomsFiles(const char* folder) {
  static const struct {
    const char* name;
    const char* text; /* NULL: the file does not exist */
    const char* reason;
  } kCases[] = {
      {"missing.json", NULL, "cannot be read"},
      {"garbled.json", "{\"rooms\": [", "is not JSON"},
      {"empty.json", "{}", "\"rooms\" list"},
      {".", NULL, "cannot be read"}, /* a folder */
  };
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    char path[1024], err[512];
    snprintf(path, sizeof path, "%s/%s", folder, kCases[i].name);
    if (kCases[i].text) WriteFile(path, kCases[i].text);
    vstudio_backend* backend = (vstudio_backend*)&failures; /* must be overwritten */
    int code = vstudio_backend_start(path, &backend, err, sizeof err);
    printf("%s: %d, %s\n", kCases[i].name, code, err);
    Check(code == VSTUDIO_BACKEND_FAILED, "an unusable rooms file fails with its code");
    Check(backend == NULL, "and gives no backend");
    Check(strstr(err, path) != NULL && strstr(err, kCases[i].reason) != NULL, "and the reason names the file");
    vstudio_backend_stop(backend);
  }
  /* Too short for the reason on purpose: seven characters and the terminator fit, so the expected
     length is 7. */
  char err[8];
  Check(vstudio_backend_start(NULL, NULL, err, sizeof err) == VSTUDIO_BAD_ARGUMENT, "no place for the backend");
  Check(strlen(err) == sizeof err - 1, "a long reason is cut to the buffer, terminated");
  Check(strcmp(vstudio_backend_url(NULL), "") == 0, "no backend has no address");
  vstudio_backend_stop(NULL);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: capi_wait_test FRESH_FOLDER ROOMS_FILE\n");
    return 1;
  }
  const char* folder = argv[1];
  char settings[2048], launch[2048], err[512];
  CheckBadRoomsFiles(folder);

  /* Two simulators at once, each on a port of its own. */
  vstudio_backend* demo = NULL;
  vstudio_backend* backend = NULL;
  /* A NULL path selects the built-in demo room, so this backend needs no file. */
  Check(vstudio_backend_start(NULL, &demo, err, sizeof err) == VSTUDIO_OK && demo != NULL, "the demo room's backend");
  Check(vstudio_backend_start(argv[2], &backend, err, sizeof err) == VSTUDIO_OK && backend != NULL,
        "a backend from a rooms file");
  if (!demo || !backend) {
    fprintf(stderr, "%s\n", err);
    return 1;
  }
  const char* url = vstudio_backend_url(backend);
  printf("backends on %s and %s\n", vstudio_backend_url(demo), url);
  /* 17 is the length of the prefix up to and including the colon, so the port is left out of the
     comparison. */
  Check(strncmp(url, "http://127.0.0.1:", 17) == 0, "the backend listens on loopback");
  Check(strcmp(url, vstudio_backend_url(demo)) != 0, "on a port of its own");
  /* Stopped before the runtime exists. Everything below relies on the second backend still serving
     after the first has gone. */
  vstudio_backend_stop(demo);

  Heard heard = {0};
  snprintf(settings, sizeof settings, "{\"backend\": \"%s\", \"dataDir\": \"%s/data\"}", url, folder);
  vstudio_runtime* rt = vstudio_create(settings, OnHostCall, &heard, err, sizeof err);
  if (!rt) {
    fprintf(stderr, "vstudio_create: %s\n", err);
    vstudio_backend_stop(backend);
    return 1;
  }
  Check(vstudio_tick_wait(NULL, 1.0 / 60.0, 20) == VSTUDIO_BAD_ARGUMENT, "a NULL runtime is refused");
  Check(vstudio_busy(NULL) == 0, "a NULL runtime is not busy");
  /* -1 here and 10001 below are the nearest values outside the accepted range, so both ends are
     pinned. */
  Check(vstudio_tick_wait(rt, 1.0 / 60.0, -1) == VSTUDIO_BAD_ARGUMENT && strstr(vstudio_last_error(rt), "0 to 10000"),
        "a negative wait is refused, naming the range");
  Check(vstudio_tick_wait(rt, 1.0 / 60.0, 10001) == VSTUDIO_BAD_ARGUMENT, "a wait past ten seconds is refused");
  Check(vstudio_busy(rt) == 0, "nothing is pending before the launch");

  /* The launch message is sent only after the runtime has reported awake. */
  Check(Until(rt, &heard.awake, NULL), "UnityAndroidAwake with waiting ticks");
  snprintf(launch, sizeof launch,
           "{\"token\": \"demo-token\", \"tokenLabel\": \"Authorization\", \"roomId\": \"1001\", "
           "\"path\": \"%s/device\"}",
           folder);
  Check(vstudio_send_message(rt, "LoadScene", "Model_url", launch) == VSTUDIO_OK, "the launch JSON is delivered");
  int busyFrames = 0;
  Check(Until(rt, &heard.started, &busyFrames), "UnityAndroidStart with waiting ticks");
  /* Without this, a vstudio_busy that returned 0 throughout could still pass the wait above. */
  Check(busyFrames > 0, "the ticks saw the downloads pending");
  Check(heard.notices == 0, "no notice on the way");
  /* The left side runs first, so exits is read after the message. No tick lies between them: the
     host call has to arrive within vstudio_send_message itself. */
  Check(vstudio_send_message(rt, "OutScene", "GetExit", NULL) == VSTUDIO_OK && heard.exits == 1,
        "the exit reaches the host");
  /* The runtime goes before the backend it was given as its server. */
  vstudio_destroy(rt);
  vstudio_backend_stop(backend);
  printf("%d frames waited on pending work, %d failures\n", busyFrames, failures);
  return failures == 0 ? 0 : 1;
}
