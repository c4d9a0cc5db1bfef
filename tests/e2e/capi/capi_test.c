/* Runs the loading scene through the C API against a backend that the
 * wrapper started: capi_test BACKEND_URL FRESH_FOLDER start|notice [RECORD],
 * the third word telling whether the backend serves the demo room (the studio
 * must start) or is unreachable (a notice must come); with RECORD the run is
 * recorded into that session file (the "record" setting). Exits 0 when every
 * check passed, 1 when one failed. */

#include <vstudio/vstudio.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Spelled as byte escapes, so the strcmp in OnHostCall compares the same bytes whatever character
   set the compiler assumes for the source. */
#define kAwakeText "\xe7\xa7\xbb\xe5\x8a\xa8\xe7\xab\xaf\xe5\x8f\xaf\xe4\xbb\xa5\xe4\xbc\xa0\xe5\x9c\xb0\xe5\x9d\x80\xe5\x95\xa6"
/* 3600 calls of an Until function. The cap ends a run whose awaited host call never comes, so the
   check after it fails instead of the test hanging. */
#define kMaxFrames (60 * 60)

/* Filled by OnHostCall and read by the Until functions and by main; all of them reach the same
   object through the `user` pointer. */
typedef struct {
  int awake;       /* UnityAndroidAwake calls with the expected text */
  int awakeOther;  /* UnityAndroidAwake calls with anything else */
  int notices;
  int started;
  int exits;
  int calls;
  /* Until calls that found nothing yet, not frames drawn; main sets it back to 0 before the second
     wait. */
  int frames;
} HostLog;

/* Prints the call and its arguments before sorting it, so the output also shows methods that no
   counter but `calls` covers. */
static void OnHostCall(const char* method, const char* const* args, size_t count, void* user) {
  HostLog* log = (HostLog*)user;
  log->calls++;
  printf("host call %s", method);
  for (size_t i = 0; i < count; ++i) printf(" [%s]", args[i]);
  printf("\n");
  if (strcmp(method, "UnityAndroidAwake") == 0) {
    /* The count is tested first, so args[0] is not read when the call has no arguments. */
    if (count == 1 && strcmp(args[0], kAwakeText) == 0) {
      log->awake++;
    } else {
      log->awakeOther++;
    }
  } else if (strcmp(method, "UnityAppNotice") == 0) {
    log->notices++;
  } else if (strcmp(method, "UnityAndroidStart") == 0) {
    log->started++;
  } else if (strcmp(method, "UnityGetExitAndroid") == 0) {
    log->exits++;
  }
}

/* Nonzero ends the run. A wrong text ends it too, so the check that follows fails at once rather
   than after the cap. Reaching the cap also gives nonzero, so the caller must look at the counters
   to tell which happened. */
static int UntilAwake(void* user) {
  HostLog* log = (HostLog*)user;
  return log->awake + log->awakeOther > 0 || ++log->frames > kMaxFrames;
}

static int UntilNotice(void* user) {
  HostLog* log = (HostLog*)user;
  return log->notices > 0 || ++log->frames > kMaxFrames;
}

/* A notice does not end this wait; main checks afterwards that none came. */
static int UntilStart(void* user) {
  HostLog* log = (HostLog*)user;
  return log->started > 0 || ++log->frames > kMaxFrames;
}

/* A failed check only counts here and the test goes on, so one run reports several failures; main
   turns the total into the exit code. */
static int failures = 0;

static void Check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    failures++;
  }
}

/* Creation must fail with a reason containing `needle`. */
static void ExpectCreateFails(const char* settings, const char* needle, const char* what) {
  HostLog log = {0};
  char err[512];
  vstudio_runtime* rt = vstudio_create(settings, OnHostCall, &log, err, sizeof err);
  Check(rt == NULL, what);
  Check(strstr(err, needle) != NULL, what);
  if (rt == NULL) printf("as expected: %s\n", err);
  /* On the expected path this passes NULL; it frees a runtime only when creation succeeded against
     expectation. */
  vstudio_destroy(rt);
}

