/* The least a crash-safe replace of a small file can cost: write the bytes to a temporary file,
 * flush it, rename it over the target and flush the directory. Built static, as vardock is.
 * Usage: floor SOURCE TARGET   (copies SOURCE's bytes, at most 64 KiB, to TARGET) */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char **argv) {
    static char bytes[65536];
    if (argc != 3) return 2;
    int in = open(argv[1], O_RDONLY);
    if (in < 0) return 1;
    ssize_t length = read(in, bytes, sizeof bytes);
    close(in);
    if (length < 0) return 1;
    int out = open(".floor.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || write(out, bytes, (size_t)length) != length || fsync(out) != 0 || close(out) != 0) return 1;
    if (rename(".floor.tmp", argv[2]) != 0) return 1;
    int dir = open(".", O_RDONLY | O_DIRECTORY);
    if (dir < 0 || fsync(dir) != 0) return 1;
    close(dir);
    return 0;
}
