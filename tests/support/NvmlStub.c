/* A stand-in for NVIDIA's libnvidia-ml.so.1 that the unit tests load with dlopen: one device
 * at index 0, busy 42 %, whose name fills the caller's whole buffer with no terminating NUL,
 * as a library is free to do with a name as long as the buffer. */
#include <string.h>

typedef int nvmlReturn_t;
typedef struct {
    unsigned int gpu;
    unsigned int memory;
} nvmlUtilization_t;

enum { kSuccess = 0, kInvalidArgument = 2 };

static int device;

nvmlReturn_t nvmlInit_v2(void) { return kSuccess; }

nvmlReturn_t nvmlShutdown(void) { return kSuccess; }

nvmlReturn_t nvmlDeviceGetHandleByIndex_v2(unsigned int index, void** handle) {
    if (index != 0 || !handle)
        return kInvalidArgument;
    *handle = &device;
    return kSuccess;
}

nvmlReturn_t nvmlDeviceGetUtilizationRates(void* handle, nvmlUtilization_t* utilization) {
    if (handle != &device || !utilization)
        return kInvalidArgument;
    utilization->gpu = 42;
    utilization->memory = 7;
    return kSuccess;
}

nvmlReturn_t nvmlDeviceGetName(void* handle, char* name, unsigned int length) {
    if (handle != &device || !name)
        return kInvalidArgument;
    memset(name, 'N', length);
    return kSuccess;
}