/* The studio's current frame into a buffer with padded rows; the padding is left alone. */
static void CheckRenderFrame(vstudio_runtime* rt) {
  const int width = 1920, height = 1080;
  /* 7680 bytes of pixels and 16 of padding make 7696 a row, so a renderer that assumed tightly
     packed rows would write into the padding. */
  const size_t stride = (size_t)width * 4 + 16;
  uint8_t* rgba = (uint8_t*)malloc(stride * height);
  if (!rgba) {
    Check(0, "a frame buffer");
    return;
  }
  /* 7 differs from the 255 of an opaque alpha, so a pixel left undrawn shows up, and so does an
     overwritten padding byte. */
  memset(rgba, 7, stride * height);
  Check(vstudio_render_frame(rt, NULL, width, height, stride) == VSTUDIO_BAD_ARGUMENT, "a NULL buffer is refused");
  Check(vstudio_render_frame(rt, rgba, 1280, 720, stride) == VSTUDIO_BAD_ARGUMENT &&
            strstr(vstudio_last_error(rt), "1920 x 1080") != NULL,
        "a size other than the screen's is refused, naming the screen's");
  /* 7679 bytes, one less than a row of pixels needs. */
  Check(vstudio_render_frame(rt, rgba, width, height, (size_t)width * 4 - 1) == VSTUDIO_BAD_ARGUMENT,
        "a stride shorter than a row is refused");
  int code = vstudio_render_frame(rt, rgba, width, height, stride);
  Check(code == VSTUDIO_OK, "the current frame is rendered");
  if (code != VSTUDIO_OK) fprintf(stderr, "%s\n", vstudio_last_error(rt));
  /* Both flags start at 1 and are ANDed, so a single bad byte clears them for good. */
  int opaque = 1, padding = 1;
  for (int y = 0; y < height; y += 97) {
    /* Samples 12 rows by 22 columns, 264 pixels in all. The + 3 picks the alpha byte: x = 89, y =
       97 reads byte 97 * 7696 + 356 + 3 = 746871. */
    for (int x = 0; x < width; x += 89) opaque &= rgba[(size_t)y * stride + (size_t)x * 4 + 3] == 255;
    for (size_t i = (size_t)width * 4; i < stride; ++i) padding &= rgba[(size_t)y * stride + i] == 7;
  }
  Check(opaque, "every pixel of the frame is drawn, opaque");
  Check(padding, "the bytes past each row stay the caller's");
  Check(vstudio_render_frame(rt, rgba, width, height, stride) == VSTUDIO_OK, "and again, on the same renderer");
  free(rgba);
}

