/* A stand-in for NVIDIA's libnvidia-ml.so.1 that the unit tests load with dlopen: one device
 * at index 0, busy 42 %, whose name fills the caller's whole buffer with no terminating NUL,
 * as a library is free to do with a name as long as the buffer; 61 degrees, slowing down at
 * 93, 3 of 12 GiB video memory in use. */
#include <string.h>

typedef int nvmlReturn_t;
typedef struct {
    unsigned int gpu;
    unsigned int memory;
} nvmlUtilization_t;

typedef struct {
    unsigned long long total;
    unsigned long long free;
    unsigned long long used;
} nvmlMemory_t;

enum { kSuccess = 0, kInvalidArgument = 2, kNotSupported = 3 };
enum { kTemperatureGpu = 0, kThresholdSlowdown = 1 };
static const unsigned long long kGibibyte = 1024ull * 1024 * 1024;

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

nvmlReturn_t nvmlDeviceGetCount_v2(unsigned int* count) {
    if (!count)
        return kInvalidArgument;
    *count = 1;
    return kSuccess;
}

nvmlReturn_t nvmlDeviceGetMemoryInfo(void* handle, nvmlMemory_t* memory) {
    if (handle != &device || !memory)
        return kInvalidArgument;
    memory->total = 12 * kGibibyte;
    memory->used = 3 * kGibibyte;
    memory->free = memory->total - memory->used;
    return kSuccess;
}

nvmlReturn_t nvmlDeviceGetTemperature(void* handle, int sensor, unsigned int* celsius) {
    if (handle != &device || !celsius)
        return kInvalidArgument;
    if (sensor != kTemperatureGpu)
        return kNotSupported;
    *celsius = 61;
    return kSuccess;
}

nvmlReturn_t nvmlDeviceGetTemperatureThreshold(void* handle, int threshold, unsigned int* celsius) {
    if (handle != &device || !celsius)
        return kInvalidArgument;
    if (threshold != kThresholdSlowdown)
        return kNotSupported;
    *celsius = 93;
    return kSuccess;
}
