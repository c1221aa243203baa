// A program of one platform layer and the layers below it, linked whole: it links only when the
// layer calls nothing above it.
int main() { return 0; }
