// Holds a console for a test: started as the first process of a pseudo
// console, it says it is up with one byte on standard output and then waits
// until its standard input ends, so the test can attach to the console and
// read its cells after the program under test has exited.
#include <windows.h>

int main() {
  DWORD put = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "up", 2, &put, nullptr);
  char ignored = 0;
  DWORD got = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &ignored, 1, &got, nullptr) != 0 && got > 0) {
  }
  return 0;
}
