/* A stand-in for NVIDIA's management library with two cards and fixed answers, loaded
   by the tests through dlopen as the real one would be. */
#include <string.h>

/* Exports, under the management library's function names, a fixed pair of devices. A handle is a
   pointer into cards, index_of maps it back to 0 or 1, and each query answers by that index.
   nvmlInit_v2 and nvmlShutdown only set initialised, which no query reads, so calls work in any
   order. Card 0 lists two drawing processes, one computing process and three utilisation samples;
   card 1 lists none. */
typedef void* nvmlDevice_t;
typedef struct { unsigned long long total, free, used; } nvmlMemory_t;
typedef struct {
  char busIdLegacy[16];
  unsigned int domain, bus, device, pciDeviceId, pciSubSystemId;
  char busId[32];
} nvmlPciInfo_t;
typedef struct {
  unsigned int pid;
  unsigned long long usedGpuMemory;
  unsigned int gpuInstanceId, computeInstanceId;
} nvmlProcessInfo_t;
typedef struct {
  unsigned int pid;
  unsigned long long timeStamp;
  unsigned int smUtil, memUtil, encUtil, decUtil;
} nvmlProcessUtilizationSample_t;

static int cards[2];
static int initialised;
static const unsigned long long GiB = 1ull << 30;

int nvmlInit_v2(void) { initialised = 1; return 0; }
int nvmlShutdown(void) { initialised = 0; return 0; }
int nvmlDeviceGetCount_v2(unsigned int* n) { *n = 2; return 0; }
int nvmlDeviceGetHandleByIndex_v2(unsigned int i, nvmlDevice_t* d) {
  /* Only indexes 0 and 1 get a handle; a higher index returns 2 and leaves *d as it was. */
  if (i > 1) return 2;
  *d = &cards[i];
  return 0;
}
/* Any handle other than &cards[1], including one not made by this file, counts as card 0. */
static int index_of(nvmlDevice_t d) { return d == &cards[1] ? 1 : 0; }
int nvmlDeviceGetName(nvmlDevice_t d, char* name, unsigned int len) {
  strncpy(name, index_of(d) ? "NVIDIA RTX A2000" : "NVIDIA GeForce RTX 4090", len);
  return 0;
}
int nvmlDeviceGetPciInfo_v3(nvmlDevice_t d, nvmlPciInfo_t* p) {
  memset(p, 0, sizeof *p);
  strcpy(p->busId, index_of(d) ? "00000000:0A:00.0" : "00000000:01:00.0");
  return 0;
}
int nvmlDeviceGetMemoryInfo(nvmlDevice_t d, nvmlMemory_t* m) {
  /* Sizes are in bytes. Card 0 has 24 GiB with 5 used, so free is 19 GiB; card 1 has 6 GiB with 1
     used, so 5 free. */
  m->total = index_of(d) ? 6 * GiB : 24 * GiB;
  m->used = index_of(d) ? 1 * GiB : 5 * GiB;
  m->free = m->total - m->used;
  return 0;
}
int nvmlDeviceGetGraphicsRunningProcesses_v3(nvmlDevice_t d, unsigned int* count, nvmlProcessInfo_t* out) {
  if (index_of(d) == 1) { *count = 0; return 0; }
  /* Writes two entries whatever count held on entry, so out needs room for at least two. */
  out[0] = (nvmlProcessInfo_t){4242, 2 * GiB, 0, 0};
  out[1] = (nvmlProcessInfo_t){4343, ~0ull, 0, 0}; /* memory not available */
  *count = 2;
  return 0;
}
int nvmlDeviceGetComputeRunningProcesses_v3(nvmlDevice_t d, unsigned int* count, nvmlProcessInfo_t* out) {
  if (index_of(d) == 1) { *count = 0; return 0; }
  out[0] = (nvmlProcessInfo_t){4242, 2 * GiB, 0, 0}; /* the same process drawing and computing */
  *count = 1;
  return 0;
}
int nvmlDeviceGetProcessUtilization(nvmlDevice_t d, nvmlProcessUtilizationSample_t* s,
                                    unsigned int* count, unsigned long long last) {
  if (index_of(d) == 1) return 6; /* not found: no samples */
  /* Timestamps lie after last, so each sample is newer than the caller's cutoff. Pid 4242 appears
     twice (smUtil 70, then 40), so a reader must pick or combine them. s needs room for three
     entries. */
  s[0] = (nvmlProcessUtilizationSample_t){4242, last + 1000, 70, 10, 0, 0};
  s[1] = (nvmlProcessUtilizationSample_t){4242, last + 2000, 40, 10, 0, 0};
  s[2] = (nvmlProcessUtilizationSample_t){4343, last + 2000, 15, 0, 0, 0};
  *count = 3;
  return 0;
}
