/* peak-rss PROGRAM [ARGUMENT...]: runs the program with standard output
 * discarded and prints the peak resident memory of that child alone, in
 * bytes, on standard output; exits with the child's status.
 *
 * The benchmark cannot measure this from Python: a child started from a
 * large process inherits that process's high-water mark through fork or
 * vfork, so its figure would include the parent's. Started from this small
 * program, it inherits almost nothing. */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 2) {
    fputs("usage: peak-rss PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    perror("fork");
    return 1;
  }
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) {
      perror("/dev/null");
      _exit(127);
    }
    execv(argv[1], argv + 1);
    perror(argv[1]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) < 0) {
    perror("wait4");
    return 1;
  }
  printf("%ld\n", usage.ru_maxrss * 1024L);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
