// The library's code built as a program of its own. It has nothing to serve without a host, so it
// only says that it runs.
#include <cstdio>

int main() {
  std::fputs("Hello Desktop App!", stdout);
  return 0;
}
