// The peer of the whole-run benchmarks: the cost of starting a C++ program that does nothing.
int main() { return 0; }
