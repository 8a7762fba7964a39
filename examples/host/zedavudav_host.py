"""The C interface of libzedavudav, for a host written in Python.

    library = Library("build/release/libzedavudav.so")
    library.start("/home/kari/.ovra", config_server="", on_log=print)
    build = library.call("GetDevavuzBuild", reply=db_pb2.PBInteger).value

Requests and replies are the messages of proto/, generated with `protoc --python_out`; put the
folder with the *_pb2.py files on sys.path before importing this module. Every text that the
library returns is released here with the C allocator's free(). Events arrive on the library's
threads; they are decoded and queued in `events`, so that the host reads them on its own thread.
"""

import base64
import ctypes
import itertools
import os
import queue
import threading

# The pure-Python messages never load a second copy of the C++ runtime next to the library's.
os.environ.setdefault("PROTOCOL_BUFFERS_PYTHON_IMPLEMENTATION", "python")

import db_pb2  # noqa: E402

_LOG_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_char_p, ctypes.c_char_p)
_EVENT_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_char_p)


class LibraryError(Exception):
    """An error reply: the text of the library's common.PBErrorResponse."""


class Library:
    """The library, loaded once per process. Any thread may call `call` and `cancel`."""

    def __init__(self, path):
        self._lib = ctypes.CDLL(path)
        self._libc = ctypes.CDLL(None)
        self._libc.free.argtypes = [ctypes.c_void_p]
        self._libc.free.restype = None

        # A returned text is taken as a bare pointer, so that it can be given back to free().
        self._lib.InitAndStart.argtypes = [
            ctypes.c_char_p, ctypes.c_bool, ctypes.c_bool, ctypes.c_char_p, _LOG_CALLBACK,
            _EVENT_CALLBACK, ctypes.c_char_p]
        self._lib.InitAndStart.restype = ctypes.c_void_p
        self._lib.DoNative.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int,
                                       ctypes.c_char_p]
        self._lib.DoNative.restype = ctypes.c_void_p
        self._lib.CancelNative.argtypes = [ctypes.c_char_p]
        self._lib.CancelNative.restype = None

        self.events = queue.Queue()  # Of db_pb2.PBCallback.
        self._ids = itertools.count(1)
        self._ids_lock = threading.Lock()
        self._callbacks = None  # Kept for as long as the process runs: the library may call them.

    def start(self, data_folder, config_server="", is_test_build=False, app_version="1.0",
              on_log=None):
        """Starts the library; `on_log(level, message)` gets its log lines from then on."""
        def log(level, message):
            if on_log is not None:
                on_log(level.decode(), message.decode(errors="replace"))

        def event(text):
            self.events.put(db_pb2.PBCallback.FromString(base64.b64decode(text)))

        self._callbacks = (_LOG_CALLBACK(log), _EVENT_CALLBACK(event))
        folder = base64.b64encode(os.fsencode(data_folder))
        error = self._take_text(self._lib.InitAndStart(
            folder, is_test_build, False, app_version.encode(), self._callbacks[0],
            self._callbacks[1], config_server.encode()))
        if error:
            raise LibraryError(_error_text(base64.b64decode(error)))

    def call(self, method, request=None, reply=None, request_id=None):
        """Carries out one operation and answers its reply, decoded as `reply` if that is given.

        Raises LibraryError for an error reply. `request_id` is for `cancel`; by default each call
        has its own.
        """
        if request_id is None:
            with self._ids_lock:
                request_id = f"{method}-{next(self._ids)}"
        body = base64.b64encode(request.SerializeToString()) if request is not None else b""
        text = self._take_text(self._lib.DoNative(method.encode(), body, 0, request_id.encode()))
        data = base64.b64decode(text) if text else b""
        if text is not None:
            failure = db_pb2.PBErrorResponse.FromString(data)
            if failure.isError:
                raise LibraryError(failure.errorMessage)
        return reply.FromString(data) if reply is not None else data

    def cancel(self, request_id):
        self._lib.CancelNative(request_id.encode())

    def _take_text(self, pointer):
        """The text at `pointer`, which is then freed; None for a null pointer."""
        if pointer is None:
            return None
        try:
            return ctypes.string_at(pointer)
        finally:
            self._libc.free(pointer)


def _error_text(data):
    failure = db_pb2.PBErrorResponse.FromString(data)
    return failure.errorMessage if failure.isError else "an error reply without its flag"
