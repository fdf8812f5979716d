/* Benchmark competitor: md4c's own HTML writer over a file argument or
   standard input; plain CommonMark, or with --extensions the ones md4c shares
   with ours (tables, strikethrough, task lists, math, wiki links). */
#include <md4c-html.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>

/* The output is gathered and written 64 KiB at a time, as markdown-to-html
   does: a locked fwrite for each of md4c's many small pieces would charge it
   a fifth more instructions that are no part of its parser or writer. */
static char buffer[64 * 1024];
static size_t used;
static int write_failed;

static void flush_buffer(FILE *out) {
  if (used > 0 && fwrite(buffer, 1, used, out) != used)
    write_failed = 1;
  used = 0;
}

static void put(const MD_CHAR *text, MD_SIZE size, void *out) {
  if (used + size > sizeof buffer) {
    flush_buffer((FILE *)out);
    if (size > sizeof buffer) {
      if (fwrite(text, 1, size, (FILE *)out) != size)
        write_failed = 1;
      return;
    }
  }
  memcpy(buffer + used, text, size);
  used += size;
}

int main(int argc, char **argv) {
  unsigned flags = MD_DIALECT_COMMONMARK;
  if (argc > 1 && strcmp(argv[1], "--extensions") == 0) {
    flags |= MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_LATEXMATHSPANS |
             MD_FLAG_WIKILINKS;
    --argc;
    ++argv;
  }
  FILE *in = argc > 1 ? fopen(argv[1], "rb") : stdin;
  if (in == NULL) {
    perror(argv[1]);
    return 1;
  }
  /* A named file is mapped, its pages all at once, as markdown-to-html maps
     it: reading it into a buffer grown by doubling cost md4c a tenth more
     time, in page faults and copies that are no part of its parser. */
  struct stat status;
  if (in != stdin && fstat(fileno(in), &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_size > 0) {
    const size_t length = (size_t)status.st_size;
    void *mapped = mmap(NULL, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(in), 0);
    if (mapped != MAP_FAILED) {
      fclose(in);
      int failed = md_html(mapped, (MD_SIZE)length, put, stdout, flags, 0) != 0;
      flush_buffer(stdout);
      return failed || write_failed || fflush(stdout) != 0 ? 1 : 0;
    }
  }
  /* Otherwise the whole input is read first, as the other programs do. */
  size_t size = 0, capacity = 1 << 16, got;
  char *text = malloc(capacity);
  while (text != NULL && (got = fread(text + size, 1, capacity - size, in)) > 0) {
    size += got;
    if (size == capacity) {
      char *larger = realloc(text, capacity *= 2);
      if (larger == NULL)
        free(text);
      text = larger;
    }
  }
  int failed =
      text == NULL || ferror(in) || md_html(text, (MD_SIZE)size, put, stdout, flags, 0) != 0;
  free(text);
  flush_buffer(stdout);
  return failed || write_failed || fflush(stdout) != 0 ? 1 : 0;
}
