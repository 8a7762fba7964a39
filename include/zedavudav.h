/* The C interface of libzedavudav, the back end of the Ovra forestry administration application.
 *
 * A host starts the library once with InitAndStart and then makes requests with DoNative. Requests,
 * replies and events are Protocol Buffers messages; the .proto files are installed with this
 * header, and the service in zedavudav_grpc.proto lists the operations.
 *
 * Texts. Every text ends with a NUL byte. Binary data travels as base64 in the standard alphabet,
 * with padding; line breaks in it are skipped. A null pointer counts as the empty text. The library
 * reads the host's texts only during the call. A text that the library returns is the host's, to be
 * released with free().
 *
 * Errors. A failure is answered as a common.PBErrorResponse with isError set. No other message uses
 * its field numbers, so decode every reply as that first: if isError is false, decode the same
 * bytes as the operation's reply.
 *
 * Lifetime. There is no call to stop the library. Its threads run until the process ends, which it
 * may do at any time, and dlclose() leaves it loaded. It prints to standard error until it has been
 * given somewhere else to log. A fault inside it ends the process, after a report has been added to
 * "go_panic.txt" in the data folder.
 */
#ifndef ZEDAVUDAV_H_
#define ZEDAVUDAV_H_

#include <stdbool.h>
#include <stdint.h>

/* The library's version. A host built against one major version works with any library of that
 * major version whose minor version is the same or later; the shared library's name,
 * libzedavudav.so.MAJOR, carries the major version.
 */
#define ZEDAVUDAV_VERSION_MAJOR 0
#define ZEDAVUDAV_VERSION_MINOR 1
#define ZEDAVUDAV_VERSION_PATCH 0
#define ZEDAVUDAV_VERSION "0.1.0"

#if defined(__GNUC__)
#define ZEDAVUDAV_API __attribute__((visibility("default")))
#else
#define ZEDAVUDAV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Both callbacks are called from any thread, the host's own included, and from several at once.
 * Their texts last only until they return. They have to stay callable for as long as the process
 * runs, and may call DoNative and CancelNative.
 */

/* One log message, without its final line end; it may hold line breaks of its own. `level` is
 * "DEBUG", "INFO", "WARN" or "ERROR".
 */
typedef void (*ZedavudavLogCallback)(const char* level, const char* message);

/* One event: the base64 of a common.PBCallback. */
typedef void (*ZedavudavEventCallback)(const char* event);

/* Starts the library. Call it before any request, and not from two threads at once.
 *
 *   data_folder     the base64 of the absolute path of a folder of the user's own, under which
 *                   the library keeps its data; it is made 0700 if it does not exist, and one that
 *                   another user owns or everyone may write is refused. Empty or null: the folder
 *                   "zedavudav" in the user's data folder ($XDG_DATA_HOME, else ~/.local/share).
 *   is_test_build   use the test servers, and the subfolder "beta" of the data folder
 *   is_android      whether the host runs on Android
 *   app_version     the host's version, for the crash log
 *   log_callback    may be null. With goLog=true in the environment it is never called, and the
 *                   log goes to /tmp/go.log (/tmp/gobeta.log for a test build).
 *   event_callback  may be null
 *   config_server   the configuration server's address, or empty for the deployment's own
 *
 * The deployment's settings are read from the JSON file that the environment variable
 * OVRAGIS_SETTINGS_FILE names, if it is set.
 *
 * Returns the empty text on success and the base64 of an error reply otherwise; never null. Once a
 * start has succeeded, another fails with "already started".
 */
ZEDAVUDAV_API char* InitAndStart(const char* data_folder, bool is_test_build, bool is_android,
                                 const char* app_version, ZedavudavLogCallback log_callback,
                                 ZedavudavEventCallback event_callback, const char* config_server);

/* Carries out one operation on the calling thread, which it may block for as long as the network
 * takes. Any number of threads may call it at once.
 *
 *   method      the operation's name, exactly as the service spells it
 *   request     the base64 of its request message
 *   ignored     has no effect
 *   request_id  a name for CancelNative to use, or empty. Give every request its own: one that
 *               begins cancels any other that still runs under the same id.
 *
 * Returns the base64 of the reply or of an error reply. A reply with nothing set is the empty text.
 * Null means that the operation succeeded without any reply.
 */
ZEDAVUDAV_API char* DoNative(const char* method, const char* request, int ignored,
                             const char* request_id);

/* Cancels the request with this id, from any thread. If none is running, one that begins with the
 * id within 60 seconds is refused. A cancelled request fails with "context canceled". Only GetTable
 * stops once it is under way; the other operations run to their end and answer as usual.
 */
ZEDAVUDAV_API void CancelNative(const char* request_id);

/* Sets how many threads the library spreads a piece of parallel work over, where that work has no
 * limit of its own. It starts at the number of processors; a number below 1 changes nothing. Any
 * thread may call this at any time.
 */
ZEDAVUDAV_API void SetGOMAXPROCS(int64_t n);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEDAVUDAV_H_ */
