// Helpers of bench/peers.sh, in C so that they cost the machine next to nothing.
//
//   peer_load spawn N BUSY_EVERY   starts N processes, every BUSY_EVERY-th of them waking ten
//                                  times a second to compute a little and write 4 KiB; the rest
//                                  wait. Prints "ready" once all run; ends them all on SIGTERM,
//                                  SIGINT or when its standard input closes.
//   peer_load floor PASSES         the one-read-per-pid floor: processor microseconds for one
//                                  open, read and close of /proc/PID/stat, per pid.
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double cpuSeconds(void) {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static void busyChild(void) {
  char buf[4096];
  memset(buf, 'x', sizeof buf);
  int devnull = open("/dev/null", O_WRONLY);
  volatile unsigned long sink = 0;
  struct timespec pause = {0, 100 * 1000 * 1000};
  for (;;) {
    for (unsigned long i = 0; i < 200000; ++i) sink += i;
    if (write(devnull, buf, sizeof buf) < 0) _exit(1);
    nanosleep(&pause, NULL);
  }
}

static volatile sig_atomic_t stopRequested = 0;
static void onStop(int sig) { (void)sig; stopRequested = 1; }

static int spawn(int n, int busyEvery) {
  pid_t parent = getpid();
  setpgid(0, 0);
  for (int i = 0; i < n; ++i) {
    pid_t pid = fork();
    if (pid < 0) {
      perror("fork");
      kill(0, SIGTERM);
      return 1;
    }
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(0);
      if (busyEvery > 0 && i % busyEvery == 0) busyChild();
      for (;;) pause();
    }
  }
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = onStop;
  sigaction(SIGTERM, &sa, NULL);
  sigaction(SIGINT, &sa, NULL);
  printf("ready\n");
  fflush(stdout);
  char c;
  while (!stopRequested && read(0, &c, 1) > 0) {
  }
  signal(SIGTERM, SIG_IGN);
  kill(0, SIGTERM);
  while (wait(NULL) > 0) {
  }
  return 0;
}

static int floorCost(int passes) {
  int proc = open("/proc", O_RDONLY | O_DIRECTORY);
  if (proc < 0) return 1;
  char buf[2048], path[64];
  long reads = 0;
  double start = cpuSeconds();
  for (int p = 0; p < passes; ++p) {
    DIR* d = opendir("/proc");
    struct dirent* e;
    while ((e = readdir(d)) != NULL) {
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      snprintf(path, sizeof path, "%s/stat", e->d_name);
      int fd = openat(proc, path, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      if (read(fd, buf, sizeof buf) > 0) ++reads;
      close(fd);
    }
    closedir(d);
  }
  double used = cpuSeconds() - start;
  printf("%.3f %ld\n", reads ? used * 1e6 / (double)reads : 0.0, reads / (passes ? passes : 1));
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "spawn") == 0) return spawn(atoi(argv[2]), atoi(argv[3]));
  if (argc == 3 && strcmp(argv[1], "floor") == 0) return floorCost(atoi(argv[2]));
  fprintf(stderr, "usage: peer_load spawn N BUSY_EVERY | peer_load floor PASSES\n");
  return 2;
}
