/* Does nothing; it exists to carry a version block. */
int main(void) { return 0; }