int main(int argc, char** argv) {
  /* The argument count comes first, so argv[3] is read only when it exists. */
  if ((argc != 4 && argc != 5) || (strcmp(argv[3], "start") != 0 && strcmp(argv[3], "notice") != 0)) {
    fprintf(stderr, "usage: capi_test BACKEND_URL FRESH_FOLDER start|notice [RECORD]\n");
    return 1;
  }
  const char* backend = argv[1];
  const char* folder = argv[2];
  int expectStart = strcmp(argv[3], "start") == 0;
  char settings[2048], launch[2048], path[1024];

  Check(strlen(vstudio_version()) > 0, "vstudio_version gives a version");

  /* Settings that cannot work fail with a clear reason. */
  ExpectCreateFails("{\"fps\": ", "does not parse", "settings that are not JSON");
  ExpectCreateFails("{\"fsp\": 30}", "unknown key 'fsp'", "an unknown settings key");
  ExpectCreateFails("{}", "No backend", "settings without a backend");
  /* A plain file stands where the settings below need a folder, so the data folder cannot be made.
     FRESH_FOLDER itself must exist, as fopen creates no folders. */
  snprintf(path, sizeof path, "%s/blocker", folder);
  FILE* blocker = fopen(path, "w");
  if (blocker) fclose(blocker);
  snprintf(settings, sizeof settings, "{\"backend\": \"%s\", \"dataDir\": \"%s/blocker/data\"}", backend, folder);
  ExpectCreateFails(settings, "data folder", "a data folder below a file");
  Check(vstudio_create("{}", NULL, NULL, NULL, 0) == NULL, "no callback");

  /* The runtime gets this address as `user`, so the log has to outlive it. */
  HostLog log = {0};
  char err[512];
  /* The last three %s add the "record" key when a fifth argument is given and are empty otherwise.
     The arguments go in unescaped, so they must hold no quotes or backslashes. */
  snprintf(settings, sizeof settings,
           "{\"backend\": \"%s\", \"dataDir\": \"%s/data\", \"logFormat\": \"json\"%s%s%s}", backend, folder,
           argc == 5 ? ", \"record\": \"" : "", argc == 5 ? argv[4] : "", argc == 5 ? "\"" : "");
  vstudio_runtime* rt = vstudio_create(settings, OnHostCall, &log, err, sizeof err);
  Check(rt != NULL, "a runtime from good settings");
  if (rt == NULL) {
    fprintf(stderr, "%s\n", err);
    return 1;
  }

  /* The handshake comes on the first frames; the host answers it. */
  Check(vstudio_run(rt, 0, UntilAwake, &log) == VSTUDIO_BAD_ARGUMENT, "a frame rate of 0 is refused");
  Check(vstudio_run(rt, 120, UntilAwake, &log) == VSTUDIO_OK, "run until the handshake");
  Check(log.awake == 1 && log.awakeOther == 0, "UnityAndroidAwake once, with the decoded text");

  Check(vstudio_input_json(rt, "not json") == VSTUDIO_BAD_LINE, "a line that is not JSON is refused");
  Check(strlen(vstudio_last_error(rt)) > 0, "and the reason is kept");
  Check(vstudio_input_json(rt, "{\"input\": \"key\", \"key\": \"W\", \"down\": true}") == VSTUDIO_OK,
        "a key event is queued");
  /* Must follow the successful call directly: it shows that the success cleared the reason left by
     "not json". */
  Check(strlen(vstudio_last_error(rt)) == 0, "no reason after a success");
  Check(vstudio_send_message(rt, "NoSuchObject", "Model_url", NULL) == VSTUDIO_NOT_DELIVERED,
        "a message to a missing object is not delivered");
  Check(vstudio_send_message(rt, NULL, "Model_url", NULL) == VSTUDIO_BAD_ARGUMENT, "a NULL object is refused");

  {
    const char* scene = vstudio_scene_json(rt, NULL);
    Check(scene && strstr(scene, "\"scene\":\"Loading\"") != NULL, "the snapshot names the loading scene");
    Check(scene && strstr(scene, "\"path\":\"Canvas/Loadtext_tip\"") != NULL, "and holds its tip text");
    Check(vstudio_scene_json(rt, "NoSuchObject") == NULL && strstr(vstudio_last_error(rt), "NoSuchObject") != NULL,
          "a snapshot of a missing object is refused with the reason");
    Check(vstudio_input_json(rt, "{\"query\": \"scene\", \"id\": 1}") == VSTUDIO_BAD_LINE,
          "a query line has no answer here");
  }

  /* The demo room of assets/backend/rooms.json. */
  snprintf(launch, sizeof launch,
           "{\"token\": \"demo-token\", \"tokenLabel\": \"Authorization\", \"roomId\": \"1001\", "
           "\"path\": \"%s/device\", \"userId\": \"c-viewer\", \"userName\": \"C viewer\"}",
           folder);
  Check(vstudio_send_message(rt, "LoadScene", "Model_url", launch) == VSTUDIO_OK, "the launch JSON is delivered");
  /* The handshake wait counted in the same field; without the reset this wait would have fewer
     calls left. */
  log.frames = 0;
  if (expectStart) {
    Check(vstudio_run(rt, 120, UntilStart, &log) == VSTUDIO_OK, "run until the studio starts");
    Check(log.started == 1, "UnityAndroidStart within a minute");
    Check(log.notices == 0, "no notice on the way");
    {
      const char* scene = vstudio_scene_json(rt, "Canvas/SubtitlePanel");
      Check(scene && strstr(scene, "\"scene\":\"Studio\"") != NULL, "the snapshot names the studio");
      Check(scene && strstr(scene, "\"path\":\"Canvas/SubtitlePanel/VRShowText\"") != NULL,
            "and the subtree holds the subtitle");
    }
    /* Needs the studio to be running, so it comes after the start and before the exit button. */
    CheckRenderFrame(rt);
    Check(vstudio_send_message(rt, "OutScene", "GetExit", NULL) == VSTUDIO_OK, "the exit button is pressed");
    /* No run lies between the press and this check, so the host call must arrive inside
       vstudio_send_message. */
    Check(log.exits == 1, "UnityGetExitAndroid comes with the press");
  } else {
    Check(vstudio_run(rt, 120, UntilNotice, &log) == VSTUDIO_OK, "run until a notice");
    Check(log.notices > 0, "a notice within a minute");
  }

  Check(vstudio_input_json(rt, "{\"quit\": true}") == VSTUDIO_QUIT, "a quit line");
  /* With no Until function only the quit line above can end this run, so the order of the two
     matters. */
  Check(vstudio_run(rt, 60, NULL, NULL) == VSTUDIO_OK, "run returns at once after quit");
  /* A tick after the quit must still be harmless. */
  vstudio_tick(rt, 1.0 / 60.0);
  vstudio_destroy(rt);
  vstudio_destroy(NULL);

  printf("%d host calls, %d failures\n", log.calls, failures);
  return failures == 0 ? 0 : 1;
}
