// The entry: hands the arguments to the command line and the run driver.
#include <cstdio>
int main() { std::puts("vorda-watch"); return 0; }
