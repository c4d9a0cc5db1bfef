#ifndef VSTUDIO_VSTUDIO_H
#define VSTUDIO_VSTUDIO_H
/* The vstudio runtime for embedding, as plain C: what a host application's
 * glue code (for example Android JNI) calls. The host drives the frames with
 * vstudio_tick (on its own display clock), with vstudio_tick_wait (frames
 * back to back, as a test or a batch job runs them), or lets vstudio_run
 * drive them in real time. vstudio_backend_start serves a backend in the
 * host's own process, for its tests.
 *
 * Threads: every function runs on the caller's thread. Use one runtime from
 * one thread at a time; host calls arrive on the thread that ticks. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vstudio_runtime vstudio_runtime;

/* A host call: `method` with `count` UTF-8 arguments. The strings are valid
 * only during the callback. It must return promptly and must not call into
 * the runtime. */
typedef void (*vstudio_host_call_fn)(const char* method, const char* const* args, size_t count, void* user);

/* Asked before every frame of vstudio_run; nonzero ends the loop. It may feed
 * the next frame with vstudio_send_message and vstudio_input_json. */
typedef int (*vstudio_should_stop_fn)(void* user);

enum {
  VSTUDIO_OK = 0,
  VSTUDIO_NOT_DELIVERED = 1, /* no active object of that name, or it has no such handler */
  VSTUDIO_BAD_LINE = 2,      /* not a line of the host protocol; nothing was done */
  VSTUDIO_QUIT = 3,          /* a quit line: vstudio_run returns before the next frame */
  VSTUDIO_BAD_ARGUMENT = 4,  /* a NULL runtime, string or callback, a bad frame rate or buffer */
  VSTUDIO_RENDER_FAILED = 5, /* no frame could be drawn; the reason is in vstudio_last_error */
  VSTUDIO_BACKEND_FAILED = 6 /* the backend simulator could not start; the reason is in err */
};

/* Creates a runtime in its loading scene. settings_json: a JSON object with
 * the keys of `vstudio run --config` plus "assets" (NULL or "" for none;
 * "backend" is required). NULL on failure, with the reason in err (errlen
 * bytes, always terminated; err may be NULL). Valid until vstudio_destroy. */
vstudio_runtime* vstudio_create(const char* settings_json, vstudio_host_call_fn cb, void* user, char* err,
                                size_t errlen);

/* An inbound message to handler `method` of the active object `object`,
 * delivered at once; arg may be NULL for none. VSTUDIO_OK or
 * VSTUDIO_NOT_DELIVERED. */
int vstudio_send_message(vstudio_runtime* rt, const char* object, const char* method, const char* arg);

/* One inbound line of the host protocol: a message (delivered at once), an
 * input event (for the next frame) or {"quit": true}. Returns a VSTUDIO_
 * code; the reason of a failure is in vstudio_last_error and the log. */
int vstudio_input_json(vstudio_runtime* rt, const char* line);

/* Runs one frame that lasted dt seconds of real time. Downloads and package
 * unpacking go on in wall time and a tick does not wait for them: a host that
 * calls it back to back without pausing runs any number of frames before an
 * answer arrives. Such a host calls vstudio_tick_wait instead. */
void vstudio_tick(vstudio_runtime* rt, double dt);

/* Runs one frame of dt seconds like vstudio_tick, after letting the work that
 * runs in wall time progress: while a transfer or background work (package
 * unpacking, video decoding) is pending, it first waits until one has news
 * or ends, for at most wait_ms milliseconds (0 to 10000) in all; with none
 * pending it does not wait. The game clock still advances by dt alone.
 * VSTUDIO_OK, or VSTUDIO_BAD_ARGUMENT (a NULL runtime, a wait out of range;
 * no frame runs). */
int vstudio_tick_wait(vstudio_runtime* rt, double dt, int wait_ms);

/* Nonzero while a transfer or background work of rt is pending (work that
 * ends by itself), 0 when none is or rt is NULL. */
int vstudio_busy(const vstudio_runtime* rt);

/* Runs frames in real time at fps (1 to 1000) until should_stop answers
 * nonzero or a quit line arrives. VSTUDIO_OK, or VSTUDIO_BAD_ARGUMENT. */
int vstudio_run(vstudio_runtime* rt, int fps, vstudio_should_stop_fn should_stop, void* user);

/* The scene snapshot as JSON text: the whole scene, or with `object` (a name
 * or slash path; NULL or "" for the whole scene) that active object's
 * subtree. The document is the "scene" of the host protocol's scene query
 * (see the README). NULL when there is no such object, with the reason in
 * vstudio_last_error. Valid until the next call on rt. */
const char* vstudio_scene_json(vstudio_runtime* rt, const char* object);

/* Draws the current frame, the state the last tick left, as the viewer shows
 * it, into the caller's buffer: width x height pixels of 4 bytes (R, G, B, A),
 * the top row first, rows stride bytes apart (at least width * 4). width and
 * height must be the screen size ("screen" of the settings, 1920 x 1080 by
 * default). The renderer (OpenGL ES 3 over EGL, offscreen) is opened on the
 * first call and kept until vstudio_destroy; a runtime that never calls this
 * loads no GL library. Call it between ticks, on the thread that ticks.
 * VSTUDIO_OK; VSTUDIO_BAD_ARGUMENT for a NULL buffer, another size or a short
 * stride; VSTUDIO_RENDER_FAILED when no EGL display or context can be made (the
 * reason names the packages that provide one), then on every later call too. */
int vstudio_render_frame(vstudio_runtime* rt, uint8_t* rgba, int width, int height, size_t stride);

/* Why the last failed call on rt failed; "" after a success. Valid until the
 * next call on rt. */
const char* vstudio_last_error(const vstudio_runtime* rt);

/* Ends the runtime and closes its preference store; NULL is fine. rt is
 * invalid afterwards. */
void vstudio_destroy(vstudio_runtime* rt);

/* The backend simulator of `vstudio backend`, in the caller's process: the
 * room descriptor call, the package files and the speech service of the rooms
 * in a rooms file, served on 127.0.0.1 from threads of its own. */
typedef struct vstudio_backend vstudio_backend;

/* Starts a simulator on a free loopback port. rooms_file: the rooms file
 * (package folders relative to it), or NULL or "" for the demo room of the
 * installed program files. VSTUDIO_OK with *backend set. Else the code is
 * VSTUDIO_BAD_ARGUMENT (backend is NULL) or VSTUDIO_BACKEND_FAILED (a rooms
 * file that cannot be read or used, no free port) with *backend set to NULL,
 * and the reason is in err (errlen bytes, always terminated; err may be
 * NULL). */
int vstudio_backend_start(const char* rooms_file, vstudio_backend** backend, char* err, size_t errlen);

/* Its address, "http://127.0.0.1:PORT": the "backend" setting of
 * vstudio_create. "" for NULL. Valid until vstudio_backend_stop. */
const char* vstudio_backend_url(const vstudio_backend* backend);

/* Stops serving and frees it; NULL is fine. Requests still open are cut off,
 * so a runtime using it sees them fail. backend is invalid afterwards. */
void vstudio_backend_stop(vstudio_backend* backend);

/* "MAJOR.MINOR.PATCH"; valid forever. */
const char* vstudio_version(void);

#ifdef __cplusplus
}
#endif

#endif
