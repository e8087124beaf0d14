// Service workers: start, stop, query and list the local machine's services, each service
// named by its display name. They take 8-bit texts, return kSucceeded, or kFailed with one
// message in error.
#pragma once

#include <cstddef>

#include "jni/errors.h"
#include "jni/owner.h"

namespace kx {

// A heap text of any length, released when its owner goes.
using HeapText = HeapBlock<char>;

// Start and stop wait, polling every 200 ms, until the service leaves its pending state, or
// give up once its checkpoint has not advanced for longer than its wait hint (at least 30 s).
// The service has then reached SERVICE_RUNNING / SERVICE_STOPPED.
int startServiceByName(const char* displayName, WorkerError& error);
int stopServiceByName(const char* displayName, WorkerError& error);
// The service's current state (1 to 7); state is not written on failure.
int queryServiceState(const char* displayName, int* state, WorkerError& error);
// The display names of the Win32 services, joined by "," in the manager's order, every one
// of them whatever their length; only the active ones (pending, running or paused) when
// activeOnly is nonzero.
int listServiceNames(HeapText& names, int activeOnly, WorkerError& error);

}  // namespace kx
